#include "shell/gtk/window_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <X11/Xproto.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "shell/gtk/x11_pixels.h"
#endif

#include "picture/raster.h"

namespace mole {

namespace {

#ifdef GDK_WINDOWING_X11
// Rows of 32-bit words in this machine's byte order; Xlib swaps them for a server of the other.
void describePixels(XImage& image, int32_t width, int32_t height, char* data, int depth,
                    const Visual& visual) {
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = data;
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bytes_per_line = width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = visual.red_mask;
    image.green_mask = visual.green_mask;
    image.blue_mask = visual.blue_mask;
    XInitImage(&image);
}

// Xlib has one error handler per process, GDK's. Another client may destroy the window (the
// program then ends) or even the pixmap while a copy to them is on its way; those errors are
// ours to ignore, without an error trap per copy (GDK keeps each trap until the server next
// answers, and during play it has nothing to answer). Everything else goes on to GDK.
XErrorHandler toolkitHandler = nullptr;
XID ownWindow = 0;
XID ownPixmap = 0;
int sharedMemoryOpcode = -1;

int ignoreLostDrawables(Display* display, XErrorEvent* error) {
    const bool ours = error->resourceid != 0 &&
                      (error->resourceid == ownWindow || error->resourceid == ownPixmap);
    const bool copy = error->request_code == X_PutImage || error->request_code == X_CopyArea ||
                      error->request_code == sharedMemoryOpcode;
    if (ours && copy) {
        return 0;
    }
    return toolkitHandler != nullptr ? toolkitHandler(display, error) : 0;
}
#endif

}  // namespace

#ifdef GDK_WINDOWING_X11
struct WindowPicture::ServerPixmap {
    static constexpr int32_t kCell = 64;
    // One tick sends at most twenty cells; the rest keep cells for comparison.
    static constexpr int32_t kSlots = 32;

    // A slot of the buffer holds the cell last sent from it, and where it went, for as long
    // as nothing else has been drawn over that place of the picture since. A cell that comes
    // again unchanged (a hole waiting for its mole, the ground of a hidden one) is then on the
    // screen already and is not sent again. The buffer is shared with the server where it
    // lets us (MIT-SHM), and our own memory elsewhere (a remote display): the saving matters
    // most where every byte crosses a network.
    struct Slot {
        Rect r;
        unsigned long sentBy = 0;  // the request that reads it
        uint64_t lastUse = 0;
    };

    Display* display = nullptr;
    GdkDisplay* gdkDisplay = nullptr;
    Visual* visual = nullptr;
    int depth = 24;
    // The server's pixels where they are not ours (deep colour, another channel order).
    std::optional<PixelFormat> format;
    Window window = 0;
    Pixmap pixmap = 0;
    GC gc = nullptr;
    XShmSegmentInfo segment{};
    XImage staging{};
    bool shared = false;
    Pixel* cells = nullptr;        // the slots, kCell wide: the shared segment or ownCells
    std::vector<Pixel> ownCells;   // where the server shares no memory
    std::vector<Pixel> converted;  // pixels in the server's format on their way to it
    std::array<Slot, kSlots> slots{};
    uint64_t uses = 0;

    static constexpr std::size_t kCellsBytes = std::size_t{kCell} * kCell * kSlots * sizeof(Pixel);

    // The slots: a buffer the server can read from directly, or our own where it refuses one
    // (a remote display).
    void makeCells() {
        shareBuffer();
        if (shared) {
            cells = reinterpret_cast<Pixel*>(segment.shmaddr);
        } else {
            ownCells.assign(kCellsBytes / sizeof(Pixel), 0);
            cells = ownCells.data();
        }
        describePixels(staging, kCell, kCell * kSlots, reinterpret_cast<char*>(cells), depth,
                       *visual);
        if (shared) {
            staging.obdata = reinterpret_cast<char*>(&segment);  // where Xlib finds the segment
        }
    }

    void shareBuffer() {
        int event = 0;
        int error = 0;
        if (!XShmQueryExtension(display) ||
            !XQueryExtension(display, "MIT-SHM", &sharedMemoryOpcode, &event, &error)) {
            return;
        }
        const std::size_t bytes = kCellsBytes;
        segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            return;
        }
        segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
            segment.readOnly = True;
            gdk_x11_display_error_trap_push(gdkDisplay);
            XShmAttach(display, &segment);
            XSync(display, False);
            shared = gdk_x11_display_error_trap_pop(gdkDisplay) == 0;
            if (!shared) {
                shmdt(segment.shmaddr);
            }
        }
        // Gone with the last detach, also should the program be killed.
        shmctl(segment.shmid, IPC_RMID, nullptr);
    }

    Pixel* slotRow(int32_t slot, int32_t y) const {
        return cells +
               (static_cast<std::size_t>(slot) * kCell + static_cast<std::size_t>(y)) * kCell;
    }

    // Row y of rectangle r as the server keeps it: the source's own, or converted (once per
    // put, by convertRows) where the server's pixels differ from ours.
    const Pixel* serverRow(const Surface& source, const Rect& r, int32_t y) const {
        return format ? converted.data() + static_cast<std::size_t>(y) * r.width
                      : source.row(r.y + y) + r.x;
    }

    void convertRows(const Surface& source, const Rect& r) {
        converted.resize(static_cast<std::size_t>(r.width) * r.height);
        for (int32_t y = 0; y < r.height; ++y) {
            const Pixel* in = source.row(r.y + y) + r.x;
            Pixel* out = converted.data() + static_cast<std::size_t>(y) * r.width;
            for (int32_t x = 0; x < r.width; ++x) {
                out[x] = format->fromColour(in[x]);
            }
        }
    }

    bool sameRow(int32_t slot, const Surface& source, const Rect& r, int32_t y) const {
        return std::memcmp(slotRow(slot, y), serverRow(source, r, y),
                           static_cast<std::size_t>(r.width) * sizeof(Pixel)) == 0;
    }

    // Slots whose place of the picture `r` draws over no longer tell what is there.
    void forgetUnder(const Rect& r, int32_t keep) {
        for (int32_t i = 0; i < kSlots; ++i) {
            const Rect& s = slots[static_cast<std::size_t>(i)].r;
            if (i != keep && s.x < r.x + r.width && r.x < s.x + s.width && s.y < r.y + r.height &&
                r.y < s.y + s.height) {
                slots[static_cast<std::size_t>(i)].r = Rect{};
            }
        }
    }

    Rect putCell(const Surface& source, const Rect& r) {
        if (format) {
            convertRows(source, r);
        }
        int32_t slot = -1;
        int32_t oldest = 0;
        for (int32_t i = 0; i < kSlots; ++i) {
            const Slot& s = slots[static_cast<std::size_t>(i)];
            if (s.r.x == r.x && s.r.y == r.y && s.r.width == r.width && s.r.height == r.height) {
                slot = i;
                break;
            }
            if (s.lastUse < slots[static_cast<std::size_t>(oldest)].lastUse) {
                oldest = i;
            }
        }
        // Only the rows that differ from what the picture shows there travel: a mole moving
        // one frame changes the rows it stands in, not the ground below.
        int32_t first = 0;
        int32_t end = r.height;
        if (slot >= 0) {
            while (first < end && sameRow(slot, source, r, first)) {
                ++first;
            }
            while (end > first && sameRow(slot, source, r, end - 1)) {
                --end;
            }
        } else {
            slot = oldest;
        }
        Slot& chosen = slots[static_cast<std::size_t>(slot)];
        chosen.lastUse = ++uses;
        if (first == end) {
            return Rect{};
        }
        // A shared slot is read by the server when it gets to the request; by now, a tick
        // later, it usually has, but only its answer to something proves it.
        if (shared && XLastKnownRequestProcessed(display) < chosen.sentBy) {
            XSync(display, False);
        }
        for (int32_t y = first; y < end; ++y) {
            std::memcpy(slotRow(slot, y), serverRow(source, r, y),
                        static_cast<std::size_t>(r.width) * sizeof(Pixel));
        }
        chosen.r = r;
        chosen.sentBy = NextRequest(display);
        if (shared) {
            XShmPutImage(display, pixmap, gc, &staging, 0, slot * kCell + first, r.x, r.y + first,
                         static_cast<unsigned>(r.width), static_cast<unsigned>(end - first), False);
        } else {
            XPutImage(display, pixmap, gc, &staging, 0, slot * kCell + first, r.x, r.y + first,
                      static_cast<unsigned>(r.width), static_cast<unsigned>(end - first));
        }
        forgetUnder(r, slot);
        return Rect{r.x, r.y + first, r.width, end - first};
    }

    Rect put(const Surface& source, const Rect& r) {
        if (r.width <= kCell && r.height <= kCell) {
            return putCell(source, r);
        }
        // Whole pictures, a few times a mission: straight over the connection, converted a
        // band of rows at a time where the server's pixels are not ours.
        XImage image{};
        if (!format) {
            describePixels(image, source.width, source.height,
                           reinterpret_cast<char*>(const_cast<Pixel*>(source.pixels.data())), depth,
                           *visual);
            XPutImage(display, pixmap, gc, &image, r.x, r.y, r.x, r.y,
                      static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
        } else {
            for (int32_t top = r.y; top < r.y + r.height; top += kCell) {
                const Rect band{r.x, top, r.width, std::min(kCell, r.y + r.height - top)};
                convertRows(source, band);
                describePixels(image, band.width, band.height,
                               reinterpret_cast<char*>(converted.data()), depth, *visual);
                XPutImage(display, pixmap, gc, &image, 0, 0, band.x, band.y,
                          static_cast<unsigned>(band.width), static_cast<unsigned>(band.height));
            }
        }
        forgetUnder(r, -1);
        return r;
    }

    void show(const cairo_region_t* area) {
        const int count = cairo_region_num_rectangles(area);
        for (int i = 0; i < count; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(area, i, &r);
            XCopyArea(display, pixmap, window, gc, r.x, r.y, static_cast<unsigned>(r.width),
                      static_cast<unsigned>(r.height), r.x, r.y);
        }
        XFlush(display);
    }

    ~ServerPixmap() {
        if (shared) {
            XShmDetach(display, &segment);
            XSync(display, False);
            shmdt(segment.shmaddr);
        }
        XFreeGC(display, gc);
        XFreePixmap(display, pixmap);
        ownWindow = 0;
        ownPixmap = 0;
    }
};
#else
struct WindowPicture::ServerPixmap {};
#endif

WindowPicture::WindowPicture(GtkWidget* widget, DeviceSize size, const OutputScale& scale)
    : widget_(widget), size_(size), scale_(scale) {
    GdkWindow* window = gtk_widget_get_window(widget);
    const int32_t width = size.width;
    const int32_t height = size.height;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_WINDOW(window)) {
        Display* display = GDK_WINDOW_XDISPLAY(window);
        GdkVisual* visual = gdk_window_get_visual(window);
        Visual* xVisual = gdk_x11_visual_get_xvisual(visual);
        const int depth = gdk_visual_get_depth(visual);
        if (width > 0 && height > 0 && scale.isIdentity() &&
            takesWordPixels(display, xVisual, depth)) {
            server_ = std::make_unique<ServerPixmap>();
            ServerPixmap& s = *server_;
            s.display = display;
            s.gdkDisplay = gdk_window_get_display(window);
            s.visual = xVisual;
            s.depth = depth;
            if (!takesOurPixels(display, xVisual, depth)) {
                s.format.emplace(xVisual->red_mask, xVisual->green_mask, xVisual->blue_mask);
            }
            s.window = GDK_WINDOW_XID(window);
            s.pixmap = XCreatePixmap(display, s.window, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), static_cast<unsigned>(depth));
            XGCValues values{};
            values.foreground = 0;  // black
            values.graphics_exposures = False;
            s.gc = XCreateGC(display, s.pixmap, GCForeground | GCGraphicsExposures, &values);
            XFillRectangle(display, s.pixmap, s.gc, 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height));
            s.makeCells();
            surface_ = cairo_xlib_surface_create(display, s.pixmap, xVisual, width, height);
            ownWindow = s.window;
            ownPixmap = s.pixmap;
            XErrorHandler previous = XSetErrorHandler(ignoreLostDrawables);
            if (previous != ignoreLostDrawables) {
                toolkitHandler = previous;
            }
            return;
        }
    }
#endif
    // A fresh image is black.
    surface_ =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
    const LogicalSize logical = scale.inverse().size(size);
    const bool wholeScale = !logical.empty() && size.width % logical.width == 0 &&
                            size.width / logical.width * logical.height == size.height;
    if (!wholeScale) {
        devicePixels_ = DevicePixelSurface::create(window, size, logical);
    }
}

WindowPicture::~WindowPicture() {
    cairo_surface_destroy(surface_);
}

Rect WindowPicture::put(const Surface& source, const Rect& r) {
    const Rect inside = intersection(intersection(r, Rect{0, 0, source.width, source.height}),
                                     Rect{0, 0, size_.width, size_.height});
    if (inside.width <= 0 || inside.height <= 0) {
        return inside;
    }
#ifdef GDK_WINDOWING_X11
    if (server_ != nullptr) {
        return server_->put(source, inside);
    }
#endif
    // Both are 0x00RRGGBB rows: the image's are cairo's RGB24.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int32_t y = inside.y; y < inside.y + inside.height; ++y) {
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride +
                        static_cast<std::ptrdiff_t>(inside.x) * 4,
                    source.row(y) + inside.x, static_cast<std::size_t>(inside.width) * 4);
    }
    cairo_surface_mark_dirty_rectangle(surface_, inside.x, inside.y, inside.width, inside.height);
    return inside;
}

void WindowPicture::paint(cairo_t* cr) const {
    cairo_save(cr);
    if (devicePixels_ != nullptr) {
        // Covered by the picture's own surface.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
    }
    // From device pixels to the window's logical ones; GDK's context goes on to its buffer,
    // and where the two scales match (a whole-number output scale) that is one to one.
    if (!scale_.isIdentity()) {
        cairo_scale(cr, 1.0 / scale_.x(), 1.0 / scale_.y());
    }
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
}

void WindowPicture::show(const cairo_region_t* area) {
#ifdef GDK_WINDOWING_X11
    if (server_ != nullptr) {
        server_->show(area);
        return;
    }
#endif
    if (devicePixels_ != nullptr) {
        devicePixels_->show(surface_, area);
        return;
    }
    if (scale_.isIdentity()) {
        gtk_widget_queue_draw_region(widget_, area);
        return;
    }
    const PixelRatio<DevicePixels, LogicalPixels> toWindow = scale_.inverse();
    cairo_region_t* inWindowPixels = cairo_region_create();
    for (int i = 0; i < cairo_region_num_rectangles(area); ++i) {
        cairo_rectangle_int_t r{};
        cairo_region_get_rectangle(area, i, &r);
        // A bilinear filter reaches one pixel past the changed ones.
        const LogicalArea a =
            toWindow.areaOut(DeviceArea{r.x - 1, r.y - 1, r.width + 2, r.height + 2});
        const cairo_rectangle_int_t scaled{a.x, a.y, a.width, a.height};
        cairo_region_union_rectangle(inWindowPixels, &scaled);
    }
    gtk_widget_queue_draw_region(widget_, inWindowPixels);
    cairo_region_destroy(inWindowPixels);
}

}  // namespace mole
