// The game's monitor cut out of a screenshot of the whole desktop.
#pragma once

#include "picture/surface.h"
#include "shell/gtk/pixel_spaces.h"

namespace mole {

// The part of `picture` that shows `monitor` (logical pixels, in the layout whose bounding
// box is `desktop`), at the monitor's size in device pixels. A picture of exactly that size is
// the monitor itself. Any other shows the whole layout at one scale, the picture's size
// against the layout's: a compositor takes a desktop of mixed scales at the largest, so the
// part of a monitor of a smaller scale is larger than the monitor and is averaged down to
// it (a monitor at 1 beside one at 2: each 2 x 2 block of the picture is one device pixel).
// What the picture lacks stays black. False where `device` is empty.
bool cutMonitorOut(const Surface& picture, const LogicalArea& desktop, const LogicalArea& monitor,
                   DeviceSize device, Surface& out);

}  // namespace mole
