// A stand-in for a desktop's Screenshot portal, on whatever session bus
// DBUS_SESSION_BUS_ADDRESS names:
//
//     fake_portal answer PICTURE FOLDER [MS]  hands out a fresh copy of the picture in FOLDER,
//                                             MS milliseconds after the call (0)
//     fake_portal refuse [CODE]               answers every request with CODE: 1, the user
//                                             cancelled (the default), or 2, other
//     fake_portal silent                      takes requests and never answers them
//     fake_portal forge DEST PATH URI         not a portal: another peer on the bus, sending
//                                             DEST an answer on PATH that names URI
//
// Prints "ready" once it owns the portal's name, then one line per call it receives (the
// method, the caller, the request's path and the options), so a test can see what the game
// asked for.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

constexpr const char* kRequestIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)";

// The settings parsed from the command line plus the count of copies served; one instance lives in
// main for the whole run and reaches every Screenshot call as its user data.
struct Portal {
    std::string mode;
    std::string picture;
    std::string folder;
    guint delayMs = 0;
    // Response code used by refuse mode; answer mode ignores it and sends 0 or 2 itself.
    guint32 code = 1;
    // Numbers the copies, so the first answer writes Screenshot-1.png and the second
    // Screenshot-2.png, and earlier copies are not overwritten.
    int served = 0;
    GDBusNodeInfo* requestInfo = nullptr;
};

// Builds the Request path from the caller's unique name and its token: for sender ":1.42" and
// token "abc" the leading colon is dropped and dots become underscores, giving
// .../request/1_42/abc.
std::string requestPath(const char* sender, const char* token) {
    std::string name = sender[0] == ':' ? sender + 1 : sender;
    for (char& c : name) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string("/org/freedesktop/portal/desktop/request/") + name + "/" + token;
}

// Handles calls on a registered Request object, whose only declared method is Close: logs the
// method and path so the test can see them, then replies with no values.
void onRequestCall(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                   const gchar* method, GVariant*, GDBusMethodInvocation* invocation, gpointer) {
    std::printf("%s %s\n", method, path);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kRequestVTable = {onRequestCall, nullptr, nullptr, {}};

// A copy the game may remove, named as a desktop would name a screenshot.
std::string writeCopy(Portal& portal) {
    gchar* bytes = nullptr;
    gsize size = 0;
    // An unreadable picture gives an empty string, which sendAnswer turns into response 2.
    if (!g_file_get_contents(portal.picture.c_str(), &bytes, &size, nullptr)) {
        return {};
    }
    // The counter moves only after a successful read, so a failed read does not use up a number.
    ++portal.served;
    gchar* name = g_strdup_printf("Screenshot-%d.png", portal.served);
    // Canonicalizing against the current directory makes a relative FOLDER absolute, which
    // g_filename_to_uri needs.
    gchar* folder = g_canonicalize_filename(portal.folder.c_str(), nullptr);
    gchar* path = g_canonicalize_filename(name, folder);
    g_free(folder);
    g_free(name);
    const bool written = g_file_set_contents(path, bytes, static_cast<gssize>(size), nullptr);
    // An empty result also covers a failed write or a failed conversion to a URI.
    gchar* uri = written ? g_filename_to_uri(path, nullptr, nullptr) : nullptr;
    std::string result = uri != nullptr ? uri : "";
    g_free(uri);
    g_free(path);
    g_free(bytes);
    return result;
}

// What a Response needs after the Screenshot call has returned: the connection, the caller as
// destination, the Request path and the shared settings; allocated on the heap and freed by
// sendAnswer.
struct Answer {
    GDBusConnection* bus;
    std::string sender;
    std::string handle;
    Portal* portal;
};

// Runs either directly or as a timeout callback; returning G_SOURCE_REMOVE keeps the timer from
// firing again, and the Answer is deleted on both paths.
gboolean sendAnswer(gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    Portal& portal = *answer->portal;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // Refuse mode sends its configured code with empty results; answer mode overrides it with 0
    // and a uri, or with 2 when no copy could be written.
    guint32 response = portal.code;
    if (portal.mode == "answer") {
        const std::string uri = writeCopy(portal);
        if (!uri.empty()) {
            g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri.c_str()));
            response = 0;
        } else {
            response = 2;
        }
    }
    // The signal goes to the caller's unique name alone; passing &results to g_variant_new ends
    // the builder, so it needs no separate clear.
    g_dbus_connection_emit_signal(answer->bus, answer->sender.c_str(), answer->handle.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", response, &results), nullptr);
    std::printf("answered %u\n", response);
    std::fflush(stdout);
    delete answer;
    return G_SOURCE_REMOVE;
}

void onScreenshotCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* portal = static_cast<Portal*>(data);
    GVariant* options = g_variant_get_child_value(parameters, 1);
    // Without a handle_token option the token falls back to "t", so all such requests from one
    // caller share one path.
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string handle = requestPath(sender, token);
    gchar* shown = g_variant_print(options, FALSE);
    std::printf("%s %s %s %s\n", method, sender, handle.c_str(), shown);
    std::fflush(stdout);
    g_free(shown);
    // The Request object is registered before the reply, so a Close on the returned handle can
    // reach onRequestCall.
    g_dbus_connection_register_object(bus, handle.c_str(), portal->requestInfo->interfaces[0],
                                      &kRequestVTable, nullptr, nullptr, nullptr);
    g_variant_unref(options);
    // The handle is returned before any Response is emitted, even with a delay of 0, because
    // sendAnswer is called only after this reply.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    // Silent mode replies with the handle but never emits a Response.
    if (portal->mode == "silent") {
        return;
    }
    auto* answer = new Answer{bus, sender, handle, portal};
    if (portal->delayMs == 0) {
        sendAnswer(answer);
    } else {
        g_timeout_add(portal->delayMs, sendAnswer, answer);
    }
}

// Reports version 2 for the one declared property, whatever is asked.
GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GError**, gpointer) {
    return g_variant_new_uint32(2);
}

const GDBusInterfaceVTable kScreenshotVTable = {onScreenshotCall, onGetProperty, nullptr, {}};

// "ready" appears on stdout only once the portal name is owned, so a test can wait for it before
// starting the game.
void onNameAcquired(GDBusConnection*, const gchar*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

// With DO_NOT_QUEUE, not getting the name ends the process with status 1 instead of waiting in
// line.
void onNameLost(GDBusConnection*, const gchar*, gpointer) {
    std::fprintf(stderr, "fake_portal: cannot own the portal's name\n");
    std::exit(1);
}

// An answer from a peer that is not the portal, as anyone on the bus can send one.
int forge(const char* destination, const char* path, const char* uri) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return 1;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // The results carry only a uri with response 0, the shape of a successful answer, but they
    // come from this process's own connection rather than from the portal name's owner.
    g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
    const bool sent =
        g_dbus_connection_emit_signal(bus, destination, path, "org.freedesktop.portal.Request",
                                      "Response", g_variant_new("(ua{sv})", 0u, &results), nullptr);
    // Flushing before the connection is dropped makes sure the signal has left the process before
    // it exits.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return sent ? 0 : 1;
}

}  // namespace

// Mode and argument count are checked together; forge returns before any bus setup, and any other
// combination that matches no mode prints usage and exits with 2.
int main(int argc, char** argv) {
    Portal portal;
    if (argc >= 2) {
        portal.mode = argv[1];
    }
    if (portal.mode == "forge" && argc == 5) {
        return forge(argv[2], argv[3], argv[4]);
    }
    const bool answer = portal.mode == "answer" && (argc == 4 || argc == 5);
    const bool refuse = portal.mode == "refuse" && (argc == 2 || argc == 3);
    if (!answer && !refuse && !(portal.mode == "silent" && argc == 2)) {
        std::fprintf(stderr,
                     "usage: fake_portal answer PICTURE FOLDER [MS] | refuse [CODE] | silent | "
                     "forge DEST PATH URI\n");
        return 2;
    }
    if (answer) {
        portal.picture = argv[2];
        portal.folder = argv[3];
        // atoi gives 0 for a non-numeric MS, which means an immediate answer.
        portal.delayMs = argc == 5 ? static_cast<guint>(std::atoi(argv[4])) : 0;
    }
    if (refuse && argc == 3) {
        // A non-numeric CODE likewise becomes 0.
        portal.code = static_cast<guint32>(std::atoi(argv[2]));
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "fake_portal: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    portal.requestInfo = g_dbus_node_info_new_for_xml(kRequestIntrospection, nullptr);
    g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                      &kScreenshotVTable, &portal, nullptr, nullptr);
    // The name is requested only after the object is registered, so a caller that sees the name
    // already finds the Screenshot interface in place.
    g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                                 G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, onNameAcquired, onNameLost,
                                 nullptr, nullptr);
    // Nothing in this file quits the loop; the process ends through onNameLost or from outside.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
