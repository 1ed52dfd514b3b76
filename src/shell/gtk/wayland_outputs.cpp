/*
 * Asks the compositor directly for each output's current mode and placement, on a private event
 * queue over GDK's Wayland connection. A registry listener binds each wl_output of version 2 or
 * later and the first xdg-output manager. One roundtrip gathers the globals, and a second gathers
 * the events of the bound outputs and of the xdg-outputs requested in between. Each output with a
 * current mode becomes a layout and a device size, and then every proxy is destroyed.
 */
#include "shell/gtk/wayland_outputs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(GDK_WINDOWING_WAYLAND) && defined(MOLE_WAYLAND_OUTPUTS)
#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"
#endif

namespace mole {

#if defined(GDK_WINDOWING_WAYLAND) && defined(MOLE_WAYLAND_OUTPUTS)
namespace {

// Filled by the listeners below; `position` and `scale` build the layout only when xdg-output gave
// no usable logical area, and `hasLogical` records whether it gave one.
struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    uint32_t version = 0;
    LogicalPoint position;  // wl_output's own, for compositors without xdg-output
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int32_t scale = 1;
    DeviceSize mode;
    bool hasLogical = false;
    LogicalArea logical;
};

// Listener data for the registry: owns every bound output and keeps the first xdg-output manager
// announced.
struct Registry {
    std::vector<std::unique_ptr<Output>> outputs;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
};

void onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t transform) {
    auto* output = static_cast<Output*>(data);
    output->position = {x, y};
    output->transform = transform;
}

// Only the mode flagged current is kept, so `mode` stays empty when none is flagged, and that
// output is left out of the result.
void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Output*>(data)->mode = {width, height};
    }
}

void onDone(void*, wl_output*) {}

// Clamped to at least 1, because the layout without xdg-output divides the mode by it.
void onScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

void onName(void*, wl_output*, const char*) {}
void onDescription(void*, wl_output*, const char*) {}

constexpr wl_output_listener kOutputListener{onGeometry, onMode, onDone,
                                             onScale,    onName, onDescription};

// Either logical event sets hasLogical; an area that is still empty falls back to the computed
// layout.
void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* output = static_cast<Output*>(data);
    output->hasLogical = true;
    output->logical.x = x;
    output->logical.y = y;
}

void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->hasLogical = true;
    output->logical.width = width;
    output->logical.height = height;
}

void onXdgDone(void*, zxdg_output_v1*) {}
void onXdgName(void*, zxdg_output_v1*, const char*) {}
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener kXdgOutputListener{onLogicalPosition, onLogicalSize, onXdgDone,
                                                     onXdgName, onXdgDescription};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* found = static_cast<Registry*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<Output>();
        // Version 3 lets us release it again; 2 brings the modes' current flag and the scale.
        output->version = std::min<uint32_t>(version, 3);
        // Outputs below version 2 are dropped unbound and never appear in the result.
        if (output->version < 2) {
            return;
        }
        output->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, output->version));
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        found->outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               found->xdgOutputs == nullptr) {
        found->xdgOutputs = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min<uint32_t>(version, 2)));
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

}  // namespace

std::vector<WaylandOutput> waylandOutputs(GdkDisplay* display) {
    std::vector<WaylandOutput> listed;
    if (!GDK_IS_WAYLAND_DISPLAY(display)) {
        return listed;
    }
    wl_display* connection = gdk_wayland_display_get_wl_display(display);
    // The queue and a wrapper proxy assigned to it make the registry, and every object created
    // from it, dispatch here instead of on GDK's queue.
    wl_event_queue* queue = wl_display_create_queue(connection);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(connection));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    Registry found;
    wl_registry_add_listener(registry, &kRegistryListener, &found);
    // The globals; then each output's description, and its logical place where asked for.
    bool reachable = wl_display_roundtrip_queue(connection, queue) >= 0;
    // xdg-outputs can be requested only once the first roundtrip has bound the outputs and the
    // manager.
    if (reachable && found.xdgOutputs != nullptr) {
        for (auto& output : found.outputs) {
            output->xdgOutput =
                zxdg_output_manager_v1_get_xdg_output(found.xdgOutputs, output->output);
            zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output.get());
        }
    }
    // After a failed first roundtrip the second is skipped: nothing is listed, but cleanup still
    // runs.
    reachable = reachable && wl_display_roundtrip_queue(connection, queue) >= 0;
    for (auto& output : found.outputs) {
        // Outputs without a current mode, and every output after a connection error, are left out
        // but still released.
        if (reachable && !output->mode.empty()) {
            // Turned a quarter, the mode's width runs down the layout.
            const bool sideways = (output->transform & 1) != 0;
            // Transforms 1, 3, 5 and 7 have the low bit set: a 1920x1080 mode turned 90 degrees
            // gives 1080x1920 device pixels, and at scale 2 without xdg-output a 540x960 layout.
            const DeviceSize device =
                sideways ? DeviceSize{output->mode.height, output->mode.width} : output->mode;
            // Without xdg-output the layout is the mode divided by the whole-number scale,
            // as GDK computes it too.
            const LogicalArea layout =
                output->hasLogical && !output->logical.empty()
                    ? output->logical
                    : LogicalArea{output->position.x, output->position.y,
                                  device.width / output->scale, device.height / output->scale};
            listed.push_back(WaylandOutput{layout, device});
        }
        if (output->xdgOutput != nullptr) {
            zxdg_output_v1_destroy(output->xdgOutput);
        }
        // Release tells the compositor too and needs version 3; an older binding is only destroyed
        // on our side.
        if (output->version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(output->output);
        } else {
            wl_output_destroy(output->output);
        }
    }
    // Proxies go before the wrapper and the queue they were assigned to.
    if (found.xdgOutputs != nullptr) {
        zxdg_output_manager_v1_destroy(found.xdgOutputs);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    return listed;
}

#else

// Built without GDK's Wayland backend or the xdg-output protocol, no outputs are ever reported.
std::vector<WaylandOutput> waylandOutputs(GdkDisplay*) {
    return {};
}

#endif

}  // namespace mole
