/*
 * Stands in for the window system: each service call is logged, and each dialog is recorded and
 * answered by a callback or a script. Game input is fed to the shell by hand, and
 * HeadlessGame::pump serves a paint after each event whenever the model window has a region
 * waiting.
 */
#include "shell/headless/headless.h"

#include <algorithm>

namespace mole {

namespace {

// About the size of a message box, centred on the screen.
Rect centredDialogArea(int32_t w, int32_t h) {
    // The area is no larger than the screen. A 1024x768 screen gives {302, 284, 420, 200}, and a
    // zero-sized screen gives an empty rect at the origin.
    const int32_t dw = std::min(w, 420);
    const int32_t dh = std::min(h, 200);
    return Rect{(w - dw) / 2, (h - dh) / 2, dw, dh};
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(HeadlessGame& game, int32_t width, int32_t height)
    : window(width, height), dialogArea(centredDialogArea(width, height)), game_(game) {}

DialogAnswer HeadlessFrontEnd::ask(std::string_view text, std::string_view caption,
                                   DialogButtons buttons, bool topmost) {
    DialogRecord record{std::string(caption), std::string(text), buttons, topmost,
                        DialogAnswer::Ok};
    // The index is taken before the push, so it equals the record's position in dialogs.
    events.push_back({HostEvent::Dialog, static_cast<int>(dialogs.size())});
    dialogs.push_back(record);
    // The box's modal loop serves the paints that are waiting.
    game_.pump();
    if (onDialogShown) {
        onDialogShown(record);
    }
    // The answer is written back to the stored record; the callbacks only saw the local copy.
    const size_t index = dialogs.size() - 1;
    DialogAnswer answer = answerer ? answerer(record) : scriptedAnswer(record);
    // An OK-only box answers Ok whatever it was given. On a Yes/No box, an Ok counts as No.
    if (buttons == DialogButtons::Ok) {
        answer = DialogAnswer::Ok;
    } else if (answer == DialogAnswer::Ok) {
        answer = DialogAnswer::No;
    }
    dialogs[index].answer = answer;
    // When a Close answer ended the game inside the box, nothing is invalidated.
    if (!hasEnded(game_.state)) {
        window.invalidate(dialogArea);  // the box has gone; what it covered must be repainted
    }
    return answer;
}

DialogAnswer HeadlessFrontEnd::scriptedAnswer(const DialogRecord& record) {
    if (answers.empty()) {
        // With the script used up, the answer defaults to Yes on a Yes/No box and to Ok on any
        // other.
        return record.buttons == DialogButtons::YesNo ? DialogAnswer::Yes : DialogAnswer::Ok;
    }
    const ScriptedAnswer next = answers.front();
    answers.pop_front();
    switch (next) {
        case ScriptedAnswer::Yes:
            return DialogAnswer::Yes;
        case ScriptedAnswer::No:
            return DialogAnswer::No;
        case ScriptedAnswer::Ok:
            return DialogAnswer::Ok;
        case ScriptedAnswer::Close:
            // The shell is destroyed while the box is still open; the box then returns No.
            game_.close();
            return DialogAnswer::No;
    }
    return DialogAnswer::No;
}

void HeadlessFrontEnd::playSound(int soundId) {
    events.push_back({HostEvent::Sound, soundId});
}

void HeadlessFrontEnd::startTick() {
    timerRunning = true;
    events.push_back({HostEvent::StartTick});
}

void HeadlessFrontEnd::stopTick() {
    timerRunning = false;
    events.push_back({HostEvent::StopTick});
}

void HeadlessFrontEnd::invalidateAll() {
    window.invalidateAll();
    events.push_back({HostEvent::Invalidate});
}

void HeadlessFrontEnd::presentField(const Surface& field) {
    events.push_back({HostEvent::PresentField});
    window.beginPaint();
    // The whole field is copied into the model window inside one begin/end paint pair.
    window.copyFromView(field, Rect{0, 0, field.width, field.height});
    window.endPaint();
}

void HeadlessFrontEnd::endEventLoop() {
    ++loopEndCalls;
    timerRunning = false;
    events.push_back({HostEvent::EndLoop});
}

void HeadlessFrontEnd::showStruckCursor() {
    events.push_back({HostEvent::StruckCursor});
}

HeadlessGame::HeadlessGame(int32_t screenWidth, int32_t screenHeight)
    : screenWidth(screenWidth),
      screenHeight(screenHeight),
      state(screenWidth, screenHeight),
      frontEnd(*this, std::max(screenWidth, 0), std::max(screenHeight, 0)) {}

void HeadlessGame::start(const Surface& snapshot, uint32_t seed) {
    onCreate(state, frontEnd, snapshot, seed);
    pump();
}

void HeadlessGame::start(uint32_t seed) {
    start(defaultDesktopPicture(std::max(screenWidth, 0), std::max(screenHeight, 0)), seed);
}

bool HeadlessGame::tick() {
    // Returns false once the timer has stopped or the game has ended, which makes ticks stop
    // early.
    if (!frontEnd.timerRunning || !running()) {
        return false;
    }
    ++timerFirings;
    onTimer(state, frontEnd);
    pump();
    return true;
}

int HeadlessGame::ticks(int n) {
    int fired = 0;
    for (int i = 0; i < n && tick(); ++i) {
        ++fired;
    }
    return fired;
}

void HeadlessGame::leftClick(int32_t x, int32_t y) {
    if (!running()) {
        return;
    }
    frontEnd.cursor = {x, y};
    onLeftButtonDown(state, frontEnd);
    pump();
}

void HeadlessGame::rightClick() {
    if (!running()) {
        return;
    }
    onRightButtonDown(state, frontEnd);
    pump();
}

void HeadlessGame::close() {
    // Close does nothing once the game has ended, and it serves no paint afterwards.
    if (!running()) {
        return;
    }
    onDestroy(state, frontEnd);
}

void HeadlessGame::pump() {
    // With no waiting region, no paint is served and paints is not counted.
    if (!running() || !frontEnd.window.hasWaitingRegion()) {
        return;
    }
    ++paints;
    onPaint(state, frontEnd.window);
}

}  // namespace mole
