// Pixel for pixel on a Wayland output of a fractional scale. GTK 3 draws at the next whole
// scale and the compositor shrinks that, blurring the picture. Instead the picture goes to a
// surface of the game's own above the window's: buffers of the monitor's size in device
// pixels, laid over the window's logical size by a viewport, so the compositor scales them
// by exactly 1.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/pixel_spaces.h"

namespace mole {

class DevicePixelSurface {
  public:
    // Over the realized `window`, which covers a monitor of `device` pixels and `logical`
    // ones. Null where the display is not Wayland, the compositor lacks wp_viewporter, or
    // the buffers cannot be had.
    static std::unique_ptr<DevicePixelSurface> create(GdkWindow* window, DeviceSize device,
                                                      LogicalSize logical);
    ~DevicePixelSurface();
    DevicePixelSurface(const DevicePixelSurface&) = delete;
    DevicePixelSurface& operator=(const DevicePixelSurface&) = delete;

    // The parts `changed` of `picture` (an RGB24 image of the device size) to the screen.
    void show(cairo_surface_t* picture, const cairo_region_t* changed);

    struct Wayland;

  private:
    DevicePixelSurface() = default;
    static gboolean onRetry(gpointer self);

    std::unique_ptr<Wayland> wayland_;
    cairo_surface_t* waitingPicture_ = nullptr;
    guint retry_ = 0;
};

}  // namespace mole
