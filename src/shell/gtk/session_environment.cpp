#include "shell/gtk/session_environment.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

std::string homeFolder() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
            home = user->pw_dir;
        }
    }
    return home;
}

std::string trimmed(const std::string& text) {
    const char* const kSpace = " \t\n\r";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Reads a client configuration file the way the sound client does: a '#' or ';' starts a
// comment anywhere on a line, ".include" reads another file in place, a line it cannot read
// ends the file, a later setting replaces an earlier one and an empty value unsets it. False
// when the file cannot be opened.
bool readClientConfig(const std::string& path, SoundClientConfig& config, int depth) {
    std::ifstream file(path);
    if (!file || depth > 8) {
        return false;
    }
    // The client stops reading a file at a setting it does not know.
    static const char* const kKnown[] = {"daemon-binary",
                                         "extra-arguments",
                                         "default-sink",
                                         "default-source",
                                         "default-server",
                                         "default-dbus-server",
                                         "autospawn",
                                         "cookie-file",
                                         "disable-shm",
                                         "enable-shm",
                                         "enable-memfd",
                                         "shm-size-bytes",
                                         "auto-connect-localhost",
                                         "auto-connect-display"};
    std::string line;
    while (std::getline(file, line)) {
        line = trimmed(line.substr(0, line.find_first_of("#;")));
        if (line.empty() || line.front() == '[') {
            continue;
        }
        if (line.rfind(".include ", 0) == 0) {
            std::string included = trimmed(line.substr(9));
            if (!included.empty() && included.front() != '/') {
                included = path.substr(0, path.rfind('/') + 1) + included;
            }
            readClientConfig(included, config, depth + 1);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return true;
        }
        const std::string key = trimmed(line.substr(0, equals));
        if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown)) {
            return true;
        }
        const std::string value = trimmed(line.substr(equals + 1));
        const std::optional<std::string> setting =
            value.empty() ? std::nullopt : std::optional<std::string>(value);
        if (key == "default-server") {
            config.server = setting;
        } else if (key == "cookie-file") {
            config.cookieFile = setting;
        }
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Whether the user has a sound cookie where the client looks for one: the file client.conf
// names, or the usual places. Without one the client writes a new one (into the file named,
// or the home folder) before it connects.
bool soundCookieExists(const std::optional<std::string>& named) {
    const std::string home = environment("HOME");
    const std::string configHome = environment("XDG_CONFIG_HOME");
    const std::string config = !configHome.empty() ? configHome : home + "/.config";
    if (named && exists(named->front() == '/' ? *named : config + "/" + *named)) {
        return true;
    }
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

// Of the places, the first that opens is read, with its ".d" folder; the others are not.
SoundClientConfig readSoundClientConfig() {
    std::vector<std::string> places;
    if (const char* named = std::getenv("PULSE_CLIENTCONFIG"); named != nullptr) {
        places = {named};
    } else if (const std::string folder = environment("PULSE_CONFIG_PATH"); !folder.empty()) {
        places = {folder + "/client.conf", "/etc/pulse/client.conf"};
    } else {
        const std::string home = homeFolder();
        if (!home.empty()) {
            places = {home + "/.pulse/client.conf", home + "/.config/pulse/client.conf"};
        }
        places.push_back("/etc/pulse/client.conf");
    }
    SoundClientConfig config;
    for (const std::string& place : places) {
        if (!readClientConfig(place, config, 0)) {
            continue;
        }
        const std::string folder = place + ".d";
        dirent** entries = nullptr;
        const int count = scandir(folder.c_str(), &entries, nullptr, alphasort);
        for (int i = 0; i < count; ++i) {
            const std::string name = entries[i]->d_name;
            if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".conf") == 0) {
                readClientConfig(folder + "/" + name, config, 0);
            }
            free(entries[i]);
        }
        free(entries);
        break;
    }
    return config;
}

void settleSessionEnvironment() {
    // The server the user named, or else the places the client would look by itself. Named
    // here, either way, the client never starts a server of its own.
    const SoundClientConfig config = readSoundClientConfig();
    if (std::getenv("PULSE_SERVER") == nullptr) {
        setenv("PULSE_SERVER", config.server ? config.server->c_str() : soundServerPlaces().c_str(),
               1);
    }
    if (!soundCookieExists(config.cookieFile)) {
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
