#include "shell/gtk/gtk_front_end.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "assets/embedded_assets.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace mole {

namespace {

// An image the program carries, decoded by gdk-pixbuf (its ICO loader reads cursors too and
// reports their hotspots). Null when it does not decode.
GdkPixbuf* pixbufFromAsset(const assets::Blob& blob) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, blob.data, blob.size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) {
            g_object_ref(pixbuf);
        }
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

int pixbufOption(GdkPixbuf* pixbuf, const char* key, int fallback) {
    const char* value = gdk_pixbuf_get_option(pixbuf, key);
    return value != nullptr ? std::atoi(value) : fallback;
}

// A cursor from .cur bytes with the hotspot the file gives; the hotspots passed here are the
// known ones, used only if the loader does not report any.
GdkCursor* cursorFromAsset(GdkDisplay* display, const assets::Blob& blob, int hotX, int hotY) {
    GdkPixbuf* pixbuf = pixbufFromAsset(blob);
    if (pixbuf == nullptr) {
        return gdk_cursor_new_from_name(display, "default");
    }
    GdkCursor* cursor = gdk_cursor_new_from_pixbuf(
        display, pixbuf, pixbufOption(pixbuf, "x_hot", hotX), pixbufOption(pixbuf, "y_hot", hotY));
    g_object_unref(pixbuf);
    return cursor;
}

// The window as the picture code sees it, during one paint cycle: copies land in the picture
// of the window, clipped to the area waiting to be repainted, and what changed is collected
// so that only that goes to the screen.
class WindowTarget final : public PaintTarget {
  public:
    WindowTarget(WindowPicture& picture, const cairo_region_t* waiting)
        : picture_(picture), waiting_(waiting), changed_(cairo_region_create()) {}
    ~WindowTarget() override { cairo_region_destroy(changed_); }
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    void copyFromView(const Surface& source, const Rect& r) override {
        if (source.empty() || r.width <= 0 || r.height <= 0) {
            return;
        }
        const cairo_rectangle_int_t box{r.x, r.y, r.width, r.height};
        cairo_region_t* copied = cairo_region_create_rectangle(&box);
        cairo_region_intersect(copied, waiting_);
        const int count = cairo_region_num_rectangles(copied);
        for (int i = 0; i < count; ++i) {
            cairo_rectangle_int_t part;
            cairo_region_get_rectangle(copied, i, &part);
            // What the picture showed already is on the screen already.
            const Rect put = picture_.put(source, Rect{part.x, part.y, part.width, part.height});
            if (put.width > 0 && put.height > 0) {
                const cairo_rectangle_int_t box{put.x, put.y, put.width, put.height};
                cairo_region_union_rectangle(changed_, &box);
            }
        }
        cairo_region_destroy(copied);
    }

    const cairo_region_t* changed() const { return changed_; }

  private:
    WindowPicture& picture_;
    const cairo_region_t* waiting_;
    cairo_region_t* changed_;
};

}  // namespace

GtkFrontEnd::GtkFrontEnd(ShellState& state, GdkDisplay* display, const MonitorArea& area)
    : state_(state),
      display_(display),
      area_(area),
      // Called on the sound's thread: GLib's loop takes it to this one.
      sound_([this] { g_idle_add(onSoundSettled, this); }),
      waiting_(cairo_region_create()) {
    raisedCursor_ = cursorFromAsset(display, assets::raisedHammerCursor(), 6, 16);
    struckCursor_ = cursorFromAsset(display, assets::struckHammerCursor(), 29, 3);
}

GtkFrontEnd::~GtkFrontEnd() {
    stopTick();
    if (paintCycle_ != 0) {
        g_source_remove(paintCycle_);
    }
    for (guint source : {soundCheck_, soundWarmUp_}) {
        if (source != 0) {
            g_source_remove(source);
        }
    }
    // Once the sound's thread is done, the only sources left with this front end are the ones
    // it added to settle the sound.
    sound_.wait();
    while (g_source_remove_by_user_data(this)) {
    }
    cairo_region_destroy(waiting_);
    if (raisedCursor_ != nullptr) {
        g_object_unref(raisedCursor_);
    }
    if (struckCursor_ != nullptr) {
        g_object_unref(struckCursor_);
    }
}

void GtkFrontEnd::createWindow() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, "");
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_widget_set_size_request(window_, area_.layout.width, area_.layout.height);
    // Window managers cover panels only for a fullscreen window, on the monitor the window
    // is on; without one, the position and size do the covering.
    if (area_.monitorIndex >= 0) {
        gtk_window_fullscreen_on_monitor(window, gdk_display_get_default_screen(display_),
                                         area_.monitorIndex);
    } else {
        gtk_window_move(window, area_.layout.x, area_.layout.y);
        gtk_window_fullscreen(window);
    }
    if (GdkPixbuf* icon = pixbufFromAsset(assets::iconGroup())) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }

    // The draw handler paints every pixel it is asked for, from the picture of the window.
    gtk_widget_set_app_paintable(window_, TRUE);
    gtk_widget_add_events(
        window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(onDrawSignal), this);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(onButtonPressSignal), this);
    g_signal_connect(window_, "button-release-event", G_CALLBACK(onCursorResetSignal), this);
    g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onCursorResetSignal), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteSignal), this);

    gtk_widget_realize(window_);
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    gdk_window_set_cursor(gdkWindow, raisedCursor_);
    destroyWatch_.watch(gdkWindow, onWindowGone, this);
    picture_ = std::make_unique<WindowPicture>(window_, area_.device, area_.scale());
}

void GtkFrontEnd::showWindow() {
    gtk_widget_show(window_);
    // The window first; then the sound device starts opening, while the intro waits for the
    // first tick.
    soundWarmUp_ = g_idle_add_full(G_PRIORITY_LOW, onSoundWarmUp, this, nullptr);
}

gboolean GtkFrontEnd::onSoundWarmUp(gpointer self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    frontEnd->soundWarmUp_ = 0;
    if (!hasEnded(frontEnd->state_)) {
        frontEnd->sound_.prepare();
    }
    return G_SOURCE_REMOVE;
}

gboolean GtkFrontEnd::onSoundSettled(gpointer self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    frontEnd->sound_.settle();
    frontEnd->watchSoundDevice();
    return G_SOURCE_REMOVE;
}

void GtkFrontEnd::requestClose() {
    // The shell ends the loop from its destroy path; once it has, the loop is on its way out.
    if (!hasEnded(state_)) {
        onDestroy(state_, *this);
    }
}

DialogAnswer GtkFrontEnd::ask(std::string_view text, std::string_view caption,
                              DialogButtons buttons, bool topmost) {
    const DialogAnswer closedAnswer =
        buttons == DialogButtons::YesNo ? DialogAnswer::No : DialogAnswer::Ok;
    if (hasEnded(state_) || window_ == nullptr) {
        return closedAnswer;
    }
    const std::string message(text);
    const std::string title(caption);
    GtkWidget* dialog = newMessageBox(message, title);
    // The texts speak of 「はい」 and 「いいえ」, so the buttons must carry exactly those words.
    if (buttons == DialogButtons::YesNo) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "はい", GTK_RESPONSE_YES);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "いいえ", GTK_RESPONSE_NO);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    placeOnGameMonitor(dialog);
    if (topmost) {
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    }

    openDialog_ = dialog;
    const int response = runDialog(dialog);
    openDialog_ = nullptr;
    noteUncovered(dialog);
    gtk_widget_destroy(dialog);

    switch (response) {
        case GTK_RESPONSE_YES:
            return buttons == DialogButtons::YesNo ? DialogAnswer::Yes : DialogAnswer::Ok;
        case GTK_RESPONSE_OK:
            return DialogAnswer::Ok;
        default:
            return closedAnswer;
    }
}

namespace {

struct DialogRun {
    GMainLoop* loop = nullptr;
    int response = GTK_RESPONSE_NONE;
};

void endDialogRun(DialogRun& run, int response) {
    if (g_main_loop_is_running(run.loop)) {
        run.response = response;
        g_main_loop_quit(run.loop);
    }
}

}  // namespace

// What gtk_dialog_run does, without making the dialog modal for the window manager: the
// grab sends the game window's clicks and keys to the dialog while it is open.
int GtkFrontEnd::runDialog(GtkWidget* dialog) {
    DialogRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    const gulong responded = g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
            endDialogRun(*static_cast<DialogRun*>(data), response);
        }),
        &run);
    const gulong unmapped =
        g_signal_connect(dialog, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             endDialogRun(*static_cast<DialogRun*>(data), GTK_RESPONSE_NONE);
                         }),
                         &run);
    // The box is closed with the window manager's close button: the same as its own.
    const gulong deleted = g_signal_connect(
        dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
            endDialogRun(*static_cast<DialogRun*>(data), GTK_RESPONSE_DELETE_EVENT);
            return TRUE;
        }),
        &run);
    g_object_ref(dialog);
    gtk_widget_show(dialog);
    gtk_grab_add(dialog);
    g_main_loop_run(run.loop);
    gtk_grab_remove(dialog);
    for (gulong handler : {responded, unmapped, deleted}) {
        g_signal_handler_disconnect(dialog, handler);
    }
    g_object_unref(dialog);
    g_main_loop_unref(run.loop);
    return run.response;
}

// Transient for the game window, so it stays above it, but not modal in the window manager's
// sense: GNOME attaches a modal dialog to its parent and dims the parent, which would darken
// the whole fake desktop. The game's own grab keeps the field from taking clicks instead.
GtkWidget* GtkFrontEnd::newMessageBox(const std::string& message, const std::string& title) {
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display_)) {
        // A Wayland client cannot place a window, and GNOME puts a dialog in the middle of
        // its parent only when it is modal. So here the box is part of the game window's own
        // surface (GTK shows a popup window with a parent as a subsurface of it): in the
        // middle, above the field, dimming nothing. It has no title bar, so the caption
        // heads the text.
        GtkWidget* dialog = GTK_WIDGET(
            g_object_new(GTK_TYPE_MESSAGE_DIALOG, "type", GTK_WINDOW_POPUP, "message-type",
                         GTK_MESSAGE_OTHER, "buttons", GTK_BUTTONS_NONE, "text", title.c_str(),
                         "secondary-text", message.c_str(), nullptr));
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window_));
        gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
        // The empty strip a message box keeps for the window manager's title bar.
        if (GtkWidget* titlebar = gtk_window_get_titlebar(GTK_WINDOW(dialog))) {
            gtk_widget_hide(titlebar);
        }
        GtkCssProvider* frame = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            frame, "messagedialog { border: 1px solid alpha(black, 0.35); }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(dialog),
                                       GTK_STYLE_PROVIDER(frame),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(frame);
        return dialog;
    }
#endif
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(window_), static_cast<GtkDialogFlags>(0),
                               GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    return dialog;
}

void GtkFrontEnd::placeOnGameMonitor(GtkWidget* dialog) {
    // GTK would keep a centred box inside the monitor GDK finds under the window, and GDK
    // knows only monitors with an output of their own: a box could land on another monitor.
    // On X11 the box is put in the middle of the game's monitor by hand; a Wayland
    // compositor places it over its parent by itself.
    if (gtk_window_get_window_type(GTK_WINDOW(dialog)) == GTK_WINDOW_POPUP) {
        // A subsurface's place is relative to the game window, in window pixels.
        GtkRequisition size{};
        gtk_widget_get_preferred_size(dialog, nullptr, &size);
        gtk_window_move(GTK_WINDOW(dialog),
                        (gtk_widget_get_allocated_width(window_) - size.width) / 2,
                        (gtk_widget_get_allocated_height(window_) - size.height) / 2);
        return;
    }
    if (area_.monitorIndex >= 0) {
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
        return;
    }
    GtkRequisition size{};
    gtk_widget_get_preferred_size(dialog, nullptr, &size);
    const LogicalArea& monitor = area_.layout;
    gtk_window_move(GTK_WINDOW(dialog), monitor.x + (monitor.width - size.width) / 2,
                    monitor.y + (monitor.height - size.height) / 2);
}

void GtkFrontEnd::noteUncovered(GtkWidget* dialog) {
    if (windowGone_) {
        return;
    }
    GdkWindow* dialogWindow = gtk_widget_get_window(dialog);
    GdkWindow* gameWindow = gtk_widget_get_window(window_);
    if (dialogWindow == nullptr || gameWindow == nullptr || !gdk_window_is_visible(dialogWindow)) {
        return;
    }
    std::optional<LogicalArea> where;
    if (gtk_window_get_window_type(GTK_WINDOW(dialog)) == GTK_WINDOW_POPUP) {
        // A part of the game window's own surface (Wayland), where placeOnGameMonitor put it.
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(dialog), &x, &y);
        where = LogicalArea{x, y, gtk_widget_get_allocated_width(dialog),
                            gtk_widget_get_allocated_height(dialog)};
    }
#ifdef GDK_WINDOWING_X11
    else if (GDK_IS_X11_DISPLAY(display_)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(dialogWindow, &frame);
        int originX = 0;
        int originY = 0;
        gdk_window_get_origin(gameWindow, &originX, &originY);
        where = LogicalArea{frame.x, frame.y, frame.width, frame.height}.relativeTo(
            LogicalPoint{originX, originY});
    }
#endif
    // Anywhere else the client does not learn where the box was (a Wayland toplevel's place
    // is the compositor's): the whole window is repainted once instead.
    markWaiting(uncoveredArea(where, area_.scale(), area_.device));
}

void GtkFrontEnd::markWaiting(const DeviceArea& r) {
    const cairo_rectangle_int_t window{0, 0, area_.device.width, area_.device.height};
    const cairo_rectangle_int_t box{r.x, r.y, r.width, r.height};
    cairo_region_t* area = cairo_region_create_rectangle(&box);
    cairo_region_intersect_rectangle(area, &window);
    cairo_region_union(waiting_, area);
    cairo_region_destroy(area);
    // Like a window system's paint message: it comes once nothing more urgent is queued, and
    // one paint serves everything that waits by then.
    if (paintCycle_ == 0 && !cairo_region_is_empty(waiting_)) {
        paintCycle_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, onPaintCycle, this, nullptr);
    }
}

gboolean GtkFrontEnd::onPaintCycle(gpointer self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    frontEnd->paintCycle_ = 0;
    if (frontEnd->picture_ == nullptr) {
        return G_SOURCE_REMOVE;
    }
    WindowTarget target(*frontEnd->picture_, frontEnd->waiting_);
    if (onPaint(frontEnd->state_, target)) {
        frontEnd->finishPaint(target.changed());
    }
    return G_SOURCE_REMOVE;
}

void GtkFrontEnd::finishPaint(const cairo_region_t* changed) {
    cairo_region_subtract(waiting_, waiting_);
    // During play the paint copies only the twenty cells; only they go to the screen.
    if (!windowGone_) {
        picture_->show(changed);
    }
}

void GtkFrontEnd::playSound(int soundId) {
    const assets::Blob wav = assets::byId(soundId);
    if (wav.data != nullptr) {
        sound_.play(wav.data, wav.size);
    }
    watchSoundDevice();
}

void GtkFrontEnd::watchSoundDevice() {
    // Seconds without a sound close the device (see SdlSound).
    if (soundCheck_ == 0 && sound_.hasDevice()) {
        soundCheck_ = g_timeout_add_seconds(kSoundIdleSeconds, onSoundCheck, this);
    }
}

gboolean GtkFrontEnd::onSoundCheck(gpointer self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    if (frontEnd->sound_.closeIfSilent()) {
        frontEnd->soundCheck_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void GtkFrontEnd::startTick() {
    stopTick();
    if (hasEnded(state_)) {
        return;
    }
    tickSource_ = g_timeout_add(kTickMs, onTickSource, this);
}

void GtkFrontEnd::stopTick() {
    if (tickSource_ != 0) {
        g_source_remove(tickSource_);
        tickSource_ = 0;
    }
}

void GtkFrontEnd::invalidateAll() {
    if (window_ != nullptr) {
        markWaiting(DeviceArea{DevicePoint{}, area_.device});
    }
}

// A paint cycle of its own, now: the area a closed message box left waiting gets the field,
// and then counts as repainted.
void GtkFrontEnd::presentField(const Surface& field) {
    if (picture_ == nullptr || cairo_region_is_empty(waiting_)) {
        return;
    }
    WindowTarget target(*picture_, waiting_);
    target.copyFromView(field, Rect{0, 0, field.width, field.height});
    finishPaint(target.changed());
}

void GtkFrontEnd::endEventLoop() {
    stopTick();
    if (openDialog_ != nullptr) {
        gtk_dialog_response(GTK_DIALOG(openDialog_), GTK_RESPONSE_DELETE_EVENT);
    }
    gtk_main_quit();
}

void GtkFrontEnd::showStruckCursor() {
    if (window_ != nullptr && struckCursor_ != nullptr && !windowGone_) {
        gdk_window_set_cursor(gtk_widget_get_window(window_), struckCursor_);
        struckShown_ = true;
    }
}

void GtkFrontEnd::restoreRaisedCursor() {
    if (struckShown_ && !windowGone_) {
        gdk_window_set_cursor(gtk_widget_get_window(window_), raisedCursor_);
        struckShown_ = false;
    }
}

// Relative to the game's window, which covers its monitor from the monitor's corner: the
// game's coordinates start at (0, 0) there, whatever lies left of or above that monitor.
ScreenPoint GtkFrontEnd::cursorPosition() {
    // Inside a press the pointer is where the press happened; asking the server again would
    // cost a round trip per click, which a burst of clicks waits on one after the other.
    if (pressPosition_ != nullptr) {
        return *pressPosition_;
    }
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display_));
    GdkWindow* gdkWindow = window_ != nullptr ? gtk_widget_get_window(window_) : nullptr;
    double x = 0;
    double y = 0;
    if (pointer != nullptr && gdkWindow != nullptr) {
        gdk_window_get_device_position_double(gdkWindow, pointer, &x, &y, nullptr);
    }
    return inGamePixels(x, y);
}

// A position in the game's window, in window pixels, in the game's coordinates: device
// pixels from the corner of the monitor the window covers.
ScreenPoint GtkFrontEnd::inGamePixels(double x, double y) const {
    const DevicePoint p = area_.scale().point(x, y);
    return ScreenPoint{p.x, p.y};
}

void GtkFrontEnd::draw(cairo_t* cr) {
    // Whatever the window system asks for comes from the picture of the window, so exposures
    // (a box closing, another window passing) never show anything the game did not paint.
    if (picture_ != nullptr) {
        picture_->paint(cr);
    }
}

gboolean GtkFrontEnd::onDrawSignal(GtkWidget*, cairo_t* cr, gpointer self) {
    static_cast<GtkFrontEnd*>(self)->draw(cr);
    return TRUE;
}

gboolean GtkFrontEnd::onButtonPressSignal(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    // A double click arrives as two presses plus a GDK_2BUTTON_PRESS; count the presses only.
    if (event->type != GDK_BUTTON_PRESS || hasEnded(frontEnd->state_)) {
        return TRUE;
    }
    if (event->button == GDK_BUTTON_PRIMARY) {
        const ScreenPoint at = frontEnd->inGamePixels(event->x, event->y);
        frontEnd->pressPosition_ = &at;
        onLeftButtonDown(frontEnd->state_, *frontEnd);
        frontEnd->pressPosition_ = nullptr;
    } else if (event->button == GDK_BUTTON_SECONDARY) {
        onRightButtonDown(frontEnd->state_, *frontEnd);
    }
    return TRUE;
}

gboolean GtkFrontEnd::onCursorResetSignal(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkFrontEnd*>(self)->restoreRaisedCursor();
    return FALSE;
}

gboolean GtkFrontEnd::onDeleteSignal(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkFrontEnd*>(self)->requestClose();
    return TRUE;  // the window goes with the process
}

void GtkFrontEnd::onWindowGone(void* self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    frontEnd->windowGone_ = true;
    frontEnd->requestClose();
}

gboolean GtkFrontEnd::onTickSource(gpointer self) {
    auto* frontEnd = static_cast<GtkFrontEnd*>(self);
    if (hasEnded(frontEnd->state_)) {
        frontEnd->tickSource_ = 0;
        return G_SOURCE_REMOVE;
    }
    // The intro stops the timer and play starts a new one; this source then has to go.
    const guint running = frontEnd->tickSource_;
    onTimer(frontEnd->state_, *frontEnd);
    return frontEnd->tickSource_ == running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace mole
