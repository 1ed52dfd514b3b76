#include "shell/gtk/monitor.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#endif

namespace mole {

namespace {

#ifdef GDK_WINDOWING_X11
MonitorArea rootWindowArea(GdkDisplay* display) {
    // The window scale is forced to 1 at start-up, so these are device pixels.
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    return MonitorArea{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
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
        out = MonitorArea{m.x, m.y, m.width, m.height};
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

MonitorArea deviceArea(GdkMonitor* monitor, int32_t scale) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    return MonitorArea{r.x * scale, r.y * scale, r.width * scale, r.height * scale, scale};
}

MonitorArea boundingBox(const MonitorArea& a, const MonitorArea& b) {
    if (a.width <= 0 || a.height <= 0) {
        return b;
    }
    const int32_t left = std::min(a.x, b.x);
    const int32_t top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return MonitorArea{left, top, right - left, bottom - top, a.scale};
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
    MonitorArea area = deviceArea(monitor, gdk_monitor_get_scale_factor(monitor));
    area.monitorIndex = index;
    return area;
}

MonitorArea desktopArea(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        return rootWindowArea(display);
    }
#endif
    int index = -1;
    GdkMonitor* primary = firstGdkMonitor(display, index);
    if (primary == nullptr) {
        return MonitorArea{};
    }
    // A whole-desktop screenshot is taken at one scale; the game's monitor sets it.
    const int32_t scale = gdk_monitor_get_scale_factor(primary);
    MonitorArea box;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        box = boundingBox(box, deviceArea(gdk_display_get_monitor(display, i), scale));
    }
    return box;
}

}  // namespace mole
