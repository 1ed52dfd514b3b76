// What the game's window shows, kept by the window system, and the way it reaches the screen.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "picture/surface.h"
#include "shell/gtk/device_pixel_surface.h"
#include "shell/gtk/pixel_spaces.h"

namespace mole {

// On X11 the picture is a server pixmap: rectangles of the shell's pictures go into it with
// plain Xlib (their 0x00RRGGBB rows are already a 24-bit TrueColor image; a deep-colour or
// reordered visual gets them converted, rounded to its nearest level) and from it to the
// window with XCopyArea, outside GTK's paint cycle. That cycle would build and clear an
// offscreen buffer spanning all twenty cells on every tick, which cost the X server more
// than the whole game does; and cairo's uploads keep a shared-memory pool as large as the
// largest picture ever sent. Cells travel through a small buffer shared with the server
// (MIT-SHM), so that a tick's twenty cells and their copies to the window are one short
// write to the server instead of twenty large ones, each waking it; without it, over the
// connection, but only the rows that changed. Elsewhere, or with a visual of other than 32
// bits a pixel, the picture is a cairo image in device pixels and reaches the screen through
// GTK's paint cycle, scaled there to the window: on a Wayland output scaled by 1.5, GDK's
// buffer is twice the window's logical size and the compositor shrinks it by three quarters,
// so the picture is drawn into it enlarged by 4/3 and comes out at its own size, filtered
// twice. Where the compositor offers a viewport, it goes to a surface of its own at device
// pixels instead (DevicePixelSurface) and reaches the screen one to one.
class WindowPicture {
  public:
    // Black, of the monitor's size in device pixels, for the realized `widget` covering the
    // monitor at the given scale.
    WindowPicture(GtkWidget* widget, DeviceSize size, const OutputScale& scale);
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    // Rectangle r of source into the picture, at the same place, clipped to both. Returns the
    // part of the picture that changed: empty when it showed exactly that already.
    Rect put(const Surface& source, const Rect& r);
    // The picture's parts in `area` (device pixels) to the screen; on X11 now, elsewhere at
    // the next frame.
    void show(const cairo_region_t* area);
    // The picture onto the window, for GTK's paint cycle and the window system's own requests
    // to repaint (exposures); `cr` is in the window's logical pixels.
    void paint(cairo_t* cr) const;

  private:
    struct ServerPixmap;  // the X11 path, absent where the picture is a plain cairo surface

    GtkWidget* widget_;
    DeviceSize size_;
    OutputScale scale_;
    cairo_surface_t* surface_ = nullptr;
    std::unique_ptr<ServerPixmap> server_;
    // On a fractionally scaled Wayland output: the picture pixel for pixel, over the window.
    std::unique_ptr<DevicePixelSurface> devicePixels_;
};

}  // namespace mole
