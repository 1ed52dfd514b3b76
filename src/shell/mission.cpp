#include "shell/mission.h"

#include <optional>

#include "game/damage_stats.h"
#include "shell/field_painter.h"
#include "shell/messages.h"

namespace mole {

namespace {

// Every dialog of the mission goes through here: its text composed from `values` in one
// call, its leading sound, the box itself. No answer means the window is gone (before the
// box or while it was open) and the caller must stop at once: nothing may touch the
// pictures or show another box after that. [[nodiscard]] keeps a new dialog from forgetting.
[[nodiscard]] std::optional<DialogAnswer> show(ShellState& state, MissionHost& host,
                                               DialogName name, const DialogValues& values = {}) {
    if (state.ended) {
        return std::nullopt;
    }
    composeDialog(name, values, state.texts);
    const DialogSpec& dialog = dialogSpec(name);
    if (dialog.sound != DialogSound::None) {
        host.services().playSound(static_cast<int>(dialog.sound));
    }
    const DialogAnswer answer = host.services().ask(state.texts.text.view(), dialog.caption,
                                                    dialog.buttons, dialog.topmost);
    if (state.ended) {
        return std::nullopt;
    }
    return answer;
}

DialogValues tallyValues(const ShellState& state) {
    DialogValues v;
    v.escapeCount = state.tally.escapeCount;
    v.swingCount = state.tally.swingCount;
    v.hitCount = state.tally.hitCount;
    v.missScore = state.tally.escapeCount + state.tally.whiffs();
    return v;
}

// The detailed report's numbers: the pass over every pixel (the question before warned that
// it might take a while), the rates and the score made of them.
DialogValues withDamageReport(const ShellState& state, DialogValues v) {
    const Surfaces& s = state.surfaces;
    v.hitRate = hitRate(v.swingCount);
    v.stats =
        computeDamageStats(s.pristine, s.field, s.scars, state.screenWidth, state.screenHeight);
    v.score = computeScore(v.escapeCount, wholePercent(v.hitRate), wholePercent(v.stats.defence),
                           wholePercent(v.stats.recovery));
    return v;
}

}  // namespace

void runIntro(ShellState& state, MissionHost& host) {
    if (state.ended) {
        return;
    }
    host.services().stopTick();
    state.mode = GameMode::Halted;
    const std::optional<DialogAnswer> answer = show(state, host, DialogName::IntroDialog);
    if (!answer) {
        return;
    }
    if (*answer == DialogAnswer::Yes) {
        if (!show(state, host, DialogName::BriefingDialog)) {
            return;
        }
        host.presentField();
        host.services().startTick();
        state.mode = GameMode::Playing;
    } else {
        if (!show(state, host, DialogName::DeclineDialog)) {
            return;
        }
        host.quit();
    }
}

void runNuke(ShellState& state, MissionHost& host) {
    if (state.ended) {
        return;
    }
    state.mode = GameMode::Halted;
    host.services().stopTick();
    const std::optional<DialogAnswer> answer = show(state, host, DialogName::NukeQuestion);
    if (!answer) {
        return;
    }
    if (*answer == DialogAnswer::Yes) {
        if (!show(state, host, DialogName::NukeEnding)) {
            return;
        }
        host.quit();
    } else {
        host.services().startTick();
        state.mode = GameMode::Playing;
        host.presentField();
    }
}

void runClosing(ShellState& state, MissionHost& host) {
    if (state.ended) {
        return;
    }
    // Struck moles not yet healed, the last one included, have their ground back at once.
    SurfacePainter painter(state.surfaces);
    for (const MoleSlot& slot : state.moles.moleTable) {
        if (slot.phase <= kHealPhase) {
            painter.healHole(slot);
        }
    }
    syncViewWithField(state.surfaces);
    state.mode = GameMode::Halted;
    host.services().stopTick();

    const DialogValues values = tallyValues(state);
    if (!show(state, host, DialogName::LeaderDialog, values)) {
        return;
    }
    // While the next box is open the whole window repaints from the view: the moles vanish.
    host.services().invalidateAll();
    const std::optional<DialogAnswer> detailed = show(state, host, DialogName::AnalysisQuestion);
    if (!detailed) {
        return;
    }
    const bool wantsDetail = *detailed == DialogAnswer::Yes;
    const DialogName report = wantsDetail ? DialogName::DetailedReport : DialogName::SimpleReport;
    if (!show(state, host, report, wantsDetail ? withDamageReport(state, values) : values) ||
        !show(state, host, DialogName::FinalDialog)) {
        return;
    }
    host.quit();
}

}  // namespace mole
