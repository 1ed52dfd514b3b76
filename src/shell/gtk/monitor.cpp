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
// Calls `visit` with each active monitor's rectangle and whether it is the primary one.
template <typename Visit>
bool forEachRandrMonitor(GdkDisplay* display, Visit visit) {
    Display* x = gdk_x11_display_get_xdisplay(display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(x, &eventBase, &errorBase) || !XRRQueryVersion(x, &major, &minor) ||
        major * 100 + minor < 105) {
        return false;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(x, gdk_x11_get_default_root_xwindow(), True, &count);
    if (monitors == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (m.width > 0 && m.height > 0) {
            visit(MonitorArea{m.x, m.y, m.width, m.height}, m.primary != 0);
        }
    }
    XRRFreeMonitors(monitors);
    return count > 0;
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
        MonitorArea first;
        MonitorArea primary;
        bool seen = false;
        bool primarySeen = false;
        forEachRandrMonitor(display, [&](const MonitorArea& m, bool isPrimary) {
            if (!seen) {
                first = m;
                seen = true;
            }
            if (isPrimary && !primarySeen) {
                primary = m;
                primarySeen = true;
            }
        });
        if (primarySeen) {
            return primary;
        }
        return seen ? first : rootWindowArea(display);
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
