// mole_soak: plays game after game through the headless front end with seeded random input
// (ticks, clicks anywhere, right clicks mostly answered No, close requests, screens from 1 x 1
// to 4096 x 2304) and checks the game's invariants after every event. The seed is printed
// first, so any failure replays with --seed.
//
//   mole_soak [--ticks N] [--seed S]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "game/constants.h"
#include "shell/headless/headless.h"
#include "shell/host.h"
#include "soak/invariants.h"

namespace {

using namespace mole;

// Largest sides pickSide may return, also used when a snapshot is drawn at another size than the
// screen.
constexpr int32_t kMaxWidth = 4096;
constexpr int32_t kMaxHeight = 2304;

// How the dialogs of one event are answered, in thousandths.
struct AnswerOdds {
    int yes;    // of Yes/No boxes; the rest answer No
    int close;  // of any box: the window is destroyed while it is open
};
// step picks the odds before each event: ticks while the game awaits its intro use kIntroOdds, so
// about 96% of those boxes get Yes; other ticks and left clicks use kClosingOdds, right clicks
// kNukeOdds.
constexpr AnswerOdds kIntroOdds{960, 15};
constexpr AnswerOdds kNukeOdds{15, 10};      // right clicks are answered No
constexpr AnswerOdds kClosingOdds{500, 10};  // the analysis question: either way

// Printed at the end; closes counts random close requests and abandoned games alike, while
// closedInDialog counts windows destroyed from inside answer.
struct Totals {
    uint64_t games = 0, ticks = 0, clicks = 0, aimedClicks = 0, wildClicks = 0, rightClicks = 0,
             closes = 0, dialogs = 0, missions = 0, nukes = 0, declines = 0, closedInDialog = 0,
             abandoned = 0, fullChecks = 0;
};

// Every random choice, each game's own seed included, comes from rng_, so a seed replays the same
// run only while the order and number of draws stay the same.
class Soak {
  public:
    explicit Soak(uint64_t seed) : rng_(seed) {}

    // Plays until `ticks` timer ticks have fired; returns false on the first violation.
    bool run(uint64_t ticks) {
        // playGame also watches the budget, so the last game is closed mid-way when the ticks run
        // out rather than played to its end.
        while (totals.ticks < ticks) {
            if (!playGame(ticks)) {
                return false;
            }
        }
        return true;
    }

    Totals totals;

  private:
    // n must be at least 1.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    bool chance(int thousandths) { return static_cast<int>(below(1000)) < thousandths; }

    // In 10% of calls a side from kEdges; otherwise 55% fall in 1..256, 30% in 256..1023, 12.5% in
    // 1024..2047 and 2.5% in 2048..max.
    int32_t pickSide(int32_t max) {
        static constexpr int32_t kEdges[] = {1, 2, 63, 64, 65, 66, 127, 128, 129, 200};
        if (chance(100)) {
            return kEdges[below(std::size(kEdges))];
        }
        const uint32_t r = below(1000);
        // Mostly small screens: every game start does whole-screen work.
        if (r < 550)
            return 1 + static_cast<int32_t>(below(256));
        if (r < 850)
            return 256 + static_cast<int32_t>(below(768));
        if (r < 975)
            return 1024 + static_cast<int32_t>(below(1024));
        return 2048 + static_cast<int32_t>(below(static_cast<uint32_t>(max - 2048 + 1)));
    }

    // A picture of a few colours in blocks, so that the window's colours can be checked
    // against the snapshot's exactly.
    Surface blockSnapshot(int32_t w, int32_t h) {
        Pixel palette[8];
        const uint32_t n = 1 + below(8);
        for (uint32_t i = 0; i < n; ++i) {
            palette[i] = below(1u << 24);
        }
        const int32_t bw = 1 + static_cast<int32_t>(below(97));
        const int32_t bh = 1 + static_cast<int32_t>(below(97));
        Surface s(w, h);
        for (int32_t y = 0; y < s.height; ++y) {
            Pixel* row = s.row(y);
            const int32_t band = y / bh;
            for (int32_t x = 0; x < s.width; ++x) {
                // The colour index is (x / bw + y / bh) % n, so blocks step along diagonals: with
                // bw 10, bh 5 and n 3, pixel (25, 12) takes palette[(2 + 2) % 3], palette[1].
                row[x] = palette[static_cast<uint32_t>(x / bw + band) % n];
            }
        }
        return s;
    }

    Surface snapshotFor(int32_t w, int32_t h) {
        // 8% of games get the default desktop picture, 8% a block picture of another size, and the
        // rest a block picture of the screen's size.
        const uint32_t r = below(100);
        if (r < 8) {
            return defaultDesktopPicture(w, h);
        }
        if (r < 16) {  // a capture of another size than the screen
            return blockSnapshot(pickSide(kMaxWidth), pickSide(kMaxHeight));
        }
        return blockSnapshot(w, h);
    }

    DialogAnswer answer(HeadlessGame& game, const DialogRecord& record) {
        ++totals.dialogs;
        // A close from inside the dialog destroys the window while the box is open, and the box
        // then answers No.
        if (chance(odds_.close)) {
            ++totals.closedInDialog;
            game.close();
            return DialogAnswer::No;
        }
        // An Ok box has one answer, so only Yes/No boxes use the yes odds.
        if (record.buttons == DialogButtons::Ok) {
            return DialogAnswer::Ok;
        }
        return chance(odds_.yes) ? DialogAnswer::Yes : DialogAnswer::No;
    }

    void fail(const std::string& what) const {
        // Game number, screen size and event index let a failure be found again when the run is
        // replayed with its seed.
        std::fprintf(stderr, "VIOLATION in game %llu (%d x %d), event %llu: %s\n",
                     static_cast<unsigned long long>(totals.games), width_, height_,
                     static_cast<unsigned long long>(event_), what.c_str());
    }

    bool report(const std::string& failure) const {
        if (failure.empty()) {
            return true;
        }
        fail(failure);
        return false;
    }

    // A point anywhere: inside the screen, just outside it, or at the ends of the range.
    void wildPoint(int32_t& x, int32_t& y) {
        static constexpr int32_t kFar[] = {std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max(), -1, -64, -65};
        // Per axis: 50% inside the screen, 20% one of the kFar values, 10% up to 127 past the far
        // edge, and 20% any 32-bit value.
        auto axis = [&](int32_t extent) -> int32_t {
            const uint32_t r = below(10);
            if (r < 5)
                return static_cast<int32_t>(below(static_cast<uint32_t>(extent)));
            if (r < 7)
                return kFar[below(std::size(kFar))];
            if (r < 8)
                return extent + static_cast<int32_t>(below(128));
            return static_cast<int32_t>(static_cast<uint32_t>(rng_()));
        };
        x = axis(width_);
        y = axis(height_);
    }

    bool playGame(uint64_t tickBudget) {
        ++totals.games;
        width_ = pickSide(kMaxWidth);
        height_ = pickSide(kMaxHeight);
        const Surface snapshot = snapshotFor(width_, height_);
        auto game = std::make_unique<HeadlessGame>(width_, height_);
        // The answerer is stored in the game's own front end and given the game's raw pointer, so
        // both go away together with the game.
        game->frontEnd.answerer = [this, g = game.get()](const DialogRecord& r) {
            return answer(*g, r);
        };
        event_ = 0;
        game->start(snapshot, static_cast<uint32_t>(rng_()));
        // Some games start with counters close to their caps.
        if (chance(150)) {
            MissionTally& t = game->state.tally;
            t.escapeCount = kEscapeCap - static_cast<int32_t>(below(5));
            t.swingCount = kSwingCap - static_cast<int32_t>(below(5));
            t.hitCount = static_cast<int32_t>(below(100));
        }
        // begin comes after start because it reads the game's window size and sprite sheet.
        watch_.begin(*game, snapshot);
        ++totals.fullChecks;
        if (!report(watch_.checkState(*game)) || !report(watch_.checkWholeWindow(*game))) {
            return false;
        }

        // Each game may run 200 to 40199 ticks before it is abandoned.
        const uint64_t gameTicks = 200 + below(40000);
        const uint64_t firstTick = totals.ticks;
        while (game->running()) {
            // Running out of either budget closes the game by request, and the state is checked
            // once more against the rules for an ended program.
            if (totals.ticks >= tickBudget || totals.ticks - firstTick >= gameTicks) {
                ++totals.closes;
                ++totals.abandoned;
                game->close();
                ++event_;
                return report(watch_.checkState(*game));
            }
            if (!step(*game)) {
                return false;
            }
        }
        // How the game ended, as the last dialog tells.
        const auto& dialogs = game->frontEnd.dialogs;
        // An ending is counted when the last dialog's caption equals that ending's dialog caption;
        // a game whose last dialog is any other counts toward none.
        if (!dialogs.empty()) {
            const std::string& caption = dialogs.back().caption;
            if (caption == dialogSpec(DialogName::FinalDialog).caption)
                ++totals.missions;
            if (caption == dialogSpec(DialogName::NukeEnding).caption)
                ++totals.nukes;
            if (caption == dialogSpec(DialogName::DeclineDialog).caption)
                ++totals.declines;
        }
        return true;
    }

    // One event and the checks after it.
    bool step(HeadlessGame& game) {
        ++event_;
        const size_t dialogsBefore = game.frontEnd.dialogs.size();
        // Out of 1000: 900 ticks, 96 left clicks, 3 right clicks and 1 close request.
        const uint32_t r = below(1000);
        enum { Tick, Click, Other } kind = Tick;
        if (r < 900) {
            odds_ = game.state.mode == GameMode::AwaitingIntro ? kIntroOdds : kClosingOdds;
            // tick returning false means no timer fired in a game that still runs.
            if (!game.tick()) {
                return report("the timer did not fire in a running game");
            }
            ++totals.ticks;
        } else if (r < 996) {
            kind = Click;
            odds_ = kClosingOdds;
            ++totals.clicks;
            if (!aimedClick(game)) {
                return false;
            }
        } else if (r < 999) {
            kind = Other;
            odds_ = kNukeOdds;
            ++totals.rightClicks;
            game.rightClick();
        } else {
            kind = Other;
            ++totals.closes;
            game.close();
        }

        if (!report(watch_.checkState(game))) {
            return false;
        }
        // A right click or close may repaint everything even without a new dialog, so those always
        // get the whole-window check.
        if (game.frontEnd.dialogs.size() != dialogsBefore || kind == Other) {
            // A dialog came and went: the whole window may have been repainted.
            ++totals.fullChecks;
            return report(watch_.checkWholeWindow(game));
        }
        if (kind == Tick) {
            // One mole taken in turn by event_, so each is scanned regularly, plus one at random;
            // when both pick the same mole only one bit is set, and every cell is still compared
            // with the view.
            const uint32_t scan = (1u << (event_ % kMoleCount)) | (1u << below(kMoleCount));
            return report(watch_.checkCells(game, scan, true));
        }
        // A click that raised no dialog gets 16 random pixels checked, with a new seed from rng_
        // each time.
        return report(watch_.checkSample(game, rng_(), 16));
    }

    // Most clicks go where a mole is above ground, so that missions reach their end; a
    // click inside a hit box must score exactly one hit.
    bool aimedClick(HeadlessGame& game) {
        const auto& table = game.state.moles.moleTable;
        int up[kMoleCount];
        int n = 0;
        for (int k = 0; k < kMoleCount; ++k) {
            if (isAboveGround(table[k]))
                up[n++] = k;
        }
        // With no mole above ground, or in 30% of clicks anyway, the click goes to a wild point
        // and no hit is required.
        if (n == 0 || chance(300)) {
            ++totals.wildClicks;
            int32_t x, y;
            wildPoint(x, y);
            game.leftClick(x, y);
            return true;
        }
        ++totals.aimedClicks;
        const MoleSlot& m = table[up[below(static_cast<uint32_t>(n))]];
        // The point lies from m.x + 9 to m.x + 69 across and from m.y - 31 to m.y + 31 down; the
        // check below requires any such point to score exactly one hit.
        const int32_t x = m.x + 9 + static_cast<int32_t>(below(61));
        const int32_t y = m.y - 31 + static_cast<int32_t>(below(63));
        const int32_t hitsBefore = game.state.tally.hitCount;
        game.leftClick(x, y);
        if (game.state.tally.hitCount != hitsBefore + 1) {
            fail("a click at (" + std::to_string(x) + ", " + std::to_string(y) +
                 ") inside a hit box made " +
                 std::to_string(game.state.tally.hitCount - hitsBefore) + " hits");
            return false;
        }
        return true;
    }

    std::mt19937_64 rng_;
    InvariantWatch watch_;
    // Set by step before each event; playGame does not reset it, so dialogs raised during start
    // use what the previous game's last event set, or kIntroOdds in the first game.
    AnswerOdds odds_ = kIntroOdds;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // Counts events within the current game, for failure messages and for step's rotating choice
    // of cell.
    uint64_t event_ = 0;
};

bool parseNumber(const char* s, uint64_t& out) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal; the whole text must be consumed,
    // and an empty argument fails because end stays at s.
    out = std::strtoull(s, &end, 0);
    return end != s && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t ticks = 1'000'000;
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        // A flag without a value, or with text that is not a whole number, falls to the usage
        // message like any unknown argument; ++i skips the value only once it parsed.
        if (std::strcmp(argv[i], "--ticks") == 0 && hasValue && parseNumber(argv[i + 1], ticks)) {
            ++i;
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue &&
                   parseNumber(argv[i + 1], seed)) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: mole_soak [--ticks N] [--seed S]\n");
            return 2;
        }
    }
    // The command line is printed and flushed before playing, so the seed is on screen even if the
    // run crashes.
    std::printf("mole_soak --ticks %llu --seed %llu\n", static_cast<unsigned long long>(ticks),
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    Soak soak(seed);
    const bool ok = soak.run(ticks);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Totals& t = soak.totals;
    // Ticks per second stays 0 when no time was measured, so nothing is divided by zero.
    std::printf(
        "%s after %.1f s: %llu ticks (%.0f per second), %llu games, %llu missions completed, "
        "%llu nukes, %llu declined, %llu closed in a dialog, %llu closed by request\n"
        "  clicks %llu (aimed %llu, anywhere %llu), right clicks %llu, dialogs %llu, "
        "whole-window checks %llu\n",
        ok ? "passed" : "FAILED", seconds, static_cast<unsigned long long>(t.ticks),
        seconds > 0 ? static_cast<double>(t.ticks) / seconds : 0.0,
        static_cast<unsigned long long>(t.games), static_cast<unsigned long long>(t.missions),
        static_cast<unsigned long long>(t.nukes), static_cast<unsigned long long>(t.declines),
        static_cast<unsigned long long>(t.closedInDialog),
        static_cast<unsigned long long>(t.closes), static_cast<unsigned long long>(t.clicks),
        static_cast<unsigned long long>(t.aimedClicks),
        static_cast<unsigned long long>(t.wildClicks),
        static_cast<unsigned long long>(t.rightClicks), static_cast<unsigned long long>(t.dialogs),
        static_cast<unsigned long long>(t.fullChecks));
    if (!ok) {
        std::printf("replay: mole_soak --ticks %llu --seed %llu\n",
                    static_cast<unsigned long long>(ticks), static_cast<unsigned long long>(seed));
    }
    // Exit status 0 passes, 1 reports a violation, and 2 was a usage error.
    return ok ? 0 : 1;
}
