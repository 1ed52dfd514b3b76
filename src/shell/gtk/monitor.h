// Which part of the desktop the game covers: the primary monitor, as the Windows program
// covers the primary screen. The other monitors stay free for the user.
#pragma once

#include <cstdint>

#include <gdk/gdk.h>

namespace mole {

// A monitor's rectangle in device pixels, in the desktop's coordinates.
struct MonitorArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Device pixels per window pixel: 1 on X11 (the program asks for device pixels there),
    // the output scale on Wayland.
    int32_t scale = 1;
    // GDK's number for this monitor, for placing a fullscreen window on it; -1 where the
    // window is placed by position instead (X11).
    int monitorIndex = -1;
};

// One window pixel per screen pixel, as the snapshot has them, also on a scaled X desktop.
// Call before any window exists.
void useDevicePixels(GdkDisplay* display);

// On X11 the RandR primary monitor, else the one holding the primary output, else the one at
// the origin, else the first (the whole root window where RandR lists none); the first output
// on Wayland.
MonitorArea primaryMonitorArea(GdkDisplay* display);

// All monitors together (their bounding box), in device pixels: what a whole-desktop
// screenshot shows.
MonitorArea desktopArea(GdkDisplay* display);

}  // namespace mole
