// The GNOME test's hands and eyes on a GNOME Shell session's bus (DBUS_SESSION_BUS_ADDRESS).
// Reads one command a line from stdin and answers each with one line, "ok ..." or "error ...":
//
//     shot PATH          the whole screen into PATH (PNG), without the pointer and without a flash
//     key KEYSYM         presses and releases a key (X keysym, decimal or 0x hex)
//     move DX DY         moves the pointer by DX, DY device pixels
//     button CODE        presses and releases a pointer button (evdev code: 272 left, 273 right)
//     peer PID           the unique bus name of the connection process PID made
//     forge DEST PATH URI  sends DEST a portal Response from PATH saying "here is URI"
//
// The shell takes screenshots only for a few well-known names; this helper owns one of them,
// the one of GNOME's own screenshot tool. Input goes through mutter's remote desktop service,
// as a remote desktop server's would, through one session that lasts as long as this process.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";

struct Driver {
    GDBusConnection* bus = nullptr;
    std::string session;  // the remote desktop session's object path
};

// Calls a method and gives its reply, or nullptr with the error in `why`.
GVariant* call(Driver& driver, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* replyType, std::string& why) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(driver.bus, name, path, interface, method, parameters,
                                    replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
    if (reply == nullptr) {
        why = error->message;
        g_error_free(error);
    }
    return reply;
}

bool notify(Driver& driver, const char* method, GVariant* parameters, std::string& why) {
    GVariant* reply = call(driver, kRemoteDesktop, driver.session.c_str(), kSession, method,
                           parameters, nullptr, why);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
    return reply != nullptr;
}

bool startSession(Driver& driver, std::string& why) {
    GVariant* reply = call(driver, kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop",
                           kRemoteDesktop, "CreateSession", nullptr, "(o)", why);
    if (reply == nullptr) {
        return false;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    driver.session = path;
    g_variant_unref(reply);
    return notify(driver, "Start", nullptr, why);
}

std::string shot(Driver& driver, const std::string& path) {
    std::string why;
    GVariant* reply = call(driver, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                           "org.gnome.Shell.Screenshot", "Screenshot",
                           g_variant_new("(bbs)", FALSE, FALSE, path.c_str()), "(bs)", why);
    if (reply == nullptr) {
        return "error " + why;
    }
    gboolean done = FALSE;
    g_variant_get(reply, "(b&s)", &done, nullptr);
    g_variant_unref(reply);
    return done ? "ok" : "error the shell took no screenshot";
}

std::string peer(Driver& driver, guint32 pid) {
    std::string why;
    GVariant* names = call(driver, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListNames", nullptr, "(as)", why);
    if (names == nullptr) {
        return "error " + why;
    }
    GVariantIter* iter = nullptr;
    const gchar* name = nullptr;
    std::string found;
    g_variant_get(names, "(as)", &iter);
    while (found.empty() && g_variant_iter_next(iter, "&s", &name)) {
        if (name[0] != ':') {
            continue;
        }
        GVariant* owner =
            call(driver, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)", why);
        if (owner != nullptr) {
            guint32 ownerPid = 0;
            g_variant_get(owner, "(u)", &ownerPid);
            if (ownerPid == pid) {
                found = name;
            }
            g_variant_unref(owner);
        }
    }
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return found.empty() ? "error no connection of that process" : "ok " + found;
}

std::string forge(Driver& driver, const char* destination, const char* path, const char* uri) {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
    GError* error = nullptr;
    if (!g_variant_is_object_path(path)) {
        g_variant_builder_clear(&results);
        return "error not an object path";
    }
    if (!g_dbus_connection_emit_signal(driver.bus, destination, path,
                                       "org.freedesktop.portal.Request", "Response",
                                       g_variant_new("(ua{sv})", 0u, &results), &error) ||
        !g_dbus_connection_flush_sync(driver.bus, nullptr, &error)) {
        std::string why = error->message;
        g_error_free(error);
        return "error " + why;
    }
    return "ok";
}

std::string run(Driver& driver, char* line) {
    char* words[4] = {};
    int count = 0;
    for (char* word = std::strtok(line, " \n"); word != nullptr && count < 4;
         word = std::strtok(nullptr, " \n")) {
        words[count++] = word;
    }
    if (count == 0) {
        return "error empty command";
    }
    const std::string command = words[0];
    std::string why;
    bool done = false;
    if (command == "shot" && count == 2) {
        return shot(driver, words[1]);
    } else if (command == "key" && count == 2) {
        const guint32 keysym = static_cast<guint32>(std::strtoul(words[1], nullptr, 0));
        done = notify(driver, "NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, TRUE), why) &&
               notify(driver, "NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, FALSE), why);
    } else if (command == "move" && count == 3) {
        done = notify(driver, "NotifyPointerMotionRelative",
                      g_variant_new("(dd)", std::atof(words[1]), std::atof(words[2])), why);
    } else if (command == "button" && count == 2) {
        const gint32 code = std::atoi(words[1]);
        done = notify(driver, "NotifyPointerButton", g_variant_new("(ib)", code, TRUE), why) &&
               notify(driver, "NotifyPointerButton", g_variant_new("(ib)", code, FALSE), why);
    } else if (command == "peer" && count == 2) {
        return peer(driver, static_cast<guint32>(std::strtoul(words[1], nullptr, 10)));
    } else if (command == "forge" && count == 4) {
        return forge(driver, words[1], words[2], words[3]);
    } else {
        return "error unknown command " + command;
    }
    return done ? "ok" : "error " + why;
}

}  // namespace

int main() {
    Driver driver;
    GError* error = nullptr;
    driver.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (driver.bus == nullptr) {
        std::fprintf(stderr, "gnome_driver: %s\n", error->message);
        return 1;
    }
    std::string why;
    GVariant* owned =
        call(driver, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", g_variant_new("(su)", "org.gnome.Screenshot", 4u), "(u)", why);
    guint32 result = 0;
    if (owned != nullptr) {
        g_variant_get(owned, "(u)", &result);
        g_variant_unref(owned);
    }
    if (result != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        std::fprintf(stderr, "gnome_driver: cannot own org.gnome.Screenshot %s\n", why.c_str());
        return 1;
    }
    if (!startSession(driver, why)) {
        std::fprintf(stderr, "gnome_driver: no remote desktop session: %s\n", why.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::printf("%s\n", run(driver, line).c_str());
        std::fflush(stdout);
    }
    g_object_unref(driver.bus);
    return 0;
}
