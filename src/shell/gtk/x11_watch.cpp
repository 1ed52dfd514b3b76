#include "shell/gtk/x11_watch.h"

#include <unistd.h>

#include <cstdio>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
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

}  // namespace
#endif

OutsideDestroyWatch::~OutsideDestroyWatch() {
    if (window_ != nullptr) {
        gdk_window_remove_filter(window_, filter, this);
    }
}

void OutsideDestroyWatch::watch(GdkWindow* window, void (*gone)(void* data), void* data) {
#ifdef GDK_WINDOWING_X11
    if (window_ != nullptr || window == nullptr || !GDK_IS_X11_WINDOW(window)) {
        return;
    }
    window_ = window;
    xid_ = GDK_WINDOW_XID(window);
    gone_ = gone;
    data_ = data;
    gdk_window_add_filter(window, filter, this);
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
