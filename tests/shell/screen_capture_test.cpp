// Decoding a screenshot handed over as bytes: PNGs of 16 bits a channel must come out at the
// nearest 8-bit level, not one level dark as a cut of the low byte gives.
#include "shell/gtk/screen_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mole {
namespace {

using Bytes = std::vector<unsigned char>;

uint32_t crc32(const unsigned char* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void putChunk(Bytes& png, const char* type, const Bytes& data) {
    putBigEndian(png, static_cast<uint32_t>(data.size()), 4);
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBigEndian(png, crc32(png.data() + start, png.size() - start), 4);
}

// A PNG of one row, stored without compression: `samples` are the row's channel values in
// order (colour type 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA), of `depth` 8 or 16 bits.
Bytes png(int colourType, int depth, int width, const std::vector<uint16_t>& samples) {
    Bytes raw{0};  // filter type: none
    for (const uint16_t s : samples) {
        putBigEndian(raw, s, depth / 8);
    }
    Bytes zlib{0x78, 0x01, 0x01};  // one final stored block
    zlib.push_back(static_cast<unsigned char>(raw.size()));
    zlib.push_back(static_cast<unsigned char>(raw.size() >> 8));
    zlib.push_back(static_cast<unsigned char>(~raw.size()));
    zlib.push_back(static_cast<unsigned char>(~raw.size() >> 8));
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    uint32_t a = 1;
    uint32_t b = 0;
    for (const unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a, 4);

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, static_cast<uint32_t>(width), 4);
    putBigEndian(header, 1, 4);
    header.insert(header.end(), {static_cast<unsigned char>(depth),
                                 static_cast<unsigned char>(colourType), 0, 0, 0});
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", zlib);
    putChunk(out, "IEND", {});
    return out;
}

struct Level {
    uint16_t sixteen;
    uint32_t eight;  // the nearest 8-bit level
};

// Each 8-bit level k is 257 * k at 16 bits; halfway to the next is 257 * k + 128.5.
constexpr std::array<Level, 11> kLevels{{
    {0, 0},
    {128, 0},
    {129, 1},
    {257, 1},
    {257 * 64 + 128, 64},
    {257 * 64 + 129, 65},
    {257 * 128, 128},
    {257 * 200 + 200, 201},
    {65406, 254},
    {65407, 255},
    {65535, 255},
}};

Surface decoded(const Bytes& bytes) {
    Surface out;
    EXPECT_TRUE(surfaceFromImage(bytes.data(), bytes.size(), out));
    return out;
}

TEST(SurfaceFromImage, SixteenBitChannelsRoundToTheNearestLevel) {
    const int width = static_cast<int>(kLevels.size());
    std::vector<uint16_t> colour, colourAlpha, grey, greyAlpha;
    for (const Level& l : kLevels) {
        // Green and blue run the table the other way round, so channels cannot swap unseen.
        const uint16_t other = static_cast<uint16_t>(65535 - l.sixteen);
        colour.insert(colour.end(), {l.sixteen, other, l.sixteen});
        colourAlpha.insert(colourAlpha.end(), {l.sixteen, other, l.sixteen, 1234});
        grey.push_back(l.sixteen);
        greyAlpha.insert(greyAlpha.end(), {l.sixteen, 0});
    }
    const struct {
        const char* name;
        Bytes bytes;
        bool colour;
    } cases[] = {
        {"RGB", png(2, 16, width, colour), true},
        {"RGBA", png(6, 16, width, colourAlpha), true},
        {"grey", png(0, 16, width, grey), false},
        {"grey and alpha", png(4, 16, width, greyAlpha), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Surface s = decoded(c.bytes);
        ASSERT_EQ(s.width, width);
        ASSERT_EQ(s.height, 1);
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE("16-bit level " + std::to_string(kLevels[x].sixteen));
            const uint32_t l = kLevels[x].eight;
            const Pixel expected = c.colour ? rgb(l, 255 - l, l) : rgb(l, l, l);
            EXPECT_EQ(s.row(0)[x], expected);
        }
    }
}

TEST(SurfaceFromImage, EightBitPicturesComeThroughExactly) {
    std::vector<uint16_t> colour, colourAlpha;
    for (uint16_t v = 0; v < 256; ++v) {
        colour.insert(colour.end(),
                      {v, static_cast<uint16_t>(255 - v), static_cast<uint16_t>(v ^ 0x5A)});
        colourAlpha.insert(colourAlpha.end(),
                           {v, static_cast<uint16_t>(255 - v), static_cast<uint16_t>(v ^ 0x5A), 0});
    }
    for (const Bytes& bytes : {png(2, 8, 256, colour), png(6, 8, 256, colourAlpha)}) {
        const Surface s = decoded(bytes);
        ASSERT_EQ(s.width, 256);
        for (uint32_t v = 0; v < 256; ++v) {
            ASSERT_EQ(s.row(0)[v], rgb(v, 255 - v, v ^ 0x5A)) << "level " << v;
        }
    }
}

TEST(SurfaceFromImage, OtherFormatsThroughGdkPixbuf) {
    // A 1 x 1 GIF whose one pixel is palette entry 0, red.
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0,  0,
                    0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
    const Surface s = decoded(gif);
    ASSERT_EQ(s.width, 1);
    ASSERT_EQ(s.height, 1);
    EXPECT_EQ(s.row(0)[0], rgb(255, 0, 0));
}

TEST(SurfaceFromImage, NoPictureLeavesTheSurfaceAlone) {
    const Bytes whole = png(2, 16, 3, std::vector<uint16_t>(9, 40000));
    // Cut inside the pixels: a lost IEND or checksum alone still leaves the whole picture.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 30));
    const std::string xpm =
        "/* XPM */\nstatic char* p[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"not a picture", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"a PNG cut short", cut},
        // Its gdk-pixbuf loader would copy it to a temporary file.
        {"XPM", Bytes(xpm.begin(), xpm.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface out(2, 2);
        out.row(1)[1] = rgb(1, 2, 3);
        EXPECT_FALSE(surfaceFromImage(c.bytes.data(), c.bytes.size(), out));
        ASSERT_EQ(out.width, 2);
        EXPECT_EQ(out.row(1)[1], rgb(1, 2, 3));
    }
}

}  // namespace
}  // namespace mole
