#include "shell/gtk/monitor.h"

#include <algorithm>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#endif

#include "shell/gtk/wayland_outputs.h"

namespace mole {

namespace {

#ifdef GDK_WINDOWING_X11
MonitorArea rootWindowArea(GdkDisplay* display) {
    // The window scale is forced to 1 at start-up, so these are device pixels.
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    const int32_t width = gdk_window_get_width(root);
    const int32_t height = gdk_window_get_height(root);
    return MonitorArea{LogicalArea{0, 0, width, height}, DeviceSize{width, height}};
}

// RandR's own list, not GDK's: GDK leaves out monitors that have no output of their own
// (set by hand, or by a virtual screen), and those are monitors the user sees all the same.
// The one the game covers: the monitor RandR flags primary; else the one holding the primary
// output (a monitor set by hand is never flagged, though the user made its output primary);
// else the one at the origin, where the Windows program's primary screen always is; else the
// first. False where RandR lists no monitor.
bool randrPrimaryMonitor(GdkDisplay* display, MonitorArea& out) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(x, &eventBase, &errorBase) || !XRRQueryVersion(x, &major, &minor) ||
        major * 100 + minor < 105) {
        return false;
    }
    const Window root = gdk_x11_get_default_root_xwindow();
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(x, root, True, &count);
    if (monitors == nullptr) {
        return false;
    }
    const RROutput primaryOutput = XRRGetOutputPrimary(x, root);
    // Lower is better: flagged, holding the primary output, at the origin, any.
    int best = -1;
    int bestRank = 4;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width <= 0 || m.height <= 0) {
            continue;
        }
        const RROutput* outputs = m.outputs;
        const RROutput* outputsEnd = outputs + (m.outputs != nullptr ? m.noutput : 0);
        const bool holdsPrimary =
            primaryOutput != None && std::find(outputs, outputsEnd, primaryOutput) != outputsEnd;
        const int rank = m.primary != 0 ? 0 : holdsPrimary ? 1 : (m.x == 0 && m.y == 0) ? 2 : 3;
        if (rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    if (best >= 0) {
        const XRRMonitorInfo& m = monitors[best];
        out = MonitorArea{LogicalArea{m.x, m.y, m.width, m.height}, DeviceSize{m.width, m.height}};
    }
    XRRFreeMonitors(monitors);
    return best >= 0;
}
#endif

// On Wayland there is no primary output; GDK lists the outputs in the order the
// compositor announced them.
GdkMonitor* firstGdkMonitor(GdkDisplay* display, int& index) {
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (primary == nullptr || gdk_display_get_monitor(display, i) == primary) {
            index = i;
            return gdk_display_get_monitor(display, i);
        }
    }
    return nullptr;
}

LogicalArea layoutOf(GdkMonitor* monitor) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    return LogicalArea{r.x, r.y, r.width, r.height};
}

// The monitor's size in device pixels: its output's mode, where the compositor lists an
// output in that place of the layout; else GDK's whole-number scale, which is right
// everywhere but on a fractionally scaled output.
DeviceSize deviceSizeOf(GdkMonitor* monitor, const LogicalArea& layout) {
    for (const WaylandOutput& output : waylandOutputs(gdk_monitor_get_display(monitor))) {
        if (output.layout == layout) {
            return output.device;
        }
    }
    const int32_t scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    return DeviceSize{layout.width * scale, layout.height * scale};
}

}  // namespace

void useDevicePixels(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        gdk_x11_display_set_window_scale(display, 1);
    }
#else
    (void)display;
#endif
}

MonitorArea primaryMonitorArea(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        MonitorArea primary;
        return randrPrimaryMonitor(display, primary) ? primary : rootWindowArea(display);
    }
#endif
    int index = -1;
    GdkMonitor* monitor = firstGdkMonitor(display, index);
    if (monitor == nullptr) {
        return MonitorArea{};
    }
    const LogicalArea layout = layoutOf(monitor);
    return MonitorArea{layout, deviceSizeOf(monitor, layout), index};
}

LogicalArea desktopLayout(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        return rootWindowArea(display).layout;
    }
#endif
    LogicalArea box;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        box = boundingBox(box, layoutOf(gdk_display_get_monitor(display, i)));
    }
    return box;
}

DeviceArea rootArea(const MonitorArea& area) {
    return DeviceArea{area.layout.x, area.layout.y, area.device.width, area.device.height};
}

DeviceArea uncoveredArea(const std::optional<LogicalArea>& dialogInWindow, const OutputScale& scale,
                         DeviceSize window) {
    if (!dialogInWindow) {
        return DeviceArea{DevicePoint{}, window};
    }
    return scale.areaOut(*dialogInWindow);
}

}  // namespace mole
