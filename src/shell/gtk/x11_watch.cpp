#include "shell/gtk/x11_watch.h"

#include <unistd.h>

#include <cstdio>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <gdk/gdkx.h>
#endif

namespace mole {

#ifdef GDK_WINDOWING_X11
namespace {

int lostDisplay(Display*) {
    // Xlib ends the process if this returns, so it does not.
    static const char kLine[] = "mole: the connection to the display was lost.\n";
    if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
        // Nowhere left to say it.
    }
    _exit(1);
}

// Errors about the watched window. The server destroys it between two of the program's
// requests, so requests sent before the DestroyNotify is read (a cursor change, the toolkit's
// user time, a copy of the picture) come back as BadWindow or BadDrawable, and GDK ends the
// program on any error it did not trap. Xlib's per-error-code hook runs before the error
// handler, also before GDK's own handler during its error traps, so that is where they go.
// A window of ours that the server no longer knows is gone, so nothing else is hidden.
using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
XID watchedWindow = 0;
WireToError passOnBadWindow = nullptr;
WireToError passOnBadDrawable = nullptr;

Bool dropWatchedWindowErrors(Display* display, XErrorEvent* error, xError* wire) {
    if (watchedWindow != 0 && error->resourceid == watchedWindow) {
        return False;
    }
    const WireToError next = error->error_code == BadWindow ? passOnBadWindow : passOnBadDrawable;
    return next != nullptr ? next(display, error, wire) : True;
}

}  // namespace
#endif

OutsideDestroyWatch::~OutsideDestroyWatch() {
    if (window_ == nullptr) {
        return;
    }
    gdk_window_remove_filter(window_, filter, this);
#ifdef GDK_WINDOWING_X11
    Display* display = GDK_DISPLAY_XDISPLAY(display_);
    XESetWireToError(display, BadWindow, passOnBadWindow);
    XESetWireToError(display, BadDrawable, passOnBadDrawable);
    watchedWindow = 0;
#endif
}

void OutsideDestroyWatch::watch(GdkWindow* window, void (*gone)(void* data), void* data) {
#ifdef GDK_WINDOWING_X11
    if (window_ != nullptr || window == nullptr || !GDK_IS_X11_WINDOW(window)) {
        return;
    }
    window_ = window;
    display_ = gdk_window_get_display(window);
    xid_ = GDK_WINDOW_XID(window);
    gone_ = gone;
    data_ = data;
    gdk_window_add_filter(window, filter, this);
    Display* display = GDK_DISPLAY_XDISPLAY(display_);
    watchedWindow = xid_;
    passOnBadWindow = XESetWireToError(display, BadWindow, dropWatchedWindowErrors);
    passOnBadDrawable = XESetWireToError(display, BadDrawable, dropWatchedWindowErrors);
#else
    (void)window;
    (void)gone;
    (void)data;
#endif
}

GdkFilterReturn OutsideDestroyWatch::filter(GdkXEvent* native, GdkEvent*, gpointer self) {
#ifdef GDK_WINDOWING_X11
    auto* watch = static_cast<OutsideDestroyWatch*>(self);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != DestroyNotify || event->xdestroywindow.window != watch->xid_ ||
        watch->gone_ == nullptr) {
        return GDK_FILTER_CONTINUE;
    }
    void (*gone)(void*) = watch->gone_;
    watch->gone_ = nullptr;
    gone(watch->data_);
    return GDK_FILTER_REMOVE;
#else
    (void)native;
    (void)self;
    return GDK_FILTER_CONTINUE;
#endif
}

void reportLostDisplay(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        XSetIOErrorHandler(lostDisplay);
    }
#else
    (void)display;
#endif
}

}  // namespace mole
