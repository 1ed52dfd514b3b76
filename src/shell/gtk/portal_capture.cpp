#include "shell/gtk/portal_capture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "shell/gtk/screen_capture.h"

namespace mole {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// One screenshot request, from connecting to the bus to the portal's answer. Everything
// runs on a private main context, so no window event is handled while the game waits.
struct PortalRequest {
    GMainContext* context = nullptr;
    GCancellable* cancellable = nullptr;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    std::string handle;  // the object path the answer comes from
    int pending = 0;     // asynchronous calls not yet back
    bool done = false;
    bool timedOut = false;
    std::string uri;
    std::string whyNot;

    void fail(const std::string& reason) {
        if (!done) {
            done = true;
            whyNot = reason;
        }
    }
};

// The session bus's address. The session environment is settled at start-up, so this
// never launches a bus: without one the address is set to name none ("disabled:").
std::string sessionBusAddress() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    std::string found = address != nullptr ? address : "";
    g_free(address);
    return g_str_has_prefix(found.c_str(), "disabled:") ? std::string() : found;
}

// The portal names its request object after our bus name and the token we choose, so the
// answer can be listened for before the call is made (it may come before the reply).
std::string requestPath(GDBusConnection* bus, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') {
        sender.erase(0, 1);
    }
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void onResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
    auto* request = static_cast<PortalRequest*>(data);
    if (request->done || request->handle != path ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    const gchar* uri = nullptr;
    if (response == 0 && g_variant_lookup(results, "uri", "&s", &uri) && uri != nullptr) {
        request->uri = uri;
        request->done = true;
    } else if (response == 0) {
        request->fail("the desktop's screenshot portal answered without a picture");
    } else if (response == 1) {
        request->fail("the desktop refused the screenshot");
    } else {
        request->fail("the desktop's screenshot portal failed");
    }
    g_variant_unref(results);
}

void listenFor(PortalRequest& request, const std::string& handle) {
    if (request.subscription != 0) {
        g_dbus_connection_signal_unsubscribe(request.bus, request.subscription);
    }
    request.handle = handle;
    request.subscription = g_dbus_connection_signal_subscribe(
        request.bus, nullptr, kRequestInterface, "Response", handle.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &request, nullptr);
}

void onCalled(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<PortalRequest*>(data);
    --request->pending;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            // the wait is over already
        } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                   g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                   g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                   g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
                   g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
            request->fail("the desktop has no screenshot portal");
        } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                   g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            request->timedOut = true;
        } else {
            gchar* remote = g_dbus_error_get_remote_error(error);
            g_dbus_error_strip_remote_error(error);
            request->fail(std::string("the desktop's screenshot portal failed (") +
                          (remote != nullptr ? remote : error->message) + ")");
            g_free(remote);
        }
        g_clear_error(&error);
        return;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the token scheme name the request object themselves.
    if (!request->done && handle != nullptr && request->handle != handle) {
        listenFor(*request, handle);
    }
    g_variant_unref(reply);
}

void askForScreenshot(PortalRequest& request) {
    // Unique per process, as the portal asks of a token.
    const std::string token = "mole" + std::to_string(static_cast<unsigned>(getpid()));
    listenFor(request, requestPath(request.bus, token));
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
    ++request.pending;
    g_dbus_connection_call(
        request.bus, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
        g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        kPortalTimeoutMs, request.cancellable, onCalled, &request);
}

void onConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<PortalRequest*>(data);
    --request->pending;
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (bus == nullptr) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            request->fail("the session bus cannot be reached");
        }
        g_clear_error(&error);
        return;
    }
    request->bus = bus;
    if (!request->done) {
        askForScreenshot(*request);
    }
}

gboolean onDeadline(gpointer data) {
    static_cast<PortalRequest*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// The rectangle of the portal's picture that shows `area`. A picture of the monitor's own
// size is that monitor; a larger one shows the whole desktop, scaled alike on both axes.
bool cutOut(GdkPixbuf* picture, GdkDisplay* display, const MonitorArea& area, Surface& out) {
    const int32_t pw = gdk_pixbuf_get_width(picture);
    const int32_t ph = gdk_pixbuf_get_height(picture);
    int64_t x = 0;
    int64_t y = 0;
    const MonitorArea desktop = desktopArea(display);
    if ((pw != area.width || ph != area.height) && desktop.width > 0 && desktop.height > 0) {
        x = static_cast<int64_t>(area.x - desktop.x) * pw / desktop.width;
        y = static_cast<int64_t>(area.y - desktop.y) * ph / desktop.height;
    }
    x = std::clamp<int64_t>(x, 0, pw);
    y = std::clamp<int64_t>(y, 0, ph);
    // What the picture lacks stays black, as for any snapshot smaller than the screen.
    const int32_t w = static_cast<int32_t>(std::min<int64_t>(area.width, pw - x));
    const int32_t h = static_cast<int32_t>(std::min<int64_t>(area.height, ph - y));
    return surfaceFromPixbuf(picture, static_cast<int32_t>(x), static_cast<int32_t>(y), w, h, out);
}

bool readAndRemove(const std::string& uri, GdkDisplay* display, const MonitorArea& area,
                   Surface& out, std::string& whyNot) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) {
        whyNot = "the desktop's screenshot is not a local file";
        return false;
    }
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path, nullptr);
    // The desktop wrote it for us alone; the game leaves nothing behind.
    g_unlink(path);
    g_free(path);
    const bool read = picture != nullptr && cutOut(picture, display, area, out);
    if (picture != nullptr) {
        g_object_unref(picture);
    }
    if (!read) {
        whyNot = "the desktop's screenshot cannot be read";
    }
    return read;
}

}  // namespace

bool capturePortal(GdkDisplay* display, const MonitorArea& area, Surface& out,
                   std::string& whyNot) {
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        whyNot = "there is no session bus to ask the desktop for a screenshot";
        return false;
    }
    PortalRequest request;
    request.context = g_main_context_new();
    request.cancellable = g_cancellable_new();
    g_main_context_push_thread_default(request.context);

    GSource* deadline = g_timeout_source_new(kPortalTimeoutMs);
    g_source_set_callback(deadline, onDeadline, &request, nullptr);
    g_source_attach(deadline, request.context);

    ++request.pending;
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, request.cancellable, onConnected, &request);
    while (!request.done && !request.timedOut) {
        g_main_context_iteration(request.context, TRUE);
    }
    if (!request.done) {
        request.fail("the desktop's screenshot portal did not answer within 2 s");
        // Takes down a permission question the desktop may still be showing.
        if (request.bus != nullptr && !request.handle.empty()) {
            g_dbus_connection_call(request.bus, kPortalName, request.handle.c_str(),
                                   kRequestInterface, "Close", nullptr, nullptr,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        }
    }
    g_source_destroy(deadline);
    g_source_unref(deadline);
    // Calls still under way end now; their callbacks must run before `request` goes.
    g_cancellable_cancel(request.cancellable);
    while (request.pending > 0) {
        g_main_context_iteration(request.context, TRUE);
    }
    if (request.bus != nullptr) {
        if (request.subscription != 0) {
            g_dbus_connection_signal_unsubscribe(request.bus, request.subscription);
        }
        g_dbus_connection_flush_sync(request.bus, nullptr, nullptr);
        g_dbus_connection_close_sync(request.bus, nullptr, nullptr);
        g_object_unref(request.bus);
    }
    g_main_context_pop_thread_default(request.context);
    g_object_unref(request.cancellable);
    g_main_context_unref(request.context);

    if (request.uri.empty()) {
        whyNot = request.whyNot;
        return false;
    }
    return readAndRemove(request.uri, display, area, out, whyNot);
}

}  // namespace mole
