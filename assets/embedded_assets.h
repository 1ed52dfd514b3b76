#pragma once
// The program's pictures and sounds, compiled into the binary so that nothing is read from a file
// at run time. Each blob is the complete file as committed in assets/ (the Windows build carries
// the same files as resources through resources.rc, under the ids of resource_ids.h).
#include <cstddef>

#include "assets/resource_ids.h"

namespace mole::assets {

struct Blob {
    const unsigned char* data;
    std::size_t size;
};

Blob spriteSheetBitmap();   // the .bmp file bytes (BITMAPFILEHEADER included)
Blob iconGroup();           // the .ico file bytes
Blob raisedHammerCursor();  // the .cur file bytes
Blob struckHammerCursor();  // the .cur file bytes
Blob swingSound();          // the .wav file bytes
Blob hitSound();            // the .wav file bytes
Blob defaultDesktop();      // the picture shown where no screen can be captured, PNG bytes

// The asset a resource id names (resource_ids.h); no bytes for any other id.
Blob byId(int id);

}  // namespace mole::assets
