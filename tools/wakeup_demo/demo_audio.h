#ifndef WAKEUP_DEMO_AUDIO_H
#define WAKEUP_DEMO_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WakeupDemo {

constexpr int SAMPLE_RATE = 16000;
constexpr size_t WINDOW_SAMPLES = 2 * SAMPLE_RATE;  // the engine's buffer holds two seconds
constexpr size_t FRAME_SAMPLES = SAMPLE_RATE / 100;

// What the demo feeds: up to two seconds of 16 kHz mono audio.
struct AudioWindow {
    std::vector<int16_t> samples;
    double inputSeconds = 0.0;  // audio read to find the window
    bool speechFound = true;    // false when waiting for speech found none
};

// Reads the input as the options say: a sound file of any rate and channel count through
// libsndfile and libsamplerate, or raw samples from a file or standard input ("-"). With
// waitForSpeech the window starts 0.3 s before the first frame 12 dB above the running noise
// floor. False with a one-line message.
bool ReadWindow(const std::string &input, bool raw, bool waitForSpeech, AudioWindow &window, std::string &error);

// The buffers handed to the engine: 10 ms each (the last one padded with silence), the first
// with the first-stage DSP head over its first bytes.
std::vector<std::vector<uint8_t>> MakeBuffers(const std::vector<int16_t> &samples, int engineType);

}  // namespace WakeupDemo

#endif
