// The sound server a user's client configuration names, found the way the sound client finds
// it. Each case is a home folder of configuration files made for it.
#include "shell/gtk/session_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mole {
namespace {

namespace fs = std::filesystem;

// One scenario: the files to write under the case's folder, the PULSE variables to set, and the
// server expected back. Members left out take their defaults, so a case names neither variable and
// expects no server unless it says so.
struct Case {
    const char* name;
    // Paths relative to the case's folder, with their text; "home" is the home folder.
    std::vector<std::pair<const char*, const char*>> files;
    // PULSE_CLIENTCONFIG or PULSE_CONFIG_PATH, relative to the case's folder, when set.
    const char* clientConfig = nullptr;
    const char* configPath = nullptr;
    // Compared whole with what readSoundClientConfig returns, so std::nullopt means no
    // default-server may survive the reading.
    std::optional<std::string> server = std::nullopt;
};

// Each test gets its own temporary folder, and HOME and both PULSE variables are left as they were
// found, since configFor overwrites them for the whole process.
class SoundClientConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string folder = (fs::temp_directory_path() / "mole-session-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's own writable
        // buffer, and the name it made becomes the root.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        root_ = folder;
        // Remembered before any case runs, with std::nullopt for a variable that was not set, so
        // TearDown can tell restoring a value from removing one.
        for (const char* name : {"HOME", "PULSE_CLIENTCONFIG", "PULSE_CONFIG_PATH"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(
                name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }

    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // A variable that was set gets its old text back; one that was not set is removed
            // rather than left with a test value.
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        fs::remove_all(root_);
    }

    SoundClientConfig configFor(const Case& c) {
        // Emptying the folder first keeps a case from seeing the files of the case before it; the
        // home folder exists even for a case that writes nothing into it.
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        for (const auto& [path, text] : c.files) {
            const fs::path file = root_ / path;
            fs::create_directories(file.parent_path());
            // The temporary stream is closed, and its text written out, at the end of this
            // statement, before anything reads the file.
            std::ofstream(file) << text;
        }
        setenv("HOME", (root_ / "home").c_str(), 1);
        // Both variables are cleared before the case's own are set, so neither an earlier case's
        // value nor the outer environment's leaks in.
        unsetenv("PULSE_CLIENTCONFIG");
        unsetenv("PULSE_CONFIG_PATH");
        if (c.clientConfig != nullptr) {
            setenv("PULSE_CLIENTCONFIG", (root_ / c.clientConfig).c_str(), 1);
        }
        if (c.configPath != nullptr) {
            setenv("PULSE_CONFIG_PATH", (root_ / c.configPath).c_str(), 1);
        }
        return readSoundClientConfig();
    }

    fs::path root_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(SoundClientConfigTest, ReadsWhatTheSoundClientReads) {
    const std::string mine = "unix:/run/user/1000/pulse/native";
    const Case cases[] = {
        {"the user's client.conf",
         {{"home/.config/pulse/client.conf",
           "default-server = unix:/run/user/1000/pulse/native\n"}},
         nullptr,
         nullptr,
         mine},
        {"spaces and comments",
         {{"home/.config/pulse/client.conf",
           "; default-server = tcp:old\n# autospawn = no\n\n  default-server=  "
           "unix:/run/user/1000/pulse/native   ; the desk\n"}},
         nullptr,
         nullptr,
         mine},
        {"~/.pulse comes first, ~/.config/pulse is then not read",
         {{"home/.pulse/client.conf", "autospawn = no\n"},
          {"home/.config/pulse/client.conf", "default-server = tcp:elsewhere\n"}},
         nullptr,
         nullptr,
         std::nullopt},
        {"the .d folder after the file, in name order, .conf files only",
         {{"home/.config/pulse/client.conf", "default-server = tcp:first\n"},
          {"home/.config/pulse/client.conf.d/20-b.conf", "default-server = tcp:last\n"},
          {"home/.config/pulse/client.conf.d/10-a.conf", "default-server = tcp:middle\n"},
          {"home/.config/pulse/client.conf.d/30-c.conf.bak", "default-server = tcp:no\n"}},
         nullptr,
         nullptr,
         "tcp:last"},
        {"an empty value unsets it",
         {{"home/.config/pulse/client.conf", "default-server = tcp:first\ndefault-server =\n"}},
         nullptr,
         nullptr,
         std::nullopt},
        {".include beside the file",
         {{"home/.config/pulse/client.conf", ".include more.conf\n"},
          {"home/.config/pulse/more.conf", "default-server = tcp:included\n"}},
         nullptr,
         nullptr,
         "tcp:included"},
        {"reading stops at a line the client does not read, the .d folder still counts",
         {{"home/.config/pulse/client.conf", "no-such-setting = 1\ndefault-server = tcp:a\n"},
          {"home/.config/pulse/client.conf.d/x.conf", "no equals sign\ndefault-server = tcp:b\n"}},
         nullptr,
         nullptr,
         std::nullopt},
        {"PULSE_CLIENTCONFIG names the one file",
         {{"home/.config/pulse/client.conf", "default-server = tcp:home\n"},
          {"mine.conf", "default-server = tcp:named\n"}},
         "mine.conf",
         nullptr,
         "tcp:named"},
        {"PULSE_CLIENTCONFIG naming no file: no configuration at all",
         {{"home/.config/pulse/client.conf", "default-server = tcp:home\n"}},
         "missing.conf",
         nullptr,
         std::nullopt},
        {"PULSE_CONFIG_PATH in place of the home folder",
         {{"home/.config/pulse/client.conf", "default-server = tcp:home\n"},
          {"config/client.conf", "default-server = tcp:config-path\n"}},
         nullptr,
         "config",
         "tcp:config-path"},
    };
    // configFor rebuilds the folder on each call, so the cases run one after another in one
    // fixture without sharing files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the 'reading stops' case both files stop at their first unreadable line, so neither
        // default-server line is reached and no server is expected.
        EXPECT_EQ(configFor(c).server, c.server);
    }
}

TEST_F(SoundClientConfigTest, TheCookieFileComesAsWritten) {
    // Only the name and files are given, so no PULSE variable is set and the home folder's
    // client.conf is what gets read.
    const Case withCookie{"cookie-file",
                          {{"home/.config/pulse/client.conf",
                            "cookie-file = /srv/sound/cookie\ndefault-server = tcp:desk\n"}}};
    const SoundClientConfig config = configFor(withCookie);
    // The path is expected exactly as the file gives it.
    EXPECT_EQ(config.cookieFile, "/srv/sound/cookie");
    EXPECT_EQ(config.server, "tcp:desk");
    const Case without{"none", {{"home/.config/pulse/client.conf", "autospawn = no\n"}}};
    EXPECT_EQ(configFor(without).cookieFile, std::nullopt);
}

}  // namespace
}  // namespace mole
