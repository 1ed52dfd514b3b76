#include "shell/gtk/portal_capture.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/desktop_picture.h"
#include "shell/gtk/screen_capture.h"
#include "shell/gtk/session_bus.h"

namespace mole {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
// A screenshot of the largest desktops is a few hundred megabytes at most, even unpacked.
constexpr off_t kLargestPicture = off_t{1} << 30;

bool isMissingService(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

// The file's bytes, where it is a regular file of a picture's size; empty otherwise.
std::vector<guchar> readPictureFile(const std::string& path) {
    std::vector<guchar> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= kLargestPicture) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
    }
    close(fd);
    return bytes;
}

}  // namespace

std::string localFileFromUri(const std::string& uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    std::string local;
    if (path != nullptr && host == nullptr && g_path_is_absolute(path)) {
        local = path;
    }
    g_free(host);
    g_free(path);
    return local;
}

// From connecting to the bus to the portal's answer. While the game waits, everything runs
// on a private main context, so no window event is handled; afterwards the answer is
// listened for on the main loop.
struct PortalScreenshot::Request {
    GMainContext* context = nullptr;
    GCancellable* cancellable = nullptr;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    std::string owner;   // the unique name that owns the portal's name: the only one trusted
    std::string handle;  // the request object the answer comes from
    int pending = 0;     // asynchronous calls not yet back
    bool startTried = false;
    bool asked = false;
    bool answered = false;  // the request is no longer open
    bool waiting = true;    // capture() still waits for the outcome
    bool done = false;      // the outcome is known
    bool timedOut = false;
    std::string file;  // the picture the desktop wrote for the game
    std::string whyNot;

    void fail(const std::string& reason) {
        if (waiting && !done) {
            done = true;
            whyNot = reason;
        }
    }
};

namespace {

using Request = PortalScreenshot::Request;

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

void onResponse(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                const gchar*, GVariant* parameters, gpointer data) {
    auto* request = static_cast<Request*>(data);
    // Anyone on the bus may send a signal; only the portal's own answer counts.
    if (request->answered || sender == nullptr || request->owner != sender ||
        request->handle != path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        return;
    }
    request->answered = true;
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    const gchar* uri = nullptr;
    if (response == 0 && g_variant_lookup(results, "uri", "&s", &uri) && uri != nullptr) {
        const std::string file = localFileFromUri(uri);
        if (file.empty()) {
            request->fail("the desktop's screenshot is not a local file");
        } else if (request->waiting && !request->done) {
            request->file = file;
            request->done = true;
        } else {
            // Too late for the game, but written for it all the same.
            g_unlink(file.c_str());
        }
    } else if (response == 0) {
        request->fail("the desktop's screenshot portal answered without a picture");
    } else if (response == 1) {
        request->fail("you declined the desktop's screenshot");
    } else {
        // GNOME answers a refusal the user stored earlier this way, too.
        request->fail("the desktop refused the screenshot or failed to take it");
    }
    g_variant_unref(results);
}

// Subscribes in the thread's current default main context, which is where the answer is
// then handled.
void listenFor(Request& request, const std::string& handle) {
    const guint previous = request.subscription;
    request.handle = handle;
    request.subscription = g_dbus_connection_signal_subscribe(
        request.bus, request.owner.c_str(), kRequestInterface, "Response", handle.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onResponse, &request, nullptr);
    if (previous != 0) {
        g_dbus_connection_signal_unsubscribe(request.bus, previous);
    }
}

// Why a call did not reach the portal, recorded for the user.
void noteCallError(Request& request, const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        // the wait is over already
    } else if (isMissingService(error)) {
        request.fail("the desktop has no screenshot portal");
    } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
               g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        request.timedOut = true;
    } else {
        GError* copy = g_error_copy(error);
        gchar* remote = g_dbus_error_get_remote_error(copy);
        g_dbus_error_strip_remote_error(copy);
        request.fail(std::string("the desktop's screenshot portal failed (") +
                     (remote != nullptr ? remote : copy->message) + ")");
        g_free(remote);
        g_error_free(copy);
    }
}

// The end of an asynchronous call: its reply, or null where it did not reach the portal.
GVariant* finishCall(Request& request, GObject* source, GAsyncResult* result) {
    --request.pending;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        noteCallError(request, error);
        g_clear_error(&error);
    }
    return reply;
}

void call(Request& request, const char* name, const char* path, const char* interface,
          const char* method, GVariant* parameters, const GVariantType* replyType,
          GAsyncReadyCallback done) {
    ++request.pending;
    g_dbus_connection_call(request.bus, name, path, interface, method, parameters, replyType,
                           G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, request.cancellable, done,
                           &request);
}

void onCalled(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    GVariant* reply = finishCall(*request, source, result);
    if (reply == nullptr) {
        return;
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the token scheme name the request object themselves.
    if (!request->answered && handle != nullptr && request->handle != handle) {
        listenFor(*request, handle);
    }
    g_variant_unref(reply);
}

void askForScreenshot(Request& request) {
    // Unique per process, as the portal asks of a token.
    const std::string token = "mole" + std::to_string(static_cast<unsigned>(getpid()));
    listenFor(request, requestPath(request.bus, token));
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(FALSE));
    request.asked = true;
    call(request, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
         g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), onCalled);
}

void askForOwner(Request& request);

// The bus has started the portal; it owns its name now.
void onStarted(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    GVariant* reply = finishCall(*request, source, result);
    if (reply == nullptr) {
        return;
    }
    g_variant_unref(reply);
    if (!request->done) {
        askForOwner(*request);
    }
}

// Whoever owns the portal's name is the one whose answer the game takes. Where nobody does
// yet, the bus starts the portal, as it would for the call itself.
void onOwner(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    --request->pending;
    if (reply == nullptr && !request->startTried && !request->done && !request->timedOut &&
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
        g_clear_error(&error);
        request->startTried = true;
        call(*request, kBusName, kBusPath, kBusName, "StartServiceByName",
             g_variant_new("(su)", kPortalName, 0u), G_VARIANT_TYPE("(u)"), onStarted);
        return;
    }
    if (reply == nullptr) {
        noteCallError(*request, error);
        g_clear_error(&error);
        return;
    }
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    request->owner = owner != nullptr ? owner : "";
    g_variant_unref(reply);
    if (!request->done && !request->owner.empty()) {
        askForScreenshot(*request);
    }
}

void askForOwner(Request& request) {
    call(request, kBusName, kBusPath, kBusName, "GetNameOwner", g_variant_new("(s)", kPortalName),
         G_VARIANT_TYPE("(s)"), onOwner);
}

void onConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    --request->pending;
    GError* error = nullptr;
    request->bus = g_dbus_connection_new_for_address_finish(result, &error);
    if (request->bus == nullptr) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            request->fail("the session bus cannot be reached");
        }
        g_clear_error(&error);
        return;
    }
    if (!request->done) {
        askForOwner(*request);
    }
}

void hangUp(Request& request) {
    if (request.subscription != 0) {
        g_dbus_connection_signal_unsubscribe(request.bus, request.subscription);
        request.subscription = 0;
    }
    g_dbus_connection_flush_sync(request.bus, nullptr, nullptr);
    g_dbus_connection_close_sync(request.bus, nullptr, nullptr);
    g_clear_object(&request.bus);
}

gboolean onDeadline(gpointer data) {
    static_cast<Request*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

// Reads the picture the portal wrote, then removes the file whether or not it decoded.
bool readAndRemove(const std::string& file, GdkDisplay* display, const MonitorArea& area,
                   Surface& out) {
    const std::vector<guchar> bytes = readPictureFile(file);
    g_unlink(file.c_str());
    // The picture shows either the game's monitor or the whole desktop.
    Surface picture;
    return surfaceFromImage(bytes.data(), bytes.size(), picture) &&
           cutMonitorOut(picture, desktopLayout(display), area.layout, area.device, out);
}

}  // namespace

PortalScreenshot::PortalScreenshot() = default;

PortalScreenshot::~PortalScreenshot() {
    if (request_ == nullptr || request_->bus == nullptr) {
        return;
    }
    // Takes down a question the desktop may still be asking; nothing is left to answer.
    Request& request = *request_;
    if (request.asked && !request.answered) {
        GVariant* reply = g_dbus_connection_call_sync(
            request.bus, request.owner.c_str(), request.handle.c_str(), kRequestInterface, "Close",
            nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    hangUp(request);
}

bool PortalScreenshot::capture(GdkDisplay* display, const MonitorArea& area, Surface& out,
                               std::string& whyNot) {
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        whyNot = "there is no session bus to ask the desktop for a screenshot";
        return false;
    }
    if (request_ != nullptr) {
        whyNot = "the desktop was asked for a screenshot already";
        return false;
    }
    request_ = std::make_unique<Request>();
    Request& request = *request_;
    GSource* deadline = nullptr;
    ++request.pending;
    beginBusExchange(request.context, request.cancellable, deadline, address, kPortalTimeoutMs,
                     onDeadline, onConnected, &request);
    while (!request.done && !request.timedOut) {
        g_main_context_iteration(request.context, TRUE);
    }
    if (!request.done) {
        request.fail("the desktop's screenshot portal did not answer within " +
                     std::to_string(kPortalTimeoutMs / 1000) + " s");
    }
    g_source_destroy(deadline);
    g_source_unref(deadline);
    // Calls still under way end now; their callbacks must run before the context goes.
    g_cancellable_cancel(request.cancellable);
    while (request.pending > 0) {
        g_main_context_iteration(request.context, TRUE);
    }
    g_main_context_pop_thread_default(request.context);
    request.waiting = false;
    if (request.bus != nullptr) {
        if (request.asked && !request.answered) {
            // The answer may still come while the game plays: listen for it on the main loop.
            listenFor(request, request.handle);
        } else {
            hangUp(request);
        }
    }
    // What the private context still holds (an answer that came just now among it).
    while (g_main_context_iteration(request.context, FALSE)) {
    }
    g_object_unref(request.cancellable);
    request.cancellable = nullptr;
    g_main_context_unref(request.context);
    request.context = nullptr;

    if (request.file.empty()) {
        whyNot = request.whyNot;
        return false;
    }
    if (!readAndRemove(request.file, display, area, out)) {
        whyNot = "the desktop's screenshot cannot be read";
        return false;
    }
    return true;
}

}  // namespace mole
