#include "shell/gtk/kwin_capture.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "shell/gtk/session_bus.h"

namespace mole {

namespace {

constexpr const char* kKWinName = "org.kde.KWin";
constexpr const char* kScreenShotPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kScreenShotInterface = "org.kde.KWin.ScreenShot2";

// Qt's numbers (QImage::Format) for the pictures KWin hands over.
constexpr uint32_t kQtRgb32 = 4;
constexpr uint32_t kQtArgb32 = 5;
constexpr uint32_t kQtArgb32Premultiplied = 6;
constexpr uint32_t kQtRgbx8888 = 16;
constexpr uint32_t kQtRgba8888 = 17;
constexpr uint32_t kQtRgba8888Premultiplied = 18;

// Far above an 8K screen; a bigger answer is not a screen.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

// One request, from connecting to the bus to the last byte of the picture, all on a private
// main context so that no window event is handled while the game waits.
struct KWinRequest {
    GMainContext* context = nullptr;
    GCancellable* cancellable = nullptr;
    GDBusConnection* bus = nullptr;
    MonitorArea area;
    int pending = 0;  // asynchronous calls not yet back
    int pipe = -1;    // our end, the one KWin's pixels come out of
    GSource* pixels = nullptr;
    bool failed = false;
    bool timedOut = false;
    bool answered = false;
    bool ended = false;  // KWin closed its end
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    uint32_t format = 0;
    std::vector<unsigned char> bytes;

    std::size_t expected() const { return static_cast<std::size_t>(stride) * height; }
    bool finished() const {
        return failed || timedOut || (answered && (ended || bytes.size() >= expected()));
    }
};

bool readsFormat(uint32_t format) {
    switch (format) {
        case kQtRgb32:
        case kQtArgb32:
        case kQtArgb32Premultiplied:
        case kQtRgbx8888:
        case kQtRgba8888:
        case kQtRgba8888Premultiplied:
            return true;
        default:
            return false;
    }
}

gboolean onPixels(gint fd, GIOCondition, gpointer data) {
    auto* request = static_cast<KWinRequest*>(data);
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            if (request->bytes.size() + static_cast<std::size_t>(n) > kMaxBytes) {
                request->failed = true;
                return G_SOURCE_REMOVE;
            }
            request->bytes.insert(request->bytes.end(), chunk, chunk + n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return G_SOURCE_CONTINUE;
        } else {
            request->ended = true;
            return G_SOURCE_REMOVE;
        }
    }
}

uint32_t lookupNumber(GVariant* results, const char* key) {
    guint32 value = 0;
    return g_variant_lookup(results, key, "u", &value) ? value : 0;
}

void onCaptured(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<KWinRequest*>(data);
    --request->pending;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      nullptr, result, nullptr);
    // Not KDE, an older KWin, or a program KWin does not let read the screen.
    if (reply == nullptr) {
        request->failed = true;
        return;
    }
    GVariant* results = nullptr;
    g_variant_get(reply, "(@a{sv})", &results);
    const gchar* type = nullptr;
    request->width = lookupNumber(results, "width");
    request->height = lookupNumber(results, "height");
    request->stride = lookupNumber(results, "stride");
    request->format = lookupNumber(results, "format");
    const bool raw = !g_variant_lookup(results, "type", "&s", &type) || g_strcmp0(type, "raw") == 0;
    if (!raw || !readsFormat(request->format) || request->width == 0 || request->height == 0 ||
        request->stride / 4 < request->width || request->expected() > kMaxBytes) {
        request->failed = true;
    } else {
        request->answered = true;
        request->bytes.reserve(request->expected());
    }
    g_variant_unref(results);
    g_variant_unref(reply);
}

void askForPicture(KWinRequest& request) {
    int ends[2] = {-1, -1};
    if (!g_unix_open_pipe(ends, FD_CLOEXEC, nullptr)) {
        request.failed = true;
        return;
    }
    request.pipe = ends[0];
    g_unix_set_fd_nonblocking(request.pipe, TRUE, nullptr);
    GUnixFDList* handed = g_unix_fd_list_new();
    const gint index = g_unix_fd_list_append(handed, ends[1], nullptr);
    // The list holds its own copy of KWin's end; ours goes now, so that only KWin writes.
    close(ends[1]);
    if (index < 0) {
        g_object_unref(handed);
        request.failed = true;
        return;
    }
    request.pixels = g_unix_fd_source_new(request.pipe,
                                          static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(request.pixels, G_SOURCE_FUNC(onPixels), &request, nullptr);
    g_source_attach(request.pixels, request.context);

    // KWin speaks in the layout's logical pixels; native resolution gives back the device
    // pixels the game covers.
    const LogicalArea& a = request.area.layout;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    ++request.pending;
    g_dbus_connection_call_with_unix_fd_list(
        request.bus, kKWinName, kScreenShotPath, kScreenShotInterface, "CaptureArea",
        g_variant_new("(iiuua{sv}h)", a.x, a.y, static_cast<guint32>(a.width),
                      static_cast<guint32>(a.height), &options, index),
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kKWinTimeoutMs, handed,
        request.cancellable, onCaptured, &request);
    g_object_unref(handed);
}

void onConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<KWinRequest*>(data);
    --request->pending;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
    if (bus == nullptr) {
        request->failed = true;
        return;
    }
    request->bus = bus;
    if (!request->finished()) {
        askForPicture(*request);
    }
}

gboolean onDeadline(gpointer data) {
    static_cast<KWinRequest*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// Runs until KWin has answered and handed over the pixels, or it cannot; then releases
// everything the request took.
void run(KWinRequest& request, const std::string& address) {
    GSource* deadline = nullptr;
    ++request.pending;
    beginBusExchange(request.context, request.cancellable, deadline, address, kKWinTimeoutMs,
                     onDeadline, onConnected, &request);
    while (!request.finished()) {
        g_main_context_iteration(request.context, TRUE);
    }

    g_source_destroy(deadline);
    g_source_unref(deadline);
    // Calls still under way end now; their callbacks must run before `request` goes.
    g_cancellable_cancel(request.cancellable);
    while (request.pending > 0) {
        g_main_context_iteration(request.context, TRUE);
    }
    if (request.pixels != nullptr) {
        g_source_destroy(request.pixels);
        g_source_unref(request.pixels);
    }
    // KWin's writer, if it is not done, sees the pipe closed.
    if (request.pipe >= 0) {
        close(request.pipe);
    }
    if (request.bus != nullptr) {
        g_dbus_connection_close_sync(request.bus, nullptr, nullptr);
        g_object_unref(request.bus);
    }
    g_main_context_pop_thread_default(request.context);
    g_object_unref(request.cancellable);
    g_main_context_unref(request.context);
}

}  // namespace

bool surfaceFromKWinPixels(const unsigned char* bytes, std::size_t size, uint32_t pictureWidth,
                           uint32_t pictureHeight, uint32_t stride, uint32_t format, int32_t width,
                           int32_t height, Surface& out) {
    if (!readsFormat(format) || width <= 0 || height <= 0 || stride / 4 < pictureWidth ||
        size / std::max<uint32_t>(stride, 1) < pictureHeight) {
        return false;
    }
    const bool bytesInOrder = format >= kQtRgbx8888;  // R, G, B, A in memory
    const int32_t w = static_cast<int32_t>(std::min<uint32_t>(pictureWidth, width));
    const int32_t h = static_cast<int32_t>(std::min<uint32_t>(pictureHeight, height));
    Surface shot(width, height);
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* in = bytes + static_cast<std::size_t>(y) * stride;
        Pixel* row = shot.row(y);
        for (int32_t x = 0; x < w; ++x, in += 4) {
            if (bytesInOrder) {
                row[x] = rgb(in[0], in[1], in[2]);
            } else {
                // 0xAARRGGBB in the machine's own byte order; the screen is opaque.
                uint32_t pixel = 0;
                std::memcpy(&pixel, in, sizeof pixel);
                row[x] = pixel & kColourBits;
            }
        }
    }
    out = std::move(shot);
    return true;
}

bool captureKWin(GdkDisplay*, const MonitorArea& area, Surface& out) {
    if (area.device.empty() || area.layout.empty()) {
        return false;
    }
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        return false;
    }
    KWinRequest request;
    request.area = area;
    run(request, address);
    if (request.failed || !request.answered || request.bytes.size() < request.expected()) {
        return false;
    }
    return surfaceFromKWinPixels(request.bytes.data(), request.bytes.size(), request.width,
                                 request.height, request.stride, request.format, area.device.width,
                                 area.device.height, out);
}

}  // namespace mole
