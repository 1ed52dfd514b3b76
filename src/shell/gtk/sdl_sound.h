// The two short sounds, played through SDL2's audio subsystem from the WAV bytes the program
// carries. One sound at a time: starting one cuts off the one still playing. Without a usable
// audio device every call does nothing, quietly.
//
// The device is open only while sounds come: an open SDL device streams silence from a
// thread of its own (about 90 wake-ups a second, and the sound server kept awake), which
// would cost a watching player more than the game itself. The first sound opens it;
// closeIfSilent, called now and then, closes it again once a while has passed without one.
//
// Opening the device asks the sound server, which can take tens of milliseconds to answer,
// far more when it is busy; a click must not wait for that. So the device is opened and
// closed on a thread of the sound's own, one open or close at a time, and nothing else
// happens there: a sound asked for while the device is closed waits, and starts once the
// owner's thread has taken the open device (settle).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct SDL_Thread;

namespace mole {

class SdlSound {
  public:
    // Nothing is started yet: SDL's audio subsystem and the device start with prepare() or
    // the first sound. Failure leaves the object silent. `finished` is called on the sound's
    // thread each time it has opened or closed the device; the owner answers with settle()
    // on its own thread.
    explicit SdlSound(std::function<void()> finished = {});
    // Waits for an open or close under way (the sound server's own time-outs bound it).
    ~SdlSound();
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    bool hasDevice() const { return device_ != 0; }
    // Whether the device is being opened or closed.
    bool busy() const { return worker_ != nullptr; }
    // Bytes of sound queued on the open device, still to play.
    std::size_t queuedBytes() const;

    // Starts the WAV at `wav` (the same bytes each time for the same sound), cutting off
    // whatever is still playing; a sound that comes while the device opens takes the place
    // of the one waiting. A WAV that does not decode is silence. Never waits for the device:
    // a closed one starts opening; one that cannot be opened is not tried again.
    void play(const unsigned char* wav, std::size_t size);

    // Starts opening the device ahead of the first sound.
    void prepare();

    // Takes the result of an open or close the sound's thread has finished: an open device
    // starts the sound waiting for it; a sound that came during a close opens it again.
    void settle();

    // Waits until nothing is under way on the sound's thread, without taking the result.
    void wait();

    // Hands the device over to be closed if nothing is queued and no sound started since the
    // last call. True when no device is open afterwards.
    bool closeIfSilent();

    // The WAV converted to the device's format; empty when it does not decode. Converted once
    // per distinct WAV, so a click costs a queue refill only.
    const std::vector<uint8_t>& converted(const unsigned char* wav, std::size_t size);

  private:
    struct Converted {
        const unsigned char* source = nullptr;
        std::vector<uint8_t> samples;
    };
    enum class Job { None, Open, Close };

    void start(Job job);
    // On the sound's thread.
    static int runJob(void* self);
    void openDevice();
    void startPlaying(const unsigned char* wav, std::size_t size);

    std::function<void()> finished_;
    bool deviceFailed_ = false;
    bool playedSinceCheck_ = false;
    uint32_t device_ = 0;
    int deviceFormat_ = 0;
    int deviceChannels_ = 0;
    int deviceRate_ = 0;
    std::vector<Converted> cache_;
    // The sound asked for while the device is closed.
    const unsigned char* waitingWav_ = nullptr;
    std::size_t waitingSize_ = 0;

    SDL_Thread* worker_ = nullptr;
    Job job_ = Job::None;
    uint32_t closing_ = 0;  // the device a close job closes
    std::atomic<bool> jobDone_{false};
    // Written by the sound's thread, read by the owner's only after joining it.
    bool audioStarted_ = false;
    uint32_t jobDevice_ = 0;
    int openedFormat_ = 0;
    int openedChannels_ = 0;
    int openedRate_ = 0;
};

// A WAV in any format SDL reads, resampled and converted into `format` (an SDL_AudioFormat),
// `channels`, `rate`. Empty when the WAV does not decode or conversion fails.
std::vector<uint8_t> convertWav(const unsigned char* wav, std::size_t size, int format,
                                int channels, int rate);

}  // namespace mole
