// Start-up and painting, each beside the plain copy it should stay close to.
// - Start-up: createSurfaces from a snapshot (four screen-sized copies, the embedded sprite
//   sheet decoded and its mask made) against copying the snapshot four times into fresh
//   memory, as start-up must. Target at 3840 x 2160: within 2x.
// - A paint while playing: the twenty mole cells copied from the view to the window (the
//   headless modelled window, whole window waiting) against one memcpy of as many bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "assets/embedded_assets.h"
#include "game/mole_field.h"
#include "picture/surfaces.h"
#include "shell/field_painter.h"
#include "shell/headless/model_window.h"

namespace mole {
namespace {

constexpr std::size_t kTwentyCellsBytes = 20 * 64 * 64 * sizeof(Pixel);

Surface snapshot(int32_t w, int32_t h) {
    Surface s(w, h);
    uint32_t state = 777;
    for (Pixel& p : s.pixels) {
        state = state * 1664525u + 1013904223u;
        p = (state >> 8) & kColourBits;
    }
    return s;
}

int32_t width(const benchmark::State& state) {
    return static_cast<int32_t>(state.range(0));
}
int32_t height(const benchmark::State& state) {
    return static_cast<int32_t>(state.range(1));
}

void BM_Startup(benchmark::State& state) {
    const Surface shot = snapshot(width(state), height(state));
    const assets::Blob sheet = assets::spriteSheetBitmap();
    for (auto _ : state) {
        Surfaces surfaces;
        createSurfaces(surfaces, shot, sheet.data, sheet.size);
        benchmark::DoNotOptimize(surfaces.scars.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 *
                            static_cast<int64_t>(shot.pixels.size() * sizeof(Pixel)));
}

// Four fresh copies of the snapshot into pictures of the same kind: the allocation, the
// page faults and the copy, nothing else.
void BM_FourSnapshotCopies(benchmark::State& state) {
    const Surface shot = snapshot(width(state), height(state));
    for (auto _ : state) {
        PixelStore a(shot.pixels), b(shot.pixels), c(shot.pixels), d(shot.pixels);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 *
                            static_cast<int64_t>(shot.pixels.size() * sizeof(Pixel)));
}

// Twenty cells spread over the screen, five by four, as in play.
void BM_PaintTwentyCells(benchmark::State& state) {
    const int32_t w = width(state);
    const int32_t h = height(state);
    Surfaces surfaces;
    const assets::Blob sheet = assets::spriteSheetBitmap();
    createSurfaces(surfaces, snapshot(w, h), sheet.data, sheet.size);
    MoleField field;
    for (int k = 0; k < kMoleCount; ++k) {
        field.moleTable[k] = MoleSlot{(k % 5) * (w - 64) / 4, (k / 5) * (h - 64) / 3, 20, 0};
    }
    ModelWindow window(w, h);
    for (auto _ : state) {
        window.invalidateAll();  // every tick ends by invalidating the whole window
        paintWindow(surfaces, field, true, window);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTwentyCellsBytes));
}

void BM_MemcpyTwentyCells(benchmark::State& state) {
    std::vector<unsigned char> from(kTwentyCellsBytes, 1), to(kTwentyCellsBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kTwentyCellsBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTwentyCellsBytes));
}

// Medians over repetitions: the machine is shared.
void screens(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h"})
        ->Args({1920, 1080})
        ->Args({3840, 2160})
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Startup)->Apply(screens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSnapshotCopies)->Apply(screens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintTwentyCells)->Apply(screens);
BENCHMARK(BM_MemcpyTwentyCells)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace mole
