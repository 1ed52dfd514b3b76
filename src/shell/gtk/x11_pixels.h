// Whether an X server keeps pixels exactly as the game's pictures do (0x00RRGGBB in 32 bits),
// so that rows go to and come from it as they are. Only for files that use Xlib anyway.
#pragma once

#include <X11/Xlib.h>

namespace mole {

// 24-bit TrueColor with red, green and blue in that order, stored in 32 bits a pixel.
bool takesOurPixels(Display* display, Visual* visual, int depth);

}  // namespace mole
