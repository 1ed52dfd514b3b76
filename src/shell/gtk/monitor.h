// Which part of the desktop the game covers: the primary monitor, as the Windows program
// covers the primary screen. The other monitors stay free for the user.
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "shell/gtk/pixel_spaces.h"

namespace mole {

struct MonitorArea {
    // Where the monitor is in the desktop's layout. On X11 these are device pixels of the
    // root window as well (see rootArea).
    LogicalArea layout;
    // Its size in device pixels: the game's screen size.
    DeviceSize device;
    // GDK's number for this monitor, for placing a fullscreen window on it; -1 where the
    // window is placed by position instead (X11).
    int monitorIndex = -1;

    // Device pixels per logical pixel on this monitor: 1 on X11; on Wayland the output's own
    // scale, 1.5 where the compositor scales by 1.5 though GDK rounds that to 2.
    OutputScale scale() const { return OutputScale(layout.size(), device); }
};

// One window pixel per screen pixel, as the snapshot has them, also on a scaled X desktop.
// Call before any window exists.
void useDevicePixels(GdkDisplay* display);

// On X11 the RandR primary monitor, else the one holding the primary output, else the one at
// the origin, else the first (the whole root window where RandR lists none); the first output
// on Wayland.
MonitorArea primaryMonitorArea(GdkDisplay* display);

// The bounding box of all monitors in the layout: what a whole-desktop screenshot shows.
LogicalArea desktopLayout(GdkDisplay* display);

// The monitor on the X root window. Only meaningful on X11, where useDevicePixels makes
// logical pixels device pixels.
DeviceArea rootArea(const MonitorArea& area);

// The part of the game's window a closed dialog uncovered, in the game's device pixels:
// where the dialog was (relative to the window, in logical pixels), or the whole window where
// that is not known (a Wayland client does not learn where its windows are).
DeviceArea uncoveredArea(const std::optional<LogicalArea>& dialogInWindow, const OutputScale& scale,
                         DeviceSize window);

}  // namespace mole
