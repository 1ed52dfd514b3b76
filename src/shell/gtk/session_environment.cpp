#include "shell/gtk/session_environment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace mole {

namespace {

bool isSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The places the sound client would try by itself, in its own order: the user's server,
// then the system-wide one. Naming them keeps it from making the user's runtime folder
// when it is missing, and from starting a server: both happen only when it has to find
// the server itself.
std::string soundServerPlaces() {
    std::string places;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        places = "unix:" + runtime + "/pulse/native ";
    }
    return places + "unix:/run/pulse/native";
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Whether the user has a sound cookie where the client looks for one. Without one the client
// writes a new one into the home folder before it connects.
bool soundCookieExists() {
    const std::string home = environment("HOME");
    const std::string configHome = environment("XDG_CONFIG_HOME");
    const std::string config = !configHome.empty() ? configHome : home + "/.config";
    return exists(config + "/pulse/cookie") || (!home.empty() && exists(home + "/.pulse-cookie"));
}

bool sessionBusReachable() {
    if (!environment("DBUS_SESSION_BUS_ADDRESS").empty()) {
        return true;
    }
    // Where a session manager runs the bus per user, the address goes without saying.
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && isSocket(runtime + "/bus");
}

}  // namespace

void settleSessionEnvironment() {
    setenv("PULSE_SERVER", soundServerPlaces().c_str(), 0);
    if (!soundCookieExists()) {
        // The client would write a new random cookie into the home folder; read from the
        // random device, it gets the same and keeps it nowhere. A server on this machine
        // knows its clients by their user id, and no other server knows a new cookie.
        setenv("PULSE_COOKIE", "/dev/urandom", 0);
    }
    if (!sessionBusReachable()) {
        setenv("NO_AT_BRIDGE", "1", 0);
        // And no library may launch a bus of its own: an address that names no transport
        // fails at once.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
}

}  // namespace mole
