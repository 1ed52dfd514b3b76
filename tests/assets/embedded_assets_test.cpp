// The bytes compiled into the program must be exactly the committed asset files.
#include "assets/embedded_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Pairs a committed asset file with the accessor for its compiled-in bytes and, where it has one,
// the resource id that byId should map to those same bytes.
struct EmbeddedCase {
    const char* file;
    mole::assets::Blob (*blob)();
    int id;  // its resource id, 0 for none
};

const EmbeddedCase kEmbedded[] = {
    {"sprites.bmp", mole::assets::spriteSheetBitmap, MOLE_SPRITE_SHEET_ID},
    {"mole.ico", mole::assets::iconGroup, MOLE_ICON_ID},
    {"hammer_raised.cur", mole::assets::raisedHammerCursor, MOLE_RAISED_HAMMER_ID},
    {"hammer_struck.cur", mole::assets::struckHammerCursor, MOLE_STRUCK_HAMMER_ID},
    {"swing.wav", mole::assets::swingSound, MOLE_SWING_SOUND_ID},
    {"hit.wav", mole::assets::hitSound, MOLE_HIT_SOUND_ID},
    {"default_desktop.png", mole::assets::defaultDesktop, 0},
};

TEST(EmbeddedAssets, EqualTheCommittedFiles) {
    for (const EmbeddedCase& c : kEmbedded) {
        SCOPED_TRACE(c.file);
        std::ifstream in(std::string(MOLE_ASSET_DIR) + "/" + c.file, std::ios::binary);
        ASSERT_TRUE(in);
        // Reads the whole file as raw bytes; binary mode keeps line-ending translation from
        // changing the size compared below.
        const std::vector<unsigned char> file(std::istreambuf_iterator<char>(in), {});
        const mole::assets::Blob blob = c.blob();
        ASSERT_NE(blob.data, nullptr);
        // The size check is fatal, so std::equal below never reads past the blob's end.
        ASSERT_EQ(blob.size, file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), blob.data));
        // Id 0 marks an asset with no resource id; byId must give the very same pointer, not
        // merely equal bytes.
        if (c.id != 0) {
            const mole::assets::Blob byId = mole::assets::byId(c.id);
            EXPECT_EQ(byId.data, blob.data);
            EXPECT_EQ(byId.size, blob.size);
        }
    }
}

TEST(EmbeddedAssets, AnUnknownIdHasNoBytes) {
    // Id 0 is included because it is the no-id marker above; each value listed must come back as
    // an empty blob.
    for (const int id : {0, 100, 107, -105}) {
        const mole::assets::Blob blob = mole::assets::byId(id);
        EXPECT_EQ(blob.data, nullptr) << id;
        EXPECT_EQ(blob.size, 0u) << id;
    }
}

}  // namespace
