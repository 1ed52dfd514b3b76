/*
 * Turns a resource id from resource_ids.h into its embedded blob by calling that asset's accessor;
 * defaultDesktop has no id, so it cannot be reached here.
 */
#include "assets/embedded_assets.h"

namespace mole::assets {

Blob byId(int id) {
    switch (id) {
        case MOLE_SPRITE_SHEET_ID:
            return spriteSheetBitmap();
        case MOLE_ICON_ID:
            return iconGroup();
        case MOLE_RAISED_HAMMER_ID:
            return raisedHammerCursor();
        case MOLE_STRUCK_HAMMER_ID:
            return struckHammerCursor();
        case MOLE_SWING_SOUND_ID:
            return swingSound();
        case MOLE_HIT_SOUND_ID:
            return hitSound();
        // Null data and size 0.
        default:
            return Blob{nullptr, 0};
    }
}

}  // namespace mole::assets
