// What the libraries the program loads would otherwise do on their own behind its back.
#pragma once

#include <optional>
#include <string>

namespace mole {

// Settles, before GTK or SDL reads them, the environment variables through which those
// libraries would start daemons or make files on a bare session. Call first thing in main,
// while the process has one thread.
//
// - The sound client library, looking for its server, makes its runtime folders (in
//   $XDG_RUNTIME_DIR, or in the home folder and the temporary folder when that is unset),
//   may start a server of its own, and writes a cookie into the home folder when it finds
//   none. Told where the server's sockets are, and given no cookie to write, it only
//   connects; where no server runs, the game is silent.
// - Without a session bus, the toolkit's accessibility bridge would have one launched
//   (dbus-launch, dbus-daemon, the accessibility bus and registry), all of which outlive
//   the game and write into the home folder and onto the root window. Accessibility is
//   reached through the session bus, so without one there is nothing to bridge to.
// Settings the user made are left as they are: a sound server the user named, in
// PULSE_SERVER or in the client configuration, is the one the client is told, and a cookie
// the user keeps is the one it reads.
void settleSessionEnvironment();

// What the user's sound client configuration says about where to connect, read as the sound
// client reads it: the file PULSE_CLIENTCONFIG names; else client.conf in PULSE_CONFIG_PATH,
// or in ~/.pulse or ~/.config/pulse; else the system's; then the .conf files of the folder
// named after that file with ".d", in name order.
struct SoundClientConfig {
    std::optional<std::string> server;      // default-server
    std::optional<std::string> cookieFile;  // cookie-file, as written
};
SoundClientConfig readSoundClientConfig();

}  // namespace mole
