// The desktop as KWin (KDE Plasma's compositor) shows it, without the pointer. KDE's
// Screenshot portal always draws the pointer into its picture, where it would sit frozen in
// the fake desktop for the whole game; KWin's own screenshot interface can leave it out.
// KWin answers only programs whose installed desktop entry asks for that interface (see
// docs/kde-screenshot.md).
#pragma once

#include <gdk/gdk.h>

#include <cstddef>
#include <cstdint>

#include "picture/surface.h"
#include "shell/gtk/monitor.h"

namespace mole {

// How long KWin has to answer and hand over the pixels. It answers at once or refuses.
inline constexpr int kKWinTimeoutMs = 3000;

// Asks KWin on the session bus for `area` at the screen's own resolution, without the
// pointer, the pixels coming through a pipe (no file anywhere). False, quietly and with
// `out` left alone, where there is no bus or no KWin, KWin refuses, fails or is too slow.
bool captureKWin(GdkDisplay* display, const MonitorArea& area, Surface& out);

// KWin's raw picture (rows of `stride` bytes in one of Qt's image formats, by number) as a
// surface of `width` x `height`; what the picture lacks stays black. False for a format we
// do not read or bytes too few for the rows.
bool surfaceFromKWinPixels(const unsigned char* bytes, std::size_t size, uint32_t pictureWidth,
                           uint32_t pictureHeight, uint32_t stride, uint32_t format, int32_t width,
                           int32_t height, Surface& out);

}  // namespace mole
