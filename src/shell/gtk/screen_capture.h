// The screen as the program finds it at start-up, read before its own window exists.
#pragma once

#include <gdk/gdk.h>

#include <cstddef>
#include <cstdint>

#include "picture/surface.h"
#include "shell/gtk/monitor.h"
#include "shell/gtk/portal_capture.h"

namespace mole {

// The whole picture held in `bytes` as 0x00RRGGBB: a PNG of 8 or 16 bits a channel (grey or
// colour, alpha ignored), deeper channels taken to the nearest 8-bit level; any other format
// gdk-pixbuf reads from memory. False, with `out` left alone, where the bytes are no such
// picture or are cut short.
bool surfaceFromImage(const unsigned char* bytes, std::size_t size, Surface& out);

// The part of the X root window `area` names, as 0x00RRGGBB. False where there is no X root
// window to read or the read fails; `out` is then left alone.
bool captureRootWindow(GdkDisplay* display, const DeviceArea& area, Surface& out);

// The screen under `area` before the game's window exists: the X root window, or on Wayland
// what the desktop's Screenshot portal hands over (`portal` asks it, and must live as long
// as the game). Where neither can be had, the built-in desktop picture, and one line on
// stderr says why.
Surface snapshotScreen(GdkDisplay* display, const MonitorArea& area, PortalScreenshot& portal);

}  // namespace mole
