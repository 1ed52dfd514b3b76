#include "shell/gtk/x11_pixels.h"

#include <X11/Xutil.h>

namespace mole {

bool takesOurPixels(Display* display, Visual* visual, int depth) {
    if (depth != 24 || visual == nullptr || visual->c_class != TrueColor ||
        visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        return false;
    }
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        found = found || (formats[i].depth == 24 && formats[i].bits_per_pixel == 32);
    }
    if (formats != nullptr) {
        XFree(formats);
    }
    return found;
}

}  // namespace mole
