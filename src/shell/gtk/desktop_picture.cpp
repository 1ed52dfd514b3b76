#include "shell/gtk/desktop_picture.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "picture/raster.h"

namespace mole {

namespace {

// For each of `count` device pixels along an axis, the run of `span` picture pixels from
// `first` that it covers: at least one, the one under its centre where the picture has fewer
// pixels than the monitor.
struct Run {
    int32_t first = 0;
    int32_t length = 1;
};

std::vector<Run> runsAlong(int32_t first, int32_t span, int32_t count) {
    std::vector<Run> runs(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int64_t begin = int64_t{i} * span / count;
        const int64_t end = int64_t{i + 1} * span / count;
        Run& run = runs[static_cast<std::size_t>(i)];
        if (end > begin) {
            run.first = first + static_cast<int32_t>(begin);
            run.length = static_cast<int32_t>(end - begin);
        } else {
            run.first = first + static_cast<int32_t>((int64_t{2 * i + 1} * span) / (2 * count));
            run.length = 1;
        }
    }
    return runs;
}

// The picture's part `from` brought to `size`, each device pixel the mean of the picture
// pixels it covers; outside the picture counts as black.
Surface resample(const Surface& picture, const PictureArea& from, DeviceSize size) {
    Surface out(size.width, size.height);
    const std::vector<Run> columns = runsAlong(from.x, from.width, size.width);
    const std::vector<Run> rows = runsAlong(from.y, from.height, size.height);
    for (int32_t y = 0; y < size.height; ++y) {
        const Run& row = rows[static_cast<std::size_t>(y)];
        Pixel* target = out.row(y);
        for (int32_t x = 0; x < size.width; ++x) {
            const Run& column = columns[static_cast<std::size_t>(x)];
            uint64_t r = 0;
            uint64_t g = 0;
            uint64_t b = 0;
            for (int32_t py = row.first; py < row.first + row.length; ++py) {
                if (py < 0 || py >= picture.height) {
                    continue;
                }
                const Pixel* source = picture.row(py);
                for (int32_t px = column.first; px < column.first + column.length; ++px) {
                    if (px >= 0 && px < picture.width) {
                        const Pixel p = source[px];
                        r += (p >> 16) & 0xFF;
                        g += (p >> 8) & 0xFF;
                        b += p & 0xFF;
                    }
                }
            }
            const uint64_t n = uint64_t(row.length) * uint64_t(column.length);
            target[x] =
                rgb(static_cast<uint32_t>((r + n / 2) / n), static_cast<uint32_t>((g + n / 2) / n),
                    static_cast<uint32_t>((b + n / 2) / n));
        }
    }
    return out;
}

}  // namespace

bool cutMonitorOut(const Surface& picture, const LogicalArea& desktop, const LogicalArea& monitor,
                   DeviceSize device, Surface& out) {
    if (device.empty() || picture.empty()) {
        return false;
    }
    const PictureSize pictureSize{picture.width, picture.height};
    PictureArea part{0, 0, picture.width, picture.height};
    if (!(pictureSize.width == device.width && pictureSize.height == device.height) &&
        !desktop.empty()) {
        const PictureScale scale(desktop.size(), pictureSize);
        part = scale.area(monitor.relativeTo(desktop.origin()));
    }
    if (part.width == device.width && part.height == device.height) {
        // One picture pixel per device pixel: copied as it is.
        Surface copy(device.width, device.height);
        bitBlt(copy, 0, 0, device.width, device.height, picture, part.x, part.y, RasterOp::SrcCopy);
        out = std::move(copy);
        return true;
    }
    if (part.empty()) {
        return false;
    }
    out = resample(picture, part, device);
    return true;
}

}  // namespace mole
