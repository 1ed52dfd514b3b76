// The desktop program's sounds through SDL's dummy device: it plays in real time like a sound
// card, so the device's life can be watched without one.
#include "shell/gtk/sdl_sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "assets/embedded_assets.h"

namespace mole {
namespace {

class SdlSoundTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // Waits for the queue to play out, then for one more check period to pass.
    static bool closesWhenSilent(SdlSound& sound) {
        for (int i = 0; i < 200; ++i) {
            if (sound.closeIfSilent()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
};

TEST_F(SdlSoundTest, DeviceOpensWithTheFirstSoundAndClosesInSilence) {
    SdlSound sound;
    EXPECT_FALSE(sound.hasDevice()) << "nothing is opened before a sound is wanted";
    EXPECT_TRUE(sound.closeIfSilent());

    const assets::Blob swing = assets::swingSound();
    sound.play(swing.data, swing.size);
    ASSERT_TRUE(sound.hasDevice());
    EXPECT_FALSE(sound.closeIfSilent()) << "a sound started since the last check";
    EXPECT_TRUE(sound.hasDevice());

    EXPECT_TRUE(closesWhenSilent(sound));
    EXPECT_FALSE(sound.hasDevice());

    // The next sound opens it again, and plays.
    const assets::Blob hit = assets::hitSound();
    sound.play(hit.data, hit.size);
    EXPECT_TRUE(sound.hasDevice());
    EXPECT_FALSE(sound.converted(hit.data, hit.size).empty());
}

TEST_F(SdlSoundTest, PrepareOpensAheadAndABrokenWavIsSilence) {
    SdlSound sound;
    ASSERT_TRUE(sound.prepare());
    EXPECT_TRUE(sound.hasDevice());
    const unsigned char notAWav[] = {'R', 'I', 'F', 'F', 0, 0};
    sound.play(notAWav, sizeof notAWav);
    EXPECT_TRUE(sound.converted(notAWav, sizeof notAWav).empty());
    EXPECT_TRUE(closesWhenSilent(sound));
}

}  // namespace
}  // namespace mole
