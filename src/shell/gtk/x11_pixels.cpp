/*
 * Decides from the server's visual and its list of pixmap formats whether the game's 0x00RRGGBB
 * rows can go to it unchanged or only converted. For conversion, it builds one 256-entry lookup
 * table per channel, which fromColour ORs together.
 */
#include "shell/gtk/x11_pixels.h"

#include <X11/Xutil.h>

namespace mole {

namespace {

// True when any pixmap format the server lists at this depth uses 32 bits a pixel. The list is
// freed after the scan, and a null list counts as none.
bool storedInWords(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        found = found || (formats[i].depth == depth && formats[i].bits_per_pixel == 32);
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return found;
}

}  // namespace

bool takesOurPixels(Display* display, Visual* visual, int depth) {
    return depth == 24 && visual != nullptr && visual->c_class == TrueColor &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
           visual->blue_mask == 0xFF && storedInWords(display, 24);
}

bool takesWordPixels(Display* display, Visual* visual, int depth) {
    return (depth == 24 || depth == 30) && visual != nullptr && visual->c_class == TrueColor &&
           visual->red_mask != 0 && visual->green_mask != 0 && visual->blue_mask != 0 &&
           storedInWords(display, depth);
}

PixelFormat::Channel::Channel(unsigned long mask) {
    // Counts the zero bits below the mask, so that max is the channel's width in levels. For
    // example, a 10-bit red mask 0x3FF00000 gives shift 20 and max 0x3FF; mask 0 leaves max 0 and
    // a table of zeros.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    max = mask;
    for (uint32_t level = 0; level < 256; ++level) {
        // Rounds level*max/255 to the nearest level, so that to8Bits gets it back. With max 1023,
        // level 128 becomes (130944+127)/255 = 514, and 514 reads back as (131070+511)/1023 = 128.
        from8Bits[level] = static_cast<uint32_t>(((level * max + 127) / 255) << shift);
    }
}

PixelFormat::PixelFormat(unsigned long redMask, unsigned long greenMask, unsigned long blueMask)
    : red_(redMask), green_(greenMask), blue_(blueMask) {}

}  // namespace mole
