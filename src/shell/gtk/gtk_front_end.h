// The Linux desktop front end: one GTK 3 window covering the screen, GTK message boxes,
// the GLib main loop and a 50 ms GLib timeout as the tick, SDL2 for the two sounds.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>

#include "picture/surface.h"
#include "shell/gtk/monitor.h"
#include "shell/gtk/sdl_sound.h"
#include "shell/gtk/window_picture.h"
#include "shell/gtk/x11_watch.h"
#include "shell/host.h"

namespace mole {

class GtkFrontEnd final : public FrontEnd {
  public:
    GtkFrontEnd(ShellState& state, GdkDisplay* display, const MonitorArea& area);
    ~GtkFrontEnd() override;
    GtkFrontEnd(const GtkFrontEnd&) = delete;
    GtkFrontEnd& operator=(const GtkFrontEnd&) = delete;

    // The window, realized but not shown, fullscreen on the monitor given at construction.
    void createWindow();
    void showWindow();
    // A close request or a termination signal: the shell's destroy path, then the loop ends,
    // also when a message box is open.
    void requestClose();

    DialogAnswer ask(std::string_view text, std::string_view caption, DialogButtons buttons,
                     bool topmost) override;
    void playSound(int soundId) override;
    void startTick() override;
    void stopTick() override;
    void invalidateAll() override;
    void presentField(const Surface& field) override;
    void endEventLoop() override;
    void showStruckCursor() override;
    ScreenPoint cursorPosition() override;

  private:
    static gboolean onDrawSignal(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean onButtonPressSignal(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean onCursorResetSignal(GtkWidget*, GdkEvent* event, gpointer self);
    static gboolean onDeleteSignal(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onTickSource(gpointer self);
    static void onWindowGone(void* self);
    static gboolean onSoundCheck(gpointer self);
    static gboolean onSoundWarmUp(gpointer self);
    // The sound device opened or closed (on the sound's thread); this runs on the loop's.
    static gboolean onSoundSettled(gpointer self);
    void watchSoundDevice();
    static constexpr guint kSoundIdleSeconds = 2;

    void draw(cairo_t* cr);
    void restoreRaisedCursor();
    ScreenPoint inGamePixels(double x, double y) const;
    // Adds r to the area waiting to be repainted and makes sure a paint cycle comes.
    void markWaiting(const DeviceArea& r);
    static gboolean onPaintCycle(gpointer self);
    // The waiting area counts as repainted; what the paint changed goes to the screen.
    void finishPaint(const cairo_region_t* changed);
    GtkWidget* newMessageBox(const std::string& message, const std::string& title);
    // Shows the box and waits for its answer (GtkResponseType).
    int runDialog(GtkWidget* dialog);
    // A message box in the middle of the game's monitor.
    void placeOnGameMonitor(GtkWidget* dialog);
    // The part of the window a closed message box uncovered, which now waits for a repaint.
    void noteUncovered(GtkWidget* dialog);

    ShellState& state_;
    GdkDisplay* display_;
    // The monitor the game covers; its size in device pixels is the screen size. Its scale
    // turns GTK's logical pixels into the game's device pixels.
    MonitorArea area_;
    GtkWidget* window_ = nullptr;
    GtkWidget* openDialog_ = nullptr;
    guint tickSource_ = 0;
    GdkCursor* raisedCursor_ = nullptr;
    GdkCursor* struckCursor_ = nullptr;
    bool struckShown_ = false;
    // Where the press being handled happened, in screen coordinates.
    const ScreenPoint* pressPosition_ = nullptr;
    SdlSound sound_;
    guint soundCheck_ = 0;
    guint soundWarmUp_ = 0;
    // What the window shows, kept by the window system, and the area of it waiting to be
    // repainted: the same pair as the modelled window of the headless runs.
    std::unique_ptr<WindowPicture> picture_;
    cairo_region_t* waiting_ = nullptr;
    guint paintCycle_ = 0;
    // Another client destroyed the window: nothing may be asked of it any more.
    OutsideDestroyWatch destroyWatch_;
    bool windowGone_ = false;
};

}  // namespace mole
