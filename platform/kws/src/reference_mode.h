#ifndef KWS_REFERENCE_MODE_H
#define KWS_REFERENCE_MODE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reference_features.h"
#include "voice_activity_detector.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// The demo's word matcher: when the resource directory holds recordings of the word in
// "kws_reference/" (16-bit 16 kHz mono ".raw" files) and their threshold in
// "kws_reference/threshold.txt", the detector's segment wakes only when it lies close enough
// to one of them. Without recordings every answer stays the detector's. Not thread-safe.
class ReferenceMode {
public:
    // Reads the references of resPath once; a bad file is skipped with a line on stderr.
    void Load(const std::string &resPath, int channels);
    bool Active() const { return !mReferences.empty(); }
    // Keeps the first channel of the audio of one recognition (at most a minute).
    void Feed(const uint8_t *bytes, size_t count);
    void Reset();
    // The smallest distance of the segment's audio to a reference; nullopt when inactive or
    // the segment lies outside what was fed.
    std::optional<float> Distance(const SpeechSegment &segment) const;
    // The detector's answer text, unchanged when inactive or without a segment; otherwise
    // "wakeup" with the score t / (t + d) under the threshold t, "failure" at or above it.
    std::string Judge(const SpeechSegment &segment, const std::string &detectorText) const;

private:
    void LoadReferences(const std::string &dir);

    std::vector<WordFeatures> mReferences;
    float mThreshold = 0.0f;
    size_t mChannels = 1;
    std::vector<uint8_t> mPartialSample;
    std::vector<int16_t> mSamples;
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
