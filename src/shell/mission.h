// The story around the game: the emergency call, the briefing or the refusal, the nuke, and
// the closing sequence after the hundredth hit. It owns the mode, is the only code that
// stops and restarts the tick, and reaches the platform only through MissionHost.
#pragma once

#include "shell/host.h"
#include "shell/shell_state.h"

namespace mole {

// The mission's view of the platform: the front end's services, and two things a front end
// does not offer. The mission has no window of its own, so presentField names no picture.
// And it never ends the loop itself: quit() is where every way out meets, releasing the
// pictures and ending the loop exactly once (shell.cpp builds this over a FrontEnd).
class MissionHost {
  public:
    virtual ~MissionHost() = default;
    // Dialogs, sounds, the tick and invalidation. Not endEventLoop: that is quit's.
    virtual FrontEnd& services() = 0;
    // The whole field, onto what of the window waits to be repainted.
    virtual void presentField() = 0;
    // Releases the surfaces and ends the event loop; sets state.ended. Safe to call again.
    virtual void quit() = 0;
};

// Every function returns at once when the program is ending, and stops as soon as a dialog
// comes back after the window was destroyed under it (mission.cpp's show gives no answer).

// The tick that finds the mode AwaitingIntro.
void runIntro(ShellState& state, MissionHost& host);
// Every right button press, whatever the mode.
void runNuke(ShellState& state, MissionHost& host);
// Inside the click that made the hundredth hit.
void runClosing(ShellState& state, MissionHost& host);

}  // namespace mole
