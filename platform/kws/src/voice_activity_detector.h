#ifndef KWS_VOICE_ACTIVITY_DETECTOR_H
#define KWS_VOICE_ACTIVITY_DETECTOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Asr {

struct SpeechSegment {
    bool found = false;
    int beginFrame = 0;  // first and last speech frame, 10 ms frames from the first byte fed
    int endFrame = 0;
    float snrDb = 0.0f;
};

// Energy detector over 16-bit PCM at 16 kHz, first channel of interleaved audio, 10 ms frames.
class VoiceActivityDetector {
public:
    void SetChannels(int channels);
    void Reset();
    void Feed(const uint8_t *bytes, size_t count);
    // The one speech segment of 0.3 to 2.5 s in what was fed; not found otherwise.
    SpeechSegment FindSegment() const;

private:
    void AddFrame(const uint8_t *frame);

    int mChannels = 1;
    std::vector<uint8_t> mPartialFrame;
    std::vector<float> mFrameLevels;  // dB of each whole frame
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
