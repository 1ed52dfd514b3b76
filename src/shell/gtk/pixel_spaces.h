// The three kinds of pixel the desktop front end handles, each a type of its own so that one
// cannot be passed where another is meant, and the conversions between them.
//
//   device pixels   the screen's own. The game's coordinates are device pixels of the monitor
//                   it covers, from that monitor's corner.
//   logical pixels  the window system's layout: GDK's monitor geometry, window sizes and
//                   pointer positions. On X11, where the program asks GDK for a window scale
//                   of 1, they are device pixels; on Wayland a monitor scaled by 1.5 is 1920
//                   logical pixels wide and 2880 device pixels.
//   picture pixels  those of a screenshot the desktop hands over, which may show the whole
//                   desktop at one scale for all its monitors.
//
// See docs/pixel-spaces.md for which scale is which on X11 and on Wayland.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mole {

struct DevicePixels;
struct LogicalPixels;
struct PicturePixels;

template <class Space>
struct PixelPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PixelPoint&) const = default;
};

template <class Space>
struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelSize&) const = default;
};

template <class Space>
struct PixelArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    PixelArea() = default;
    PixelArea(int32_t left, int32_t top, int32_t w, int32_t h)
        : x(left), y(top), width(w), height(h) {}
    PixelArea(PixelPoint<Space> origin, PixelSize<Space> size)
        : x(origin.x), y(origin.y), width(size.width), height(size.height) {}

    PixelPoint<Space> origin() const { return {x, y}; }
    PixelSize<Space> size() const { return {width, height}; }
    bool empty() const { return width <= 0 || height <= 0; }
    // The same area seen from `corner`: its position relative to that point.
    PixelArea relativeTo(PixelPoint<Space> corner) const {
        return {x - corner.x, y - corner.y, width, height};
    }
    bool operator==(const PixelArea&) const = default;
};

template <class Space>
PixelArea<Space> boundingBox(const PixelArea<Space>& a, const PixelArea<Space>& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    const int32_t left = std::min(a.x, b.x);
    const int32_t top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

using DevicePoint = PixelPoint<DevicePixels>;
using DeviceSize = PixelSize<DevicePixels>;
using DeviceArea = PixelArea<DevicePixels>;
using LogicalPoint = PixelPoint<LogicalPixels>;
using LogicalSize = PixelSize<LogicalPixels>;
using LogicalArea = PixelArea<LogicalPixels>;
using PictureSize = PixelSize<PicturePixels>;
using PictureArea = PixelArea<PicturePixels>;

// How many pixels of space To one pixel of space From spans, on each axis, kept exactly as
// the ratio of two sizes of the same thing (2880 device pixels to 1920 logical ones, not
// 1.5): a whole span maps onto the whole span, with nothing left over by rounding.
template <class From, class To>
class PixelRatio {
  public:
    // One to one where either size is empty.
    PixelRatio() = default;
    PixelRatio(PixelSize<From> from, PixelSize<To> to) {
        if (!from.empty() && !to.empty()) {
            from_ = from;
            to_ = to;
        }
    }

    bool isIdentity() const { return from_.width == to_.width && from_.height == to_.height; }
    double x() const { return static_cast<double>(to_.width) / from_.width; }
    double y() const { return static_cast<double>(to_.height) / from_.height; }
    PixelRatio<To, From> inverse() const { return PixelRatio<To, From>(to_, from_); }

    // The pixel of To that holds the point (x, y) of From, as a pointer position.
    PixelPoint<To> point(double x, double y) const {
        return {static_cast<int32_t>(std::floor(x * to_.width / from_.width)),
                static_cast<int32_t>(std::floor(y * to_.height / from_.height))};
    }
    // Edges to the nearest pixel of To: a whole monitor of From onto its whole span in To.
    PixelArea<To> area(const PixelArea<From>& a) const {
        const int32_t left = nearest(a.x, to_.width, from_.width);
        const int32_t top = nearest(a.y, to_.height, from_.height);
        return {left, top, nearest(a.x + a.width, to_.width, from_.width) - left,
                nearest(a.y + a.height, to_.height, from_.height) - top};
    }
    // Every pixel of To that the area touches, for repainting.
    PixelArea<To> areaOut(const PixelArea<From>& a) const {
        const int32_t left = down(a.x, to_.width, from_.width);
        const int32_t top = down(a.y, to_.height, from_.height);
        return {left, top, up(a.x + a.width, to_.width, from_.width) - left,
                up(a.y + a.height, to_.height, from_.height) - top};
    }
    PixelSize<To> size(const PixelSize<From>& s) const {
        return area(PixelArea<From>{0, 0, s.width, s.height}).size();
    }

  private:
    static int64_t floorDiv(int64_t p, int64_t q) { return p >= 0 ? p / q : -((-p + q - 1) / q); }
    static int32_t down(int32_t v, int32_t num, int32_t den) {
        return static_cast<int32_t>(floorDiv(int64_t{v} * num, den));
    }
    static int32_t up(int32_t v, int32_t num, int32_t den) { return -down(-v, num, den); }
    // Halves round up: 2.5 to 3, -2.5 to -2.
    static int32_t nearest(int32_t v, int32_t num, int32_t den) {
        return static_cast<int32_t>(floorDiv(int64_t{v} * num * 2 + den, int64_t{den} * 2));
    }

    PixelSize<From> from_{1, 1};
    PixelSize<To> to_{1, 1};
};

// The output's own scale: device pixels per logical pixel, possibly fractional (1.25, 1.5),
// as the monitor's device size against its logical size. 1 on X11.
using OutputScale = PixelRatio<LogicalPixels, DevicePixels>;
// A desktop screenshot's pixels per logical pixel of the desktop's layout: one scale for the
// whole picture, which compositors choose as the largest of their outputs' scales.
using PictureScale = PixelRatio<LogicalPixels, PicturePixels>;

}  // namespace mole
