// The desktop as a Wayland compositor shows it, through the desktop's Screenshot portal:
// a Wayland client may not read the screen itself.
#pragma once

#include <gdk/gdk.h>

#include <memory>
#include <string>

#include "picture/surface.h"
#include "shell/gtk/monitor.h"

namespace mole {

// How long a person may take to read and answer the desktop's question (GNOME asks the
// first time) before the game shows the built-in picture instead.
inline constexpr int kPortalTimeoutMs = 30000;

// One screenshot request to the portal on the session bus. It lives as long as the game: an
// answer that comes after the game gave up still names a file the desktop wrote for the
// game, which is removed the moment it arrives, and a request never answered is withdrawn
// when the game ends.
class PortalScreenshot {
  public:
    PortalScreenshot();
    ~PortalScreenshot();
    PortalScreenshot(const PortalScreenshot&) = delete;
    PortalScreenshot& operator=(const PortalScreenshot&) = delete;

    // Asks for the desktop without further questions and waits for the answer, at most
    // kPortalTimeoutMs; reads the part that `area` covers. False with `whyNot` (one phrase
    // for the user) where there is no bus or portal, it refuses, fails, does not answer in
    // time or hands over a picture that cannot be read; `out` is then left alone. Once only.
    bool capture(GdkDisplay* display, const MonitorArea& area, Surface& out, std::string& whyNot);

    struct Request;

  private:
    std::unique_ptr<Request> request_;
};

// The local file a `file:` URI names: absolute, no host, %-escapes decoded. Empty for
// anything else.
std::string localFileFromUri(const std::string& uri);

}  // namespace mole
