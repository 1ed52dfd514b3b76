// What the KDE test asks of KWin besides the game: its own screenshot of the desktop, and a
// pointer (KWin shows none until some input device moves one).
//
//   kwin_tool shot [cursor]   the whole desktop at the screen's resolution, with the pointer
//                             or without, as a binary PPM on stdout
//   kwin_tool pointer X Y     a pointer moved to (X, Y); says "ready", then keeps it there
//                             until stdin closes
//
// KWin answers both only to a program its desktop entry names (the test installs one).
#include <fake-input-client-protocol.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reports the reason on stderr with the tool's prefix and gives exit status 1, so callers can
// return it directly.
int fail(const std::string& why) {
    std::fprintf(stderr, "kwin_tool: %s\n", why.c_str());
    return 1;
}

// A missing key reads as 0.
uint32_t number(GVariant* results, const char* key) {
    guint32 value = 0;
    g_variant_lookup(results, key, "u", &value);
    return value;
}

// Asks KWin to write a capture of the whole workspace into a pipe, reads exactly stride × height
// bytes from it, and writes the rows out as RGB in a PPM.
int shot(bool withCursor) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        return fail(error->message);
    }
    int ends[2];
    if (!g_unix_open_pipe(ends, FD_CLOEXEC, nullptr)) {
        return fail("no pipe");
    }
    // Only the write end is handed over, and the fd list owns it from here; this process keeps
    // just the read end.
    GUnixFDList* handed = g_unix_fd_list_new_from_array(&ends[1], 1);  // takes the fd
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(withCursor));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    // The handle argument 0 is an index into the fd list, not a file descriptor.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        "CaptureWorkspace", g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 10000, handed, nullptr, nullptr, &error);
    g_object_unref(handed);
    if (reply == nullptr) {
        return fail(error->message);
    }
    GVariant* results = g_variant_get_child_value(reply, 0);
    const uint32_t width = number(results, "width");
    const uint32_t height = number(results, "height");
    const uint32_t stride = number(results, "stride");
    const uint32_t format = number(results, "format");
    g_variant_unref(results);
    g_variant_unref(reply);
    // Qt's ARGB32 family: one native-endian 0xAARRGGBB per pixel.
    if (format < 4 || format > 6 || stride < width * 4) {
        return fail("a picture of Qt format " + std::to_string(format));
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(stride) * height);
    size_t got = 0;
    // read may return fewer bytes than asked, so it loops until the buffer is full; EINTR retries,
    // while end-of-file or any other error before then fails.
    while (got < bytes.size()) {
        const ssize_t n = read(ends[0], bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail("the picture ended early");
        }
        got += static_cast<size_t>(n);
    }
    close(ends[0]);
    // PPM header: P6, the width and height, and a maximum sample of 255, followed by width ×
    // height RGB triples.
    std::printf("P6\n%u %u\n255\n", width, height);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            // memcpy avoids an unaligned read, and a native uint32_t matches the native-endian
            // layout, so shifts of 16, 8 and 0 give red, green and blue, and alpha is dropped:
            // 0xFF336699 becomes 0x33, 0x66, 0x99.
            std::memcpy(&pixel, bytes.data() + static_cast<size_t>(y) * stride + x * 4, 4);
            row[x * 3] = static_cast<unsigned char>(pixel >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(pixel);
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    g_object_unref(bus);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Filled by onGlobal during the first roundtrip; stays null when KWin does not offer fake input at
// version 3 or later to this program.
struct Globals {
    org_kde_kwin_fake_input* fakeInput = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    // Binds at version 3 even when a newer version is offered.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
        static_cast<Globals*>(data)->fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
    }
}

// Removed globals are ignored; the tool lives only as long as its single session.
void onGlobalRemoved(void*, wl_registry*, uint32_t) {}

int pointer(double x, double y) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return fail("no Wayland display");
    }
    Globals globals;
    const wl_registry_listener listener{onGlobal, onGlobalRemoved};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    // One roundtrip delivers all current globals to onGlobal, so fakeInput is settled afterwards.
    wl_display_roundtrip(display);
    if (globals.fakeInput == nullptr) {
        return fail("KWin offers no fake input to this program");
    }
    // Authentication is sent first; the motion requests follow on the same connection.
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "mole test", "places the pointer");
    // A nudge first: KWin shows the pointer once it has moved.
    org_kde_kwin_fake_input_pointer_motion(globals.fakeInput, wl_fixed_from_int(1),
                                           wl_fixed_from_int(1));
    org_kde_kwin_fake_input_pointer_motion_absolute(globals.fakeInput, wl_fixed_from_double(x),
                                                    wl_fixed_from_double(y));
    // The roundtrip makes KWin process the queued requests before "ready" is printed, and fails if
    // KWin has dropped the connection.
    if (wl_display_roundtrip(display) < 0) {
        return fail("KWin closed the connection");
    }
    std::puts("ready");
    std::fflush(stdout);
    char ignored[64];
    // Blocks until stdin closes or fails; the pointer stays where it was placed, and the fake
    // input object is destroyed only afterwards.
    while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    org_kde_kwin_fake_input_destroy(globals.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}

}  // namespace

// A shot takes an optional second word, and any word other than "cursor" still gives a shot
// without the pointer; a bad command line exits with 2.
int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "shot" && argc <= 3) {
        return shot(argc == 3 && std::strcmp(argv[2], "cursor") == 0);
    }
    if (what == "pointer" && argc == 4) {
        return pointer(std::atof(argv[2]), std::atof(argv[3]));
    }
    std::fputs("usage: kwin_tool shot [cursor] | kwin_tool pointer X Y\n", stderr);
    return 2;
}
