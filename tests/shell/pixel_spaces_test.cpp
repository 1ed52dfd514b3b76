// The pixel spaces of the desktop front end: conversions between them, exact at fractional
// scales, and the cut of the game's monitor out of a whole-desktop screenshot.
#include "shell/gtk/pixel_spaces.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include "picture/surface.h"
#include "shell/gtk/desktop_picture.h"
#include "shell/gtk/monitor.h"

namespace mole {
namespace {

// A value of one space is no value of another, and a scale takes only its own space.
static_assert(!std::is_convertible_v<DevicePoint, LogicalPoint>);
static_assert(!std::is_convertible_v<LogicalArea, DeviceArea>);
static_assert(!std::is_convertible_v<PictureArea, LogicalArea>);
template <class Scale, class Area>
concept Converts = requires(Scale s, Area a) {
    s.area(a);
};
static_assert(Converts<OutputScale, LogicalArea>);
static_assert(!Converts<OutputScale, DeviceArea>);
static_assert(!Converts<PictureScale, DeviceArea>);

struct PointCase {
    LogicalSize logical;
    DeviceSize device;
    double x, y;
    DevicePoint expected;
};

TEST(OutputScaleTest, PointerPositionsLandOnTheDevicePixelUnderThem) {
    const PointCase cases[] = {
        {{1920, 1080}, {1920, 1080}, 10.7, 3.2, {10, 3}},            // X11: one to one
        {{640, 400}, {1280, 800}, 10.5, 3.0, {21, 6}},               // 2
        {{1920, 1080}, {2880, 1620}, 1919.9, 1079.9, {2879, 1619}},  // 1.5, the far corner
        {{1920, 1080}, {2880, 1620}, 1.0, 1.0, {1, 1}},              // 1.5: 1.5 is pixel 1
        {{2304, 1296}, {2880, 1620}, 100.0, 100.0, {125, 125}},      // 1.25
        {{1646, 926}, {2880, 1620}, 1646.0, 926.0, {2880, 1620}},    // 1.75, rounded layout
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(OutputScale(c.logical, c.device).point(c.x, c.y), c.expected)
            << c.logical.width << " -> " << c.device.width << " at " << c.x;
    }
}

TEST(OutputScaleTest, AreasCoverEveryDevicePixelTheyTouchAndWholeMonitorsMapExactly) {
    const OutputScale scale({1920, 1080}, {2880, 1620});
    EXPECT_EQ(scale.areaOut(LogicalArea{1, 1, 1, 1}), (DeviceArea{1, 1, 2, 2}));
    EXPECT_EQ(scale.areaOut(LogicalArea{-1, -1, 2, 2}), (DeviceArea{-2, -2, 4, 4}));
    EXPECT_EQ(scale.area(LogicalArea{0, 0, 1920, 1080}), (DeviceArea{0, 0, 2880, 1620}));
    EXPECT_EQ(scale.inverse().areaOut(DeviceArea{3, 3, 1, 1}), (LogicalArea{2, 2, 1, 1}));
    const OutputScale odd({1646, 926}, {2880, 1620});
    EXPECT_EQ(odd.size(LogicalSize{1646, 926}), (DeviceSize{2880, 1620}));
    // An empty size makes no ratio: one to one instead of a division by zero.
    EXPECT_TRUE(OutputScale(LogicalSize{}, DeviceSize{2880, 1620}).isIdentity());
}

TEST(UncoveredAreaTest, WhereTheDialogWasOrTheWholeWindowWhereThatIsUnknown) {
    const OutputScale scale({1920, 1080}, {2880, 1620});
    EXPECT_EQ(uncoveredArea(LogicalArea{100, 50, 301, 200}, scale, {2880, 1620}),
              (DeviceArea{150, 75, 452, 300}));
    EXPECT_EQ(uncoveredArea(std::nullopt, scale, {2880, 1620}), (DeviceArea{0, 0, 2880, 1620}));
}

// A picture whose every pixel tells where it is.
Surface numbered(int32_t width, int32_t height) {
    Surface s(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            s.row(y)[x] = rgb(static_cast<uint32_t>(x & 0xFF), static_cast<uint32_t>(y & 0xFF),
                              static_cast<uint32_t>((x >> 8) * 16 + (y >> 8)));
        }
    }
    return s;
}

// `small` enlarged `factor` times, each pixel a block: a compositor's picture of a monitor
// of a smaller scale than the largest.
Surface blocks(const Surface& small, int32_t factor) {
    Surface s(small.width * factor, small.height * factor);
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            s.row(y)[x] = small.row(y / factor)[x / factor];
        }
    }
    return s;
}

Surface place(Surface into, const Surface& part, int32_t left, int32_t top) {
    for (int32_t y = 0; y < part.height; ++y) {
        for (int32_t x = 0; x < part.width; ++x) {
            into.row(top + y)[left + x] = part.row(y)[x];
        }
    }
    return into;
}

bool samePixels(const Surface& a, const Surface& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(CutMonitorOutTest, APictureOfTheMonitorsOwnSizeIsTheMonitorAtAnyScale) {
    // GNOME and sway hand a single monitor scaled by 1.5 over at its device size.
    const Surface picture = numbered(2880, 1620);
    Surface out;
    ASSERT_TRUE(cutMonitorOut(picture, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {2880, 1620}, out));
    EXPECT_TRUE(samePixels(out, picture));
}

TEST(CutMonitorOutTest, MixedScalesTakeTheMonitorAtItsOwnScaleFromAPictureAtTheLargest) {
    // Left: 1280 x 800 device pixels at 2 (640 x 400 logical); right: 1024 x 768 at 1. The
    // whole desktop's picture is at 2: 1664 x 768 logical, 3328 x 1536 pixels.
    const Surface left = numbered(1280, 800);
    const Surface right = numbered(1024, 768);
    Surface desktop(3328, 1536);
    desktop = place(std::move(desktop), left, 0, 0);
    desktop = place(std::move(desktop), blocks(right, 2), 1280, 0);
    const LogicalArea layout{0, 0, 1664, 768};
    Surface out;
    ASSERT_TRUE(cutMonitorOut(desktop, layout, {0, 0, 640, 400}, {1280, 800}, out));
    EXPECT_TRUE(samePixels(out, left));
    ASSERT_TRUE(cutMonitorOut(desktop, layout, {640, 0, 1024, 768}, {1024, 768}, out));
    EXPECT_TRUE(samePixels(out, right));
}

TEST(CutMonitorOutTest, AFractionalMonitorBesideAWholeOneIsCutAtTheLargestScale) {
    // The game's monitor at 1.5 (2880 x 1620 device, 1920 x 1080 logical) at the origin,
    // one at 1 (1280 x 1024) left of it: the layout is 3200 x 1080, taken at 1.5 as
    // 4800 x 1620, and the game's monitor stands one to one in it from x = 1920.
    const Surface monitor = numbered(2880, 1620);
    const Surface desktop = place(Surface(4800, 1620), monitor, 1920, 0);
    Surface out;
    ASSERT_TRUE(
        cutMonitorOut(desktop, {-1280, 0, 3200, 1080}, {0, 0, 1920, 1080}, {2880, 1620}, out));
    EXPECT_TRUE(samePixels(out, monitor));
}

TEST(CutMonitorOutTest, WhatThePictureLacksIsBlackAndAnEmptyMonitorIsNoPicture) {
    // A monitor at 2 whose right half lies past the picture, taken at 1: enlarged, and black
    // where the picture ends.
    const Surface picture = numbered(100, 50);
    Surface out;
    ASSERT_TRUE(cutMonitorOut(picture, {0, 0, 100, 50}, {50, 0, 100, 50}, {200, 100}, out));
    EXPECT_EQ(out.row(21)[21], picture.row(10)[60]);
    EXPECT_EQ(out.row(21)[121], Pixel{0});
    EXPECT_FALSE(cutMonitorOut(picture, {0, 0, 100, 50}, {0, 0, 100, 50}, {0, 0}, out));
}

}  // namespace
}  // namespace mole
