/*
 * Checks a headless game against rules that must hold after every event; each check returns an
 * empty string on success or a message about the first thing found wrong. begin runs at the start
 * of each game: it builds the set of colours the window may show and records the tally as the
 * baseline. checkState checks the counters' bounds and that none went down since its last call,
 * the rules for an ended program, the timer, each mole's position and phase, and that no two moles
 * above ground overlap. The three pixel checks test the window against the colour set over the
 * whole window, over the moles' cells, or at seeded random points.
 */
#include "soak/invariants.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/constants.h"
#include "picture/raster.h"

namespace mole {

namespace {

// A message longer than the 256-byte buffer is cut short; snprintf still ends the text with a
// null, so the buffer always holds a valid string.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// Where a mole's cell may lie on an axis of `extent` pixels: anywhere the whole cell fits,
// or at 0 when there is no room to move.
bool coordinateInRange(int32_t v, int32_t extent) {
    // With room to move, v runs from 0 to extent - kCellSize - 1; on an axis no wider than a cell
    // the only place allowed is 0.
    return extent > kCellSize ? v >= 0 && v <= extent - kCellSize - 1 : v == 0;
}

// The SplitMix64 step: s advances by a fixed odd constant and the result is scrambled, so
// successive calls on one s give new values, and the same starting s gives the same sequence.
uint64_t splitMix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string colourAt(const Surface& shown, int32_t x, int32_t y, const ColourSet& allowed) {
    const Pixel p = shown.at(x, y);
    if (allowed.contains(p)) {
        return {};
    }
    return format("window pixel (%d, %d) is 0x%08X, neither a snapshot nor a sprite colour", x, y,
                  p);
}

}  // namespace

// One bit for each masked colour: 2^18 words of 64 bits are 2^24 bits, so add's p >> 6 stays in
// range only while kColourBits keeps colours to 24 bits.
ColourSet::ColourSet() : words_(std::size_t{1} << 18, 0) {}

void ColourSet::add(Pixel p) {
    p &= kColourBits;
    // Example: 0x123456 lands in word 0x48D1 (0x123456 >> 6) at bit 22 (0x123456 & 63).
    uint64_t& word = words_[p >> 6];
    const uint64_t bit = uint64_t{1} << (p & 63u);
    // A colour already present is not recorded again, so added_ holds each colour once.
    if ((word & bit) == 0) {
        word |= bit;
        added_.push_back(p);
    }
}

void ColourSet::clear() {
    // Past one colour per eight words, filling the whole array is taken as the cheaper way;
    // otherwise only the words holding added colours are zeroed, which empties them fully because
    // every bit set in them came from added_.
    if (added_.size() > words_.size() / 8) {
        std::fill(words_.begin(), words_.end(), 0);
    } else {
        for (const Pixel p : added_) {
            words_[p >> 6] = 0;
        }
    }
    added_.clear();
}

void InvariantWatch::begin(const HeadlessGame& game, const Surface& snapshot) {
    allowed_.clear();
    const int32_t w = game.frontEnd.window.width();
    const int32_t h = game.frontEnd.window.height();
    const bool fits = snapshot.width == w && snapshot.height == h;
    // cw and ch are the part of the window the snapshot covers, the smaller of each side when the
    // sizes differ.
    const int32_t cw = fits ? w : std::min(w, snapshot.width);
    const int32_t ch = fits ? h : std::min(h, snapshot.height);
    // A snapshot of another size is fitted: what it does not cover stays black.
    if (cw < w || ch < h) {
        allowed_.add(kBlack);
    }
    for (int32_t y = 0; y < ch; ++y) {
        const Pixel* row = snapshot.row(y);
        // Only a change of colour along the row is added, so a row of wide blocks costs one add
        // per block rather than one per pixel.
        Pixel previous = ~Pixel{0};
        for (int32_t x = 0; x < cw; ++x) {
            if (row[x] != previous) {
                previous = row[x];
                allowed_.add(previous);
            }
        }
    }
    // Pure black in the sheet is transparent: the ground shows there, never the black.
    for (const Pixel p : game.state.surfaces.spriteSheet.pixels) {
        if (p != kBlack) {
            allowed_.add(p);
        }
    }
    // The tally at the start is the floor below which checkState's counters must never drop.
    last_ = game.state.tally;
}

std::string InvariantWatch::checkState(const HeadlessGame& game) {
    const ShellState& s = game.state;
    const HeadlessFrontEnd& fe = game.frontEnd;
    const MissionTally& t = s.tally;

    if (t.hitCount < 0 || t.hitCount > kHitsToEndMission) {
        return format("hitCount %d outside 0..100", t.hitCount);
    }
    if (t.swingCount < 0 || t.swingCount > kSwingCap) {
        return format("swingCount %d outside 0..%d", t.swingCount, kSwingCap);
    }
    if (t.escapeCount < 0 || t.escapeCount > kEscapeCap) {
        return format("escapeCount %d outside 0..%d", t.escapeCount, kEscapeCap);
    }
    if (t.hitCount > t.swingCount) {
        return format("hitCount %d above swingCount %d", t.hitCount, t.swingCount);
    }
    // Each counter is compared with the last state that passed, so a counter may rise between
    // calls but never fall.
    if (t.hitCount < last_.hitCount || t.swingCount < last_.swingCount ||
        t.escapeCount < last_.escapeCount) {
        return format("a counter went down: hits %d->%d swings %d->%d escapes %d->%d",
                      last_.hitCount, t.hitCount, last_.swingCount, t.swingCount, last_.escapeCount,
                      t.escapeCount);
    }
    // last_ moves only once the counters pass, so after a failure the baseline is still the last
    // good state.
    last_ = t;

    // The event loop must have been ended exactly once if the program ended, and never while it
    // still runs.
    if (fe.loopEndCalls != (s.ended ? 1 : 0)) {
        return format("state.ended %d but the event loop was ended %d times", s.ended,
                      fe.loopEndCalls);
    }
    // An ended program is held only to the release rules; its moles and timer are no longer
    // checked.
    if (s.ended) {
        const Surfaces& f = s.surfaces;
        if (!f.field.empty() || !f.view.empty() || !f.pristine.empty() || !f.scars.empty()) {
            return "the program ended without releasing its surfaces";
        }
        if (fe.timerRunning) {
            return "the program ended with its timer running";
        }
        return {};
    }
    if (t.hitCount == kHitsToEndMission) {
        return "the hundredth hit did not end the program";
    }
    if (s.mode != GameMode::Playing && s.mode != GameMode::AwaitingIntro) {
        return format("between events the mode is %d", static_cast<int>(s.mode));
    }
    if (!fe.timerRunning) {
        return "a running game has no timer: it can never move again";
    }

    const auto& table = s.moles.moleTable;
    for (int k = 0; k < kMoleCount; ++k) {
        const MoleSlot& m = table[k];
        if (!coordinateInRange(m.x, s.screenWidth) || !coordinateInRange(m.y, s.screenHeight)) {
            return format("mole %d at (%d, %d) is outside the %d x %d screen", k, m.x, m.y,
                          s.screenWidth, s.screenHeight);
        }
        // Direction 0 allows phases from kKnockedOutPhase up to but not including kRiseLimit,
        // direction 1 those above kEscapePhase up to kRiseLimit, and any other direction fails.
        const bool phaseOk = m.direction == 0 ? m.phase >= kKnockedOutPhase && m.phase < kRiseLimit
                             : m.direction == 1 ? m.phase > kEscapePhase && m.phase <= kRiseLimit
                                                : false;
        if (!phaseOk) {
            return format("mole %d has phase %d, direction %d", k, m.phase, m.direction);
        }
    }
    for (int i = 0; i < kMoleCount; ++i) {
        if (!isAboveGround(table[i])) {
            continue;
        }
        for (int j = i + 1; j < kMoleCount; ++j) {
            if (!isAboveGround(table[j])) {
                continue;
            }
            const int32_t dx = table[i].x - table[j].x;
            const int32_t dy = table[i].y - table[j].y;
            // Two cells overlap when both offsets are smaller than kCellSize either way; cells
            // that only touch, with an offset of exactly kCellSize, pass.
            if (dx > -kCellSize && dx < kCellSize && dy > -kCellSize && dy < kCellSize) {
                return format("moles %d (%d, %d) and %d (%d, %d) are both above ground and overlap",
                              i, table[i].x, table[i].y, j, table[j].x, table[j].y);
            }
        }
    }
    return {};
}

std::string InvariantWatch::checkWholeWindow(const HeadlessGame& game) const {
    const Surface& shown = game.frontEnd.window.shown;
    for (int32_t y = 0; y < shown.height; ++y) {
        const Pixel* row = shown.row(y);
        for (int32_t x = 0; x < shown.width; ++x) {
            if (!allowed_.contains(row[x])) {
                return colourAt(shown, x, y, allowed_);
            }
        }
    }
    return {};
}

std::string InvariantWatch::checkCells(const HeadlessGame& game, uint32_t cellsToScan,
                                       bool afterPlayingTick) const {
    const ShellState& s = game.state;
    // After the end the surfaces are released, so there is no view to compare with.
    if (s.ended) {
        return {};
    }
    const Surface& shown = game.frontEnd.window.shown;
    const Surface& view = s.surfaces.view;
    const Rect screen{0, 0, shown.width, shown.height};
    // Each mole's cell is clipped to the window; with afterPlayingTick every clipped row must
    // equal the view's same row byte for byte, and colours are scanned only for moles whose bit k
    // is set in cellsToScan.
    for (int k = 0; k < kMoleCount; ++k) {
        const MoleSlot& m = s.moles.moleTable[k];
        const Rect cell = intersection(Rect{m.x, m.y, kCellSize, kCellSize}, screen);
        for (int32_t y = cell.y; y < cell.y + cell.height; ++y) {
            const Pixel* w = shown.row(y) + cell.x;
            if (afterPlayingTick &&
                std::memcmp(w, view.row(y) + cell.x, sizeof(Pixel) * cell.width) != 0) {
                return format("window cell of mole %d at (%d, %d), row %d, differs from the view",
                              k, m.x, m.y, y);
            }
            if ((cellsToScan >> k) & 1u) {
                for (int32_t x = 0; x < cell.width; ++x) {
                    if (!allowed_.contains(w[x])) {
                        return colourAt(shown, cell.x + x, y, allowed_);
                    }
                }
            }
        }
    }
    return {};
}

std::string InvariantWatch::checkSample(const HeadlessGame& game, uint64_t seed, int count) const {
    const Surface& shown = game.frontEnd.window.shown;
    // An empty window would make the modulo below divide by zero.
    if (shown.empty()) {
        return {};
    }
    // seed is a copy advanced twice per point, so the caller passes a new seed to sample new
    // points.
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<int32_t>(splitMix(seed) % static_cast<uint64_t>(shown.width));
        const auto y = static_cast<int32_t>(splitMix(seed) % static_cast<uint64_t>(shown.height));
        std::string failure = colourAt(shown, x, y, allowed_);
        if (!failure.empty()) {
            return failure;
        }
    }
    return {};
}

}  // namespace mole
