#include "shell/gtk/screen_capture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "shell/gtk/x11_pixels.h"
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "picture/sprite_sheet.h"
#include "shell/gtk/kwin_capture.h"
#include "shell/gtk/portal_capture.h"
#include "shell/host.h"  // defaultDesktopPicture

namespace mole {

namespace {

#ifdef GDK_WINDOWING_X11
// The rows of a 32-bit ZPixmap image into `out`, which has the image's size; the byte above
// the colour is padding the server need not clear.
void copyImage(const XImage& image, Surface& out) {
    for (int32_t y = 0; y < out.height; ++y) {
        const auto* in = reinterpret_cast<const Pixel*>(
            image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line);
        Pixel* row = out.row(y);
        for (int32_t x = 0; x < out.width; ++x) {
            row[x] = in[x] & kColourBits;
        }
    }
}

// Through memory shared with the server, which writes the pixels straight into it: one copy
// of the screen instead of four (toolkit image, pixbuf, our conversion, and the shared pool
// the toolkit would keep for the rest of the run). False where the server offers no shared
// memory (a remote display) or refuses it.
bool readShared(GdkDisplay* gdkDisplay, Display* display, Window root, Visual* visual,
                const DeviceArea& area, Surface& out) {
    if (!XShmQueryExtension(display)) {
        return false;
    }
    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &segment,
                        static_cast<unsigned>(out.width), static_cast<unsigned>(out.height));
    if (image == nullptr) {
        return false;
    }
    bool read = false;
    const std::size_t bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid >= 0) {
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
            segment.readOnly = False;
            gdk_x11_display_error_trap_push(gdkDisplay);
            const bool attached = XShmAttach(display, &segment) != 0;
            XSync(display, False);
            const bool refused = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
            if (attached && !refused) {
                gdk_x11_display_error_trap_push(gdkDisplay);
                read = XShmGetImage(display, root, image, area.x, area.y, AllPlanes) != 0;
                read = gdk_x11_display_error_trap_pop(gdkDisplay) == 0 && read;
                if (read) {
                    copyImage(*image, out);
                }
                XShmDetach(display, &segment);
                XSync(display, False);
            }
            shmdt(segment.shmaddr);
        }
        shmctl(segment.shmid, IPC_RMID, nullptr);
    }
    image->data = nullptr;
    XDestroyImage(image);
    return read;
}

// The root window straight into a surface where the server's pixels are already ours
// (24-bit TrueColor, 0x00RRGGBB in 32 bits); false otherwise, and the caller converts.
bool readRootDirect(GdkDisplay* gdkDisplay, const DeviceArea& area, Surface& out) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    if (!takesOurPixels(display, visual, DefaultDepth(display, screen))) {
        return false;
    }
    const Window root = RootWindow(display, screen);
    Surface shot(area.width, area.height);
    if (!readShared(gdkDisplay, display, root, visual, area, shot)) {
        gdk_x11_display_error_trap_push(gdkDisplay);
        XImage* image = XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
        if (image == nullptr || failed || image->bits_per_pixel != 32 ||
            image->width != area.width || image->height != area.height) {
            if (image != nullptr) {
                XDestroyImage(image);
            }
            return false;
        }
        copyImage(*image, shot);
        XDestroyImage(image);
    }
    out = std::move(shot);
    return true;
}

// Any other visual, pixel by pixel through the image's colour masks, each channel rounded to
// the nearest 8-bit level (a 30-bit screen's colours that came from 8 bits come back as they
// were). (GDK's own reading of
// the root keeps the size the root had in window pixels at start-up: on a desktop scaled by
// GDK_SCALE=2 it gave a quarter of the screen.)
bool readRootConverted(GdkDisplay* gdkDisplay, const DeviceArea& area, Surface& out) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    gdk_x11_display_error_trap_push(gdkDisplay);
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                              static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                              AllPlanes, ZPixmap);
    const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
    if (image == nullptr || failed || image->width != area.width || image->height != area.height) {
        if (image != nullptr) {
            XDestroyImage(image);
        }
        return false;
    }
    const PixelFormat format(image->red_mask, image->green_mask, image->blue_mask);
    Surface shot(area.width, area.height);
    for (int32_t y = 0; y < area.height; ++y) {
        Pixel* row = shot.row(y);
        for (int32_t x = 0; x < area.width; ++x) {
            row[x] = format.toColour(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    out = std::move(shot);
    return true;
}
#endif

}  // namespace

namespace {

// A whole 8-bit RGB(A) picture as 0x00RRGGBB; false for any other kind.
bool surfaceFromPixbuf(const GdkPixbuf* pixbuf, Surface& out) {
    if (pixbuf == nullptr || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
        return false;
    }
    const int32_t width = gdk_pixbuf_get_width(pixbuf);
    const int32_t height = gdk_pixbuf_get_height(pixbuf);
    Surface shot(width, height);
    const guchar* bytes = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int32_t row = 0; row < height; ++row) {
        const guchar* in = bytes + static_cast<std::ptrdiff_t>(row) * stride;
        Pixel* pixels = shot.row(row);
        for (int32_t col = 0; col < width; ++col, in += channels) {
            pixels[col] = rgb(in[0], in[1], in[2]);
        }
    }
    out = std::move(shot);
    return true;
}

// gdk-pixbuf's XPM and XBM loaders copy data given in pieces to a temporary file; the program
// leaves no file behind, and no screenshot comes in those formats.
bool isTextBitmap(const unsigned char* bytes, std::size_t size) {
    const auto startsWith = [&](const char* text) {
        const std::size_t length = std::strlen(text);
        return size >= length && std::memcmp(bytes, text, length) == 0;
    };
    return startsWith("/* XPM */") || startsWith("#define");
}

bool decodeWithPixbuf(const unsigned char* bytes, std::size_t size, Surface& out) {
    if (isTextBitmap(bytes, size)) {
        return false;
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool written = gdk_pixbuf_loader_write(loader, bytes, size, nullptr) != FALSE;
    // Closed whatever happened: an open loader complains when freed.
    const bool complete = gdk_pixbuf_loader_close(loader, nullptr) != FALSE && written;
    GdkPixbuf* pixbuf = complete ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    const bool read = surfaceFromPixbuf(pixbuf, out);
    g_object_unref(loader);
    return read;
}

}  // namespace

bool surfaceFromImage(const unsigned char* bytes, std::size_t size, Surface& out) {
    if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    // gdk-pixbuf cuts 16-bit channels to 8 by dropping the low byte, often a level too
    // dark; the picture decoder rounds them. It reads every valid PNG, and gdk-pixbuf takes
    // a PNG cut short for a whole one, so a PNG goes no further.
    static constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = size >= sizeof kPngSignature &&
                     std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0;
    return decodePicture(bytes, size, out) || (!png && decodeWithPixbuf(bytes, size, out));
}

bool captureRootWindow(GdkDisplay* display, const DeviceArea& area, Surface& out) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(display) || area.width <= 0 || area.height <= 0) {
        return false;
    }
    return readRootDirect(display, area, out) || readRootConverted(display, area, out);
#else
    (void)display;
    (void)area;
    (void)out;
    return false;
#endif
}

Surface snapshotScreen(GdkDisplay* display, const MonitorArea& area, PortalScreenshot& portal) {
    Surface snapshot;
    std::string whyNot = "the screen cannot be captured here";
#ifdef GDK_WINDOWING_WAYLAND
    // KWin's own picture leaves the pointer out, which its portal's does not.
    if (GDK_IS_WAYLAND_DISPLAY(display) && captureKWin(display, area, snapshot)) {
        return snapshot;
    }
    if (GDK_IS_WAYLAND_DISPLAY(display) && portal.capture(display, area, snapshot, whyNot)) {
        return snapshot;
    }
#else
    (void)portal;
#endif
    if (captureRootWindow(display, rootArea(area), snapshot)) {
        return snapshot;
    }
    std::fprintf(stderr, "mole: %s; showing a default desktop.\n", whyNot.c_str());
    return defaultDesktopPicture(area.device.width, area.device.height);
}

}  // namespace mole
