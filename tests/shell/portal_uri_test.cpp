// Which file a Screenshot portal's answer names: the game removes that file, so only a plain
// local path may come out.
#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/portal_capture.h"

namespace mole {
namespace {

TEST(PortalUri, OnlyALocalAbsolutePathComesOut) {
    const struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///home/u/Pictures/Screenshot.png", "/home/u/Pictures/Screenshot.png"},
        {"file:///tmp/Screenshot%20from%202026.png", "/tmp/Screenshot from 2026.png"},
        {"file:///tmp/%E3%82%82%E3%81%90%E3%82%89.png",
         "/tmp/\xE3\x82\x82\xE3\x81\x90\xE3\x82\x89.png"},
        // Another machine's file, even one called localhost, is not the desktop's.
        {"file://otherhost/home/u/Pictures/Screenshot.png", ""},
        {"file://localhost/home/u/Pictures/Screenshot.png", ""},
        // An escaped slash or a NUL would make the path say something else than it shows.
        {"file:///tmp/a%2F..%2F..%2Fetc%2Fpasswd", ""},
        {"file:///tmp/a%00.png", ""},
        {"file:///tmp/a%zz.png", ""},
        {"file:///tmp/a.png#fragment", ""},
        {"https://example.org/Screenshot.png", ""},
        {"/home/u/Pictures/Screenshot.png", ""},
        {"file:Screenshot.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localFileFromUri(c.uri), std::string(c.path)) << c.uri;
    }
}

}  // namespace
}  // namespace mole
