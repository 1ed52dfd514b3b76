// What a Wayland compositor says of its outputs that GDK 3 keeps to itself: each output's
// mode, its size in device pixels. GDK gives the logical geometry and a whole-number scale
// only, and a monitor scaled by 1.5 reports a scale of 2 there.
#pragma once

#include <gdk/gdk.h>

#include <vector>

#include "shell/gtk/pixel_spaces.h"

namespace mole {

struct WaylandOutput {
    // Its place in the desktop's layout, as GDK's monitor geometry has it.
    LogicalArea layout;
    // Its current mode, turned as the output is.
    DeviceSize device;
};

// The outputs, asked on a queue of our own on GDK's connection, so GDK's events stay where
// they are. Empty where the display is not Wayland or the compositor lists none.
std::vector<WaylandOutput> waylandOutputs(GdkDisplay* display);

}  // namespace mole
