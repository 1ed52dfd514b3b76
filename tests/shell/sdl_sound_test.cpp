// The desktop program's sounds through SDL's dummy device: it plays in real time like a sound
// card, so the device's life can be watched without one.
#include "shell/gtk/sdl_sound.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "assets/embedded_assets.h"

namespace mole {
namespace {

class SdlSoundTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    // What the owner's loop does when the sound's thread says it is done.
    static bool settled(SdlSound& sound) {
        for (int i = 0; i < 2000 && sound.busy(); ++i) {
            sound.settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !sound.busy();
    }

    // Waits for the queue to play out, then for one more check period to pass, and for the
    // close to finish.
    static bool closesWhenSilent(SdlSound& sound) {
        for (int i = 0; i < 200; ++i) {
            if (sound.closeIfSilent()) {
                return settled(sound) && !sound.hasDevice();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    const assets::Blob swing = assets::swingSound();
    const assets::Blob hit = assets::hitSound();
};

TEST_F(SdlSoundTest, TheFirstSoundOpensTheDeviceWithoutWaitingAndPlaysOnceItIsOpen) {
    std::atomic<int> finished = 0;
    SdlSound sound([&finished] { ++finished; });
    EXPECT_FALSE(sound.hasDevice()) << "nothing is opened before a sound is wanted";
    EXPECT_TRUE(sound.closeIfSilent());
    EXPECT_FALSE(sound.busy());

    sound.play(swing.data, swing.size);
    EXPECT_FALSE(sound.hasDevice()) << "play does not wait for the device";
    EXPECT_TRUE(sound.busy());
    ASSERT_TRUE(settled(sound));
    ASSERT_TRUE(sound.hasDevice());
    EXPECT_EQ(finished, 1);
    EXPECT_GT(sound.queuedBytes(), 0U) << "the sound that waited for the device plays";
    EXPECT_FALSE(sound.closeIfSilent()) << "a sound started since the last check";
    EXPECT_TRUE(sound.hasDevice());

    EXPECT_TRUE(closesWhenSilent(sound));
    EXPECT_EQ(finished, 2) << "the close is the sound thread's too";

    // The next sound opens it again, and plays.
    sound.play(hit.data, hit.size);
    ASSERT_TRUE(settled(sound));
    EXPECT_TRUE(sound.hasDevice());
    EXPECT_GT(sound.queuedBytes(), 0U);
    EXPECT_FALSE(sound.converted(hit.data, hit.size).empty());
}

TEST_F(SdlSoundTest, SoundsDuringAnOpenOrACloseWaitAndTheLatestPlays) {
    SdlSound sound;
    sound.play(swing.data, swing.size);
    sound.play(hit.data, hit.size);  // takes the swing's place
    ASSERT_TRUE(settled(sound));
    ASSERT_TRUE(sound.hasDevice());
    const std::size_t hitBytes = sound.converted(hit.data, hit.size).size();
    const std::size_t swingBytes = sound.converted(swing.data, swing.size).size();
    ASSERT_NE(hitBytes, swingBytes);
    // The dummy device may have taken one buffer already.
    EXPECT_LE(sound.queuedBytes(), hitBytes);
    EXPECT_GT(sound.queuedBytes() + 8192, hitBytes);

    // A sound while the device is being closed opens it again once the close is done.
    for (int i = 0; i < 200 && !sound.closeIfSilent(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(sound.hasDevice());
    sound.play(swing.data, swing.size);
    ASSERT_TRUE(settled(sound));
    EXPECT_TRUE(sound.hasDevice());
    EXPECT_GT(sound.queuedBytes(), 0U);
}

TEST_F(SdlSoundTest, PrepareOpensAheadAndABrokenWavIsSilence) {
    SdlSound sound;
    sound.prepare();
    ASSERT_TRUE(settled(sound));
    EXPECT_TRUE(sound.hasDevice());
    const unsigned char notAWav[] = {'R', 'I', 'F', 'F', 0, 0};
    sound.play(notAWav, sizeof notAWav);
    EXPECT_TRUE(sound.converted(notAWav, sizeof notAWav).empty());
    EXPECT_EQ(sound.queuedBytes(), 0U);
    EXPECT_TRUE(closesWhenSilent(sound));
}

TEST_F(SdlSoundTest, EndingWhileTheDeviceOpensOrClosesWaitsForItAndLeavesNothing) {
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "opening");
        SdlSound sound;
        sound.play(swing.data, swing.size);
        if (closing) {
            ASSERT_TRUE(settled(sound));
            for (int i = 0; i < 200 && !sound.closeIfSilent(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            EXPECT_TRUE(sound.busy());
        }
        // The destructor joins the sound's thread and closes what it opened.
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
}

TEST_F(SdlSoundTest, NoDeviceIsSilenceAndIsNotTriedAgain) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::atomic<int> finished = 0;
    SdlSound sound([&finished] { ++finished; });
    sound.play(swing.data, swing.size);
    ASSERT_TRUE(settled(sound));
    EXPECT_FALSE(sound.hasDevice());
    sound.play(hit.data, hit.size);
    sound.prepare();
    EXPECT_FALSE(sound.busy());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(sound.closeIfSilent());
}

}  // namespace
}  // namespace mole
