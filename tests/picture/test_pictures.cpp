/*
 * Builds test inputs in memory. BMP files are written by hand in 24-bit and 8-bit palette form,
 * PNGs are encoded through stb_image_write into a vector rather than a file, and noise pictures
 * come from a seeded generator. BMP rows are written from the bottom row up, with each pixel's low
 * byte first and each row padded to a multiple of four bytes. Both BMP encoders take their headers
 * from bmpHeaders.
 */
#include "test_pictures.h"

#include <algorithm>
#include <map>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace mole::test_pictures {

namespace {

// Writes the low byte first, as the BMP format is little-endian.
void put16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}

std::vector<unsigned char> bmpHeaders(const Surface& s, uint32_t bits, uint32_t paletteEntries) {
    // Rounds each row up to whole 32-bit words. For example, width 13 at 24 bits is 312 bits,
    // which becomes 10 words, or 40 bytes.
    const uint32_t rowBytes = (static_cast<uint32_t>(s.width) * bits + 31) / 32 * 4;
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
    // palette entry: 54 for 24-bit and 1078 for 8-bit with 256 entries.
    const uint32_t offset = 14 + 40 + paletteEntries * 4;
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    // The whole file size, followed by four reserved zero bytes.
    put32(b, offset + rowBytes * static_cast<uint32_t>(s.height));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(s.width));
    // A positive height marks rows stored bottom-up, which both encoders follow.
    put32(b, static_cast<uint32_t>(s.height));
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);  // uncompressed
    put32(b, rowBytes * static_cast<uint32_t>(s.height));
    // The horizontal and vertical resolution fields.
    put32(b, 2835);
    put32(b, 2835);
    // Number of palette colours used, then the count of important colours, where 0 means all.
    put32(b, paletteEntries);
    put32(b, 0);
    return b;
}

}  // namespace

std::vector<unsigned char> encodeBmp24(const Surface& s) {
    std::vector<unsigned char> b = bmpHeaders(s, 24, 0);
    for (int32_t y = s.height - 1; y >= 0; --y) {
        std::size_t n = 0;
        for (int32_t x = 0; x < s.width; ++x, n += 3) {
            const Pixel p = s.at(x, y);
            // The pixel's low byte goes first, then the middle and high bytes.
            b.push_back(static_cast<unsigned char>(p));
            b.push_back(static_cast<unsigned char>(p >> 8));
            b.push_back(static_cast<unsigned char>(p >> 16));
        }
        // n counts the bytes written for this row, so padding is added until the row is a whole
        // number of 4-byte words.
        for (; n % 4 != 0; ++n) {
            b.push_back(0);
        }
    }
    return b;
}

std::vector<unsigned char> encodeBmp8(const Surface& s) {
    // Gives each distinct colour a palette slot in order of first appearance.
    std::map<Pixel, uint8_t> index;
    std::vector<Pixel> palette;
    for (Pixel p : s.pixels) {
        if (index.emplace(p, static_cast<uint8_t>(palette.size())).second) {
            palette.push_back(p);
        }
    }
    // The header always declares 256 entries, so unused slots are filled with black.
    palette.resize(256, kBlack);
    std::vector<unsigned char> b = bmpHeaders(s, 8, 256);
    for (Pixel p : palette) {
        b.push_back(static_cast<unsigned char>(p));
        b.push_back(static_cast<unsigned char>(p >> 8));
        b.push_back(static_cast<unsigned char>(p >> 16));
        // Each palette entry has a fourth, reserved zero byte.
        b.push_back(0);
    }
    for (int32_t y = s.height - 1; y >= 0; --y) {
        int32_t n = 0;
        for (int32_t x = 0; x < s.width; ++x, ++n) {
            // Every pixel's colour was entered into index above, so this lookup finds an existing
            // slot.
            b.push_back(index[s.at(x, y)]);
        }
        for (; n % 4 != 0; ++n) {
            b.push_back(0);
        }
    }
    return b;
}

std::vector<unsigned char> encodePng(const Surface& s) {
    // PNG takes red, green, blue in that order, which is the reverse of the BMP byte order above.
    std::vector<unsigned char> rgb;
    for (Pixel p : s.pixels) {
        rgb.push_back(static_cast<unsigned char>(p >> 16));
        rgb.push_back(static_cast<unsigned char>(p >> 8));
        rgb.push_back(static_cast<unsigned char>(p));
    }
    std::vector<unsigned char> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<unsigned char>*>(context);
            const auto* bytes = static_cast<const unsigned char*>(data);
            o->insert(o->end(), bytes, bytes + size);
        },
        &out, s.width, s.height, 3, rgb.data(), s.width * 3);
    return out;
}

Surface patterned(int32_t w, int32_t h, uint32_t seed) {
    Surface s(w, h);
    // Spreads the seed before the first step, and the added 1 keeps seed 0 from starting at state
    // 0.
    uint32_t state = seed * 2654435761u + 1;
    for (Pixel& p : s.pixels) {
        state = state * 1664525u + 1013904223u;
        // A linear congruential step whose higher bits are kept, since the lowest bits of such a
        // generator repeat with short periods.
        p = (state >> 8) & kColourBits;
    }
    return s;
}

}  // namespace mole::test_pictures
