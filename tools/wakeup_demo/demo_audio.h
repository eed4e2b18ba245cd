#ifndef WAKEUP_DEMO_AUDIO_H
#define WAKEUP_DEMO_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace WakeupDemo {

constexpr int SAMPLE_RATE = 16000;
constexpr size_t WINDOW_SAMPLES = 2 * SAMPLE_RATE;  // the engine's buffer holds two seconds
constexpr size_t FRAME_SAMPLES = SAMPLE_RATE / 100;
constexpr size_t MAX_INPUT_SAMPLES = 120 * SAMPLE_RATE;  // a file is looked at for two minutes, no more

// What the demo feeds: up to two seconds of 16 kHz mono audio.
struct AudioWindow {
    std::vector<int16_t> samples;
    double inputSeconds = 0.0;  // audio read so far
    bool speechFound = false;   // false when the input ended before (more) speech
};

// Windows of one input, one after another: a sound file of any rate and channel count through
// libsndfile and libsamplerate, or raw samples from a file or standard input ("-"). Waiting
// for speech, a window starts 0.3 s before the next frame 12 dB above the running noise floor
// after the previous window. An input without a single sample is an error.
class WindowReader {
public:
    WindowReader() = default;
    ~WindowReader();
    WindowReader(const WindowReader &) = delete;
    WindowReader &operator=(const WindowReader &) = delete;

    // maxSamples: how much of the input is looked at (0: all of a stream). False with a
    // one-line message.
    bool Open(const std::string &input, bool raw, size_t maxSamples, std::string &error);
    bool Next(bool waitForSpeech, AudioWindow &window, std::string &error);
    bool Ended() const { return mEnded; }

private:
    using ChunkSource = std::function<bool(std::vector<int16_t> &chunk, std::string &error)>;

    bool ReadMore(std::string &error);
    void DropBefore(size_t index);

    std::string mInput;
    ChunkSource mSource;
    int mFd = -1;  // an opened raw file, closed with the reader
    size_t mMaxSamples = 0;
    size_t mTotal = 0;
    bool mEnded = false;
    std::vector<int16_t> mHeld;  // samples not yet part of a window
    size_t mScanned = 0;         // samples of mHeld already looked at for speech
    float mFloor = 0.0f;
    bool mFloorSet = false;
};

// The first window of the input; false with a one-line message.
bool ReadWindow(const std::string &input, bool raw, bool waitForSpeech, AudioWindow &window, std::string &error);

// Up to maxSamples of a whole sound file, mixed to mono and resampled to 16 kHz; a file
// without samples is an error.
bool ReadSoundFile(const std::string &path, size_t maxSamples, std::vector<int16_t> &samples, std::string &error);

// The buffers handed to the engine: 10 ms each (the last one padded with silence), the first
// with the first-stage DSP head over its first bytes.
std::vector<std::vector<uint8_t>> MakeBuffers(const std::vector<int16_t> &samples, int engineType);

}  // namespace WakeupDemo

#endif
