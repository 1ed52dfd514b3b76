/*
 * Checks the picture decoders and the nearest-neighbour scaler. decodePicture must give the same
 * pixels from 24-bit BMP, 8-bit palette BMP and PNG encodings of one surface. On truncated,
 * random, oversized, empty or null input it must return false and leave the output surface as it
 * was. decodeSpriteSheet must accept a 1024 x 64 picture and reject sizes off by one or a single
 * 64 x 64 frame. scaledPicture must pick source pixels by position and give an empty surface for a
 * zero or negative size.
 */
#include "picture/sprite_sheet.h"

#include <gtest/gtest.h>

#include "test_pictures.h"

namespace mole {
namespace {

TEST(DecodePicture, BmpAndPngGiveTheirPixels) {
    // In the 8-bit encoding the same width needs 13 index bytes per row, padded to 16.
    const Surface picture = test_pictures::patterned(13, 7, 11);  // odd width: padded BMP rows
    Surface palettised(13, 7);
    for (std::size_t i = 0; i < palettised.pixels.size(); ++i) {
        // Every third pixel is black and the rest take one of five blue shades, so the palette has
        // at most six real colours before the encoder pads it with black.
        palettised.pixels[i] = (i % 3 == 0) ? kBlack : rgb(0, 0, 1 + i % 5);
    }
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const Surface* want;
    };
    const Case cases[] = {
        {"bmp24", test_pictures::encodeBmp24(picture), &picture},
        {"bmp8", test_pictures::encodeBmp8(palettised), &palettised},
        {"png", test_pictures::encodePng(picture), &picture},
    };
    for (const Case& c : cases) {
        Surface out;
        // ASSERT stops at the first case that fails to decode, since comparing its untouched
        // output would only add noise.
        ASSERT_TRUE(decodePicture(c.bytes.data(), c.bytes.size(), out)) << c.name;
        EXPECT_EQ(out.width, c.want->width) << c.name;
        EXPECT_EQ(out.height, c.want->height) << c.name;
        EXPECT_EQ(out.pixels, c.want->pixels) << c.name;
    }
}

TEST(DecodePicture, BrokenInputFailsAndLeavesTheOutputAlone) {
    const Surface picture = test_pictures::patterned(64, 16, 12);
    const std::vector<unsigned char> bmp = test_pictures::encodeBmp24(picture);
    const std::vector<unsigned char> png = test_pictures::encodePng(picture);
    std::vector<unsigned char> garbage(4096);
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    // Offsets 18 and 22 are the width and height fields of the 40-byte info header that follows
    // the 14-byte file header; 0x60, 0xEA, 0, 0 is 60000 written little-endian.
    std::vector<unsigned char> hugeBmp = bmp;  // header promises 60000 x 60000 pixels
    for (int at : {18, 22}) {
        hugeBmp[at] = 0x60;
        hugeBmp[at + 1] = 0xEA;
        hugeBmp[at + 2] = 0;
        hugeBmp[at + 3] = 0;
    }
    struct Case {
        const char* name;
        const unsigned char* data;
        std::size_t size;
    };
    // "cut after a row" keeps the 54 header bytes plus one bottom row of 64 pixels at 3 bytes
    // each, 192 bytes, which needs no padding. The "null" case pairs a null pointer with a
    // non-zero size.
    const Case cases[] = {
        {"bmp cut in the pixels", bmp.data(), bmp.size() - 1},
        {"bmp cut after a row", bmp.data(), 54 + 64 * 3},
        {"bmp header only", bmp.data(), 54},
        {"bmp cut in the header", bmp.data(), 20},
        {"png cut", png.data(), png.size() / 2},
        {"garbage", garbage.data(), garbage.size()},
        {"huge bmp", hugeBmp.data(), hugeBmp.size()},
        {"empty", bmp.data(), 0},
        {"null", nullptr, 100},
    };
    for (const Case& c : cases) {
        // The output starts with a recognisable fill, so a decoder that wrote some pixels before
        // failing would be caught.
        Surface out(2, 2, 0x445566);
        EXPECT_FALSE(decodePicture(c.data, c.size, out)) << c.name;
        EXPECT_EQ(out.pixels, Surface(2, 2, 0x445566).pixels) << c.name;
    }
}

TEST(DecodeSpriteSheet, AcceptsOnlyTheSheetSize) {
    Surface out;
    const auto sheet = test_pictures::encodeBmp24(test_pictures::patterned(1024, 64, 13));
    EXPECT_TRUE(decodeSpriteSheet(sheet.data(), sheet.size(), out));
    EXPECT_EQ(out.width, 1024);
    EXPECT_EQ(out.height, 64);
    // One row short, one column short, and a single square frame are each rejected.
    for (auto [w, h] : {std::pair{1024, 63}, {1023, 64}, {64, 64}}) {
        const auto other = test_pictures::encodeBmp24(test_pictures::patterned(w, h, 14));
        Surface rejected;
        EXPECT_FALSE(decodeSpriteSheet(other.data(), other.size(), rejected)) << w << "x" << h;
    }
}

TEST(ScaledPicture, NearestNeighbour) {
    Surface src(2, 2);
    src.pixels = {1, 2, 3, 4};
    const Surface up = scaledPicture(src, 4, 3);
    // Output rows take source rows 0, 0, 1 and output columns take source columns 0, 0, 1, 1.
    EXPECT_EQ(up.pixels, (PixelStore{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4}));
    const Surface down = scaledPicture(test_pictures::patterned(9, 9, 15), 3, 3);
    // Scaling 9 down to 3 is a factor of 3, so output pixel (1, 1) samples source pixel (3, 3).
    EXPECT_EQ(down.at(1, 1), test_pictures::patterned(9, 9, 15).at(3, 3));
    // An empty source still yields a surface of the requested size, equal to a default-filled
    // Surface(3, 2).
    EXPECT_EQ(scaledPicture(Surface{}, 3, 2).pixels, Surface(3, 2).pixels);
    EXPECT_TRUE(scaledPicture(src, 0, 5).empty());
    EXPECT_TRUE(scaledPicture(src, 5, -1).empty());
}

}  // namespace
}  // namespace mole
