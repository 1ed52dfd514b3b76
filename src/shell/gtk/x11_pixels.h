// How an X server keeps colour pixels, and the conversion between those and the game's
// pictures (0x00RRGGBB). Only for files that use Xlib anyway.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "picture/surface.h"

namespace mole {

// 24-bit TrueColor with red, green and blue in that order, stored in 32 bits a pixel: rows go
// to and come from the server as they are.
bool takesOurPixels(Display* display, Visual* visual, int depth);

// TrueColor stored in 32 bits a pixel at `depth`, whatever its channels' places and widths
// (24 bits in another order, 30 bits of deep colour): cells can go to it converted.
bool takesWordPixels(Display* display, Visual* visual, int depth);

// A TrueColor pixel layout given by its three channel masks. Channels of another width than
// eight bits are scaled to the nearest level both ways, so that an 8-bit colour written to a
// deeper screen reads back as itself.
class PixelFormat {
  public:
    PixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask);

    Pixel toColour(unsigned long pixel) const {
        return rgb(red_.to8Bits(pixel), green_.to8Bits(pixel), blue_.to8Bits(pixel));
    }
    uint32_t fromColour(Pixel colour) const {
        return red_.from8Bits[(colour >> 16) & 0xFF] | green_.from8Bits[(colour >> 8) & 0xFF] |
               blue_.from8Bits[colour & 0xFF];
    }

  private:
    struct Channel {
        int shift = 0;
        unsigned long max = 0;  // the mask shifted down
        uint32_t from8Bits[256] = {};

        explicit Channel(unsigned long mask);
        uint32_t to8Bits(unsigned long pixel) const {
            return max == 0
                       ? 0
                       : static_cast<uint32_t>((((pixel >> shift) & max) * 255 + max / 2) / max);
        }
    };
    Channel red_;
    Channel green_;
    Channel blue_;
};

}  // namespace mole
