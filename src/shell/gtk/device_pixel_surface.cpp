/*
 * Shows a picture at device-pixel resolution on Wayland, through a subsurface of the GDK window
 * whose viewport scales it to the window's logical size. create binds the needed globals on a
 * private event queue and builds two shared-memory buffers and the subsurface. show merges each
 * change into every buffer's stale region, then sends whichever buffer the compositor has
 * released, copying only the stale rectangles. When the compositor still holds both buffers, the
 * picture is kept and a 5 ms timer retries until one comes back. Without Wayland output support
 * compiled in, create returns nullptr and show does nothing.
 */
#include "shell/gtk/device_pixel_surface.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#if defined(GDK_WINDOWING_WAYLAND) && defined(MOLE_WAYLAND_OUTPUTS)
#include <gdk/gdkwayland.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"
#endif

namespace mole {

#if defined(GDK_WINDOWING_WAYLAND) && defined(MOLE_WAYLAND_OUTPUTS)

namespace {

// One on the screen, one being filled; the compositor gives the first back once the second
// has replaced it.
constexpr int kBuffers = 2;

// Each buffer keeps its own stale region because the two are filled at different times: a change
// made while one is on screen must still reach it when it is next sent.
struct Buffer {
    wl_buffer* buffer = nullptr;
    unsigned char* pixels = nullptr;
    bool busy = false;  // the compositor may still read it
    // What changed in the picture since this buffer last took it.
    cairo_region_t* stale = nullptr;
};

// Runs while our private queue is dispatched (in freeBuffer). data is the Buffer registered in
// makeBuffers, which lives inside Wayland for as long as the wl_buffer does.
void onRelease(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}

constexpr wl_buffer_listener kBufferListener{onRelease};

// Filled by onGlobal during the roundtrip in create; create gives up unless all four are bound.
struct Globals {
    wl_compositor* compositor = nullptr;
    uint32_t compositorVersion = 0;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wp_viewporter* viewporter = nullptr;
};

// Binds only the first advertisement of each interface, at the lower of the offered version and
// the one used here. The compositor's version is recorded so that send can choose its damage
// request; other interfaces are ignored.
void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* g = static_cast<Globals*>(data);
    const auto bind = [&](const wl_interface* type, uint32_t wanted) {
        return wl_registry_bind(registry, name, type, std::min(version, wanted));
    };
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && g->compositor == nullptr) {
        g->compositorVersion = std::min<uint32_t>(version, 4);
        g->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
               g->subcompositor == nullptr) {
        g->subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && g->shm == nullptr) {
        g->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 &&
               g->viewporter == nullptr) {
        g->viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
    }
}

// Globals that go away are not tracked.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

}  // namespace

// Every member starts empty, so the destructor can tear down a partly built surface when create
// returns early.
struct DevicePixelSurface::Wayland {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;
    wl_registry* registry = nullptr;
    Globals globals;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    wp_viewport* viewport = nullptr;
    DeviceSize size;
    int stride = 0;
    void* memory = MAP_FAILED;
    std::size_t bytes = 0;
    std::array<Buffer, kBuffers> buffers{};

    // The queue goes last, after every proxy that delivers to it and after the display is flushed.
    ~Wayland() {
        for (Buffer& b : buffers) {
            if (b.buffer != nullptr) {
                wl_buffer_destroy(b.buffer);
            }
            if (b.stale != nullptr) {
                cairo_region_destroy(b.stale);
            }
        }
        if (memory != MAP_FAILED) {
            munmap(memory, bytes);
        }
        if (viewport != nullptr) {
            wp_viewport_destroy(viewport);
        }
        if (subsurface != nullptr) {
            wl_subsurface_destroy(subsurface);
        }
        if (surface != nullptr) {
            wl_surface_destroy(surface);
        }
        if (globals.viewporter != nullptr) {
            wp_viewporter_destroy(globals.viewporter);
        }
        if (globals.shm != nullptr) {
            wl_shm_destroy(globals.shm);
        }
        if (globals.subcompositor != nullptr) {
            wl_subcompositor_destroy(globals.subcompositor);
        }
        if (globals.compositor != nullptr) {
            wl_compositor_destroy(globals.compositor);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (wrapper != nullptr) {
            wl_proxy_wrapper_destroy(wrapper);
        }
        if (display != nullptr) {
            wl_display_flush(display);
        }
        if (queue != nullptr) {
            wl_event_queue_destroy(queue);
        }
    }

    // The shared memory the buffers live in: a file of no name, gone with its last mapping.
    bool makeBuffers() {
        // Example: a 2560 x 1440 device gives stride 10240, one = 14,745,600 bytes, and bytes =
        // 29,491,200 for both buffers.
        stride = size.width * 4;
        const std::size_t one = static_cast<std::size_t>(stride) * size.height;
        bytes = one * kBuffers;
        const int fd = memfd_create("mole-picture", MFD_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            close(fd);
            return false;
        }
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        // The pool takes the file descriptor as its own, so closing fd right after leaves the
        // mapping and the pool working.
        wl_shm_pool* pool = wl_shm_create_pool(globals.shm, fd, static_cast<int32_t>(bytes));
        close(fd);
        for (int i = 0; i < kBuffers; ++i) {
            Buffer& b = buffers[static_cast<std::size_t>(i)];
            b.pixels = static_cast<unsigned char*>(memory) + one * static_cast<std::size_t>(i);
            // Buffer i starts at byte one * i of the same pool and mapping, so b.pixels and the
            // compositor's view of the buffer match.
            b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(one) * i, size.width,
                                                 size.height, stride, WL_SHM_FORMAT_XRGB8888);
            wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
            const cairo_rectangle_int_t all{0, 0, size.width, size.height};
            // Starts fully stale, so the first send of each buffer copies the whole picture.
            b.stale = cairo_region_create_rectangle(&all);
        }
        wl_shm_pool_destroy(pool);
        return true;
    }

    // Reads only release events already queued on our queue, without blocking, then takes the
    // first buffer the compositor no longer holds; nullptr when both are busy.
    Buffer* freeBuffer() {
        wl_display_dispatch_queue_pending(display, queue);
        for (Buffer& b : buffers) {
            if (!b.busy) {
                return &b;
            }
        }
        return nullptr;
    }

    // Copies the stale rectangles row by row. The cairo image's stride may differ from the
    // buffer's, but both are addressed at 4 bytes per pixel at the same x.
    void send(Buffer& b, cairo_surface_t* picture) {
        // Makes cairo finish pending drawing before its memory is read directly.
        cairo_surface_flush(picture);
        const unsigned char* source = cairo_image_surface_get_data(picture);
        const int sourceStride = cairo_image_surface_get_stride(picture);
        const int count = cairo_region_num_rectangles(b.stale);
        for (int i = 0; i < count; ++i) {
            cairo_rectangle_int_t r{};
            cairo_region_get_rectangle(b.stale, i, &r);
            for (int y = r.y; y < r.y + r.height; ++y) {
                std::memcpy(b.pixels + static_cast<std::ptrdiff_t>(y) * stride + r.x * 4,
                            source + static_cast<std::ptrdiff_t>(y) * sourceStride + r.x * 4,
                            static_cast<std::size_t>(r.width) * 4);
            }
        }
        wl_surface_attach(surface, b.buffer, 0, 0);
        if (globals.compositorVersion < WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
            // Damage in surface coordinates only, which the viewport scales: all of it.
            wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
        }
        // damage_buffer takes buffer (device) coordinates, so only the copied rectangles are
        // damaged, whatever the viewport's scale.
        for (int i = 0;
             i < count && globals.compositorVersion >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
             ++i) {
            cairo_rectangle_int_t r{};
            cairo_region_get_rectangle(b.stale, i, &r);
            wl_surface_damage_buffer(surface, r.x, r.y, r.width, r.height);
        }
        wl_surface_commit(surface);
        wl_display_flush(display);
        // Subtracting the region from itself empties it: this buffer now matches the picture until
        // show adds new changes.
        cairo_region_subtract(b.stale, b.stale);
        // Set after the commit; only onRelease clears it.
        b.busy = true;
    }
};

// On every early nullptr return, whatever was already built is freed by ~Wayland through made.
std::unique_ptr<DevicePixelSurface> DevicePixelSurface::create(GdkWindow* window, DeviceSize device,
                                                               LogicalSize logical) {
    if (!GDK_IS_WAYLAND_WINDOW(window) || device.empty() || logical.empty()) {
        return nullptr;
    }
    wl_surface* parent = gdk_wayland_window_get_wl_surface(window);
    if (parent == nullptr) {
        return nullptr;
    }
    std::unique_ptr<DevicePixelSurface> made(new DevicePixelSurface());
    made->wayland_ = std::make_unique<Wayland>();
    Wayland& w = *made->wayland_;
    w.size = device;
    w.display = gdk_wayland_display_get_wl_display(gdk_window_get_display(window));
    // Our own queue: the buffers' releases are ours to read, not GDK's.
    w.queue = wl_display_create_queue(w.display);
    // The registry is made through a wrapper bound to our queue. Its events, and those of objects
    // made from its globals, therefore arrive on that queue, and the roundtrip dispatches only
    // them.
    w.wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(w.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(w.wrapper), w.queue);
    w.registry = wl_display_get_registry(w.wrapper);
    wl_registry_add_listener(w.registry, &kRegistryListener, &w.globals);
    if (wl_display_roundtrip_queue(w.display, w.queue) < 0 || w.globals.compositor == nullptr ||
        w.globals.subcompositor == nullptr || w.globals.shm == nullptr ||
        w.globals.viewporter == nullptr || !w.makeBuffers()) {
        return nullptr;
    }
    w.surface = wl_compositor_create_surface(w.globals.compositor);
    // Clicks go through to the window below, which GDK knows.
    wl_region* nothing = wl_compositor_create_region(w.globals.compositor);
    wl_surface_set_input_region(w.surface, nothing);
    wl_region_destroy(nothing);
    // Placed at the parent's origin and desynchronised, so a commit of this surface shows without
    // waiting for the parent's commit.
    w.subsurface = wl_subcompositor_get_subsurface(w.globals.subcompositor, w.surface, parent);
    wl_subsurface_set_position(w.subsurface, 0, 0);
    wl_subsurface_set_desync(w.subsurface);
    w.viewport = wp_viewporter_get_viewport(w.globals.viewporter, w.surface);
    // The buffer is in device pixels and is shown at the logical size; for example, 2560 x 1440
    // pixels fill a 1280 x 720 window.
    wp_viewport_set_destination(w.viewport, logical.width, logical.height);
    return made;
}

DevicePixelSurface::~DevicePixelSurface() {
    // Removing the pending timer keeps onRetry from being called with a destroyed this.
    if (retry_ != 0) {
        g_source_remove(retry_);
    }
}

void DevicePixelSurface::show(cairo_surface_t* picture, const cairo_region_t* changed) {
    Wayland& w = *wayland_;
    for (Buffer& b : w.buffers) {
        // Every buffer gets the change, even the one not sent now, so each catches up when it is
        // next used.
        cairo_region_union(b.stale, changed);
    }
    Buffer* free = w.freeBuffer();
    if (free == nullptr) {
        // Both with the compositor: the change goes with the one it gives back next.
        waitingPicture_ = picture;
        // Only one timer at a time. A later show while waiting just replaces the picture, because
        // the stale regions already hold the union of all changes.
        if (retry_ == 0) {
            retry_ = g_timeout_add(5, onRetry, this);
        }
        return;
    }
    w.send(*free, picture);
}

// Polled every 5 ms by the GLib main loop. Sends the latest waiting picture once a buffer is free,
// then stops the timer.
gboolean DevicePixelSurface::onRetry(gpointer self) {
    auto* surface = static_cast<DevicePixelSurface*>(self);
    Buffer* free = surface->wayland_->freeBuffer();
    if (free == nullptr) {
        return G_SOURCE_CONTINUE;
    }
    surface->retry_ = 0;
    surface->wayland_->send(*free, surface->waitingPicture_);
    return G_SOURCE_REMOVE;
}

#else

// Without Wayland output support, create always returns nullptr.
struct DevicePixelSurface::Wayland {};

std::unique_ptr<DevicePixelSurface> DevicePixelSurface::create(GdkWindow*, DeviceSize,
                                                               LogicalSize) {
    return nullptr;
}

DevicePixelSurface::~DevicePixelSurface() = default;

void DevicePixelSurface::show(cairo_surface_t*, const cairo_region_t*) {}

gboolean DevicePixelSurface::onRetry(gpointer) {
    return G_SOURCE_REMOVE;
}

#endif

}  // namespace mole
