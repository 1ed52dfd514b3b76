// The desktop as a Wayland compositor shows it, through the desktop's Screenshot portal:
// a Wayland client may not read the screen itself.
#pragma once

#include <gdk/gdk.h>

#include <string>

#include "picture/surface.h"
#include "shell/gtk/monitor.h"

namespace mole {

// How long the desktop has to hand over its screenshot before the game shows the built-in
// picture instead.
inline constexpr int kPortalTimeoutMs = 2000;

// Asks the portal on the session bus for a screenshot without asking the user, reads the
// part that `area` covers and removes the file the portal wrote. False with `whyNot` (one
// sentence for the user) where there is no bus or portal, or it refuses, fails or does not
// answer in time; `out` is then left alone.
bool capturePortal(GdkDisplay* display, const MonitorArea& area, Surface& out, std::string& whyNot);

}  // namespace mole
