// The two things the X server can do to the program from outside: destroy its window, or go
// away altogether. (Kept apart so that no other file sees Xlib's macros.)
#pragma once

#include <gdk/gdk.h>

namespace mole {

// Calls gone(data) once when another client destroys the watched window (a kill tool, a
// crashing window manager). The toolkit is not told: it would complain and go on drawing into
// a window that no longer exists, so the owner must end the program without touching the
// window again. Requests already sent to the window by then, by the program or the toolkit,
// fail on the server; those failures are dropped here, whenever they come back. Watches
// nothing on a display that is not X.
class OutsideDestroyWatch {
  public:
    OutsideDestroyWatch() = default;
    ~OutsideDestroyWatch();
    OutsideDestroyWatch(const OutsideDestroyWatch&) = delete;
    OutsideDestroyWatch& operator=(const OutsideDestroyWatch&) = delete;

    void watch(GdkWindow* window, void (*gone)(void* data), void* data);

  private:
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer self);

    GdkWindow* window_ = nullptr;
    GdkDisplay* display_ = nullptr;
    unsigned long xid_ = 0;
    void (*gone_)(void*) = nullptr;
    void* data_ = nullptr;
};

// A lost connection to the display ends the program with one line that says so, and
// status 1. Does nothing on a display that is not X.
void reportLostDisplay(GdkDisplay* display);

}  // namespace mole
