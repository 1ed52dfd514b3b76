// KWin's raw screenshot rows into the game's picture: Qt's pixel layouts, padded rows, and
// pictures of another size than the monitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "shell/gtk/kwin_capture.h"

namespace mole {
namespace {

// Format codes as Qt's QImage::Format numbers them; surfaceFromKWinPixels is told the layout of
// KWin's bytes by this number alone.
constexpr uint32_t kRgb32 = 4;
constexpr uint32_t kArgb32Premultiplied = 6;
constexpr uint32_t kRgba8888 = 17;
constexpr uint32_t kRgb888 = 13;  // three bytes a pixel: not what KWin hands over

// A w x h picture in `format` with rows of `stride` bytes (padding filled with 0xEE), pixel
// (x, y) of colour rgb(x * 40, y * 40, 7) and alpha 0xFF.
std::vector<unsigned char> picture(uint32_t w, uint32_t h, uint32_t stride, uint32_t format) {
    // Room for h rows of stride bytes, widened to size_t before the product; the 0xEE filler stays
    // in each row's padding, so a reader that strays past a row's pixels picks up colours no case
    // expects.
    std::vector<unsigned char> bytes(static_cast<size_t>(stride) * h, 0xEE);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Rows start every stride bytes, and every layout built here takes four bytes a pixel.
            unsigned char* p = bytes.data() + y * stride + x * 4;
            const unsigned char r = static_cast<unsigned char>(x * 40);
            const unsigned char g = static_cast<unsigned char>(y * 40);
            // RGBA8888 is four bytes in memory order; the other layouts are one 32-bit word
            // 0xAARRGGBB in the machine's byte order, copied in with memcpy, so pixel (1, 2) is
            // the word 0xFF285007. With alpha 0xFF a premultiplied colour equals the plain one, so
            // the same word serves RGB32 and premultiplied ARGB.
            if (format == kRgba8888) {
                p[0] = r, p[1] = g, p[2] = 7, p[3] = 0xFF;
            } else {
                const uint32_t argb = 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | 7u;
                std::memcpy(p, &argb, 4);
            }
        }
    }
    return bytes;
}

TEST(KWinPixelsTest, ReadsQtLayoutsIntoTheMonitorsSize) {
    struct Case {
        const char* name;
        uint32_t format;
        uint32_t width, height, stride;  // KWin's picture
        int32_t areaWidth, areaHeight;   // the monitor
    };
    // Stride 12 is exactly 3 x 4 bytes while stride 20 leaves 8 padding bytes a row; the 2 x 1
    // picture fills only (0, 0) and (1, 0) of the 3 x 2 monitor, and of the 4 x 3 picture the
    // monitor keeps columns 0 to 2 of rows 0 and 1.
    const Case cases[] = {
        {"premultiplied ARGB, rows just wide enough", kArgb32Premultiplied, 3, 2, 12, 3, 2},
        {"RGB32 with padded rows", kRgb32, 3, 2, 20, 3, 2},
        {"RGBA bytes in order", kRgba8888, 3, 2, 12, 3, 2},
        {"a picture smaller than the monitor: the rest black", kRgb32, 2, 1, 8, 3, 2},
        {"a picture larger than the monitor: its top left", kArgb32Premultiplied, 4, 3, 16, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = picture(c.width, c.height, c.stride, c.format);
        Surface out;
        ASSERT_TRUE(surfaceFromKWinPixels(bytes.data(), bytes.size(), c.width, c.height, c.stride,
                                          c.format, c.areaWidth, c.areaHeight, out));
        ASSERT_EQ(out.width, c.areaWidth);
        ASSERT_EQ(out.height, c.areaHeight);
        for (int32_t y = 0; y < out.height; ++y) {
            for (int32_t x = 0; x < out.width; ++x) {
                // A monitor pixel takes the picture's colour only where the picture reaches it;
                // anywhere else it must be black.
                const bool shown =
                    static_cast<uint32_t>(x) < c.width && static_cast<uint32_t>(y) < c.height;
                EXPECT_EQ(out.at(x, y), shown ? rgb(x * 40, y * 40, 7) : kBlack)
                    << "at " << x << ", " << y;
            }
        }
    }
}

TEST(KWinPixelsTest, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        uint32_t format;
        uint32_t stride;
        size_t size;
    };
    // One valid 3 x 2 RGB32 picture of 24 bytes; each case below changes a single thing about how
    // it is described.
    const std::vector<unsigned char> bytes = picture(3, 2, 12, kRgb32);
    // Stride 8 is less than 3 x 4 bytes, and 23 bytes are one short of two rows of 12.
    const Case cases[] = {
        {"three bytes a pixel", kRgb888, 12, bytes.size()},
        {"rows narrower than the picture", kRgb32, 8, bytes.size()},
        {"the last row cut short", kRgb32, 12, bytes.size() - 1},
        {"no bytes", kRgb32, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so a refusal that still wrote to the surface would show in its size
        // or its one pixel.
        Surface out(1, 1, kWhite);
        EXPECT_FALSE(
            surfaceFromKWinPixels(bytes.data(), c.size, 3, 2, c.stride, c.format, 3, 2, out));
        EXPECT_EQ(out.width, 1) << "left alone";
        EXPECT_EQ(out.at(0, 0), kWhite);
    }
}

}  // namespace
}  // namespace mole
