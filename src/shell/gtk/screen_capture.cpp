#include "shell/gtk/screen_capture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkx.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <cstddef>
#include <cstring>
#include <utility>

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
                Surface& out) {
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
                read = XShmGetImage(display, root, image, 0, 0, AllPlanes) != 0;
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
bool readRootDirect(GdkDisplay* gdkDisplay, const ScreenSize& size, Surface& out) {
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    if (DefaultDepth(display, screen) != 24 || visual->c_class != TrueColor ||
        visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        return false;
    }
    const Window root = RootWindow(display, screen);
    Surface shot(size.width, size.height);
    if (!readShared(gdkDisplay, display, root, visual, shot)) {
        gdk_x11_display_error_trap_push(gdkDisplay);
        XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(size.width),
                                  static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
        const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
        if (image == nullptr || failed || image->bits_per_pixel != 32 ||
            image->width != size.width || image->height != size.height) {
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
#endif

}  // namespace

void useDevicePixels(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        gdk_x11_display_set_window_scale(display, 1);
    }
#else
    (void)display;
#endif
}

ScreenSize readScreenSize(GdkDisplay* display) {
    ScreenSize size;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        // The window scale is forced to 1 at start-up, so these are device pixels.
        GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
        size.width = gdk_window_get_width(root);
        size.height = gdk_window_get_height(root);
        return size;
    }
#endif
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        size.width = area.width;
        size.height = area.height;
    }
    return size;
}

bool captureRootWindow(GdkDisplay* display, const ScreenSize& size, Surface& out) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(display) || size.width <= 0 || size.height <= 0) {
        return false;
    }
    if (readRootDirect(display, size, out)) {
        return true;
    }
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    gdk_x11_display_error_trap_push(display);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, size.width, size.height);
    const bool xFailed = gdk_x11_display_error_trap_pop(display) != 0;
    if (pixbuf == nullptr || xFailed || gdk_pixbuf_get_width(pixbuf) != size.width ||
        gdk_pixbuf_get_height(pixbuf) != size.height ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) < 3) {
        if (pixbuf != nullptr) {
            g_object_unref(pixbuf);
        }
        return false;
    }
    Surface shot(size.width, size.height);
    const guchar* bytes = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int32_t y = 0; y < shot.height; ++y) {
        const guchar* in = bytes + static_cast<std::ptrdiff_t>(y) * stride;
        Pixel* row = shot.row(y);
        for (int32_t x = 0; x < shot.width; ++x, in += channels) {
            row[x] = rgb(in[0], in[1], in[2]);
        }
    }
    g_object_unref(pixbuf);
    out = std::move(shot);
    return true;
#else
    (void)display;
    (void)size;
    (void)out;
    return false;
#endif
}

}  // namespace mole
