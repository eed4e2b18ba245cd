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

// The demo's word matcher: when the resource directory holds the threshold in
// "kws_reference/threshold.txt" and recordings of the word, the detector's segment wakes only
// when it lies close enough to one of them. The recordings are those an enrolment stored in the
// scene's installed graph file, or else the "kws_reference/" ones of the shipped word (16-bit
// 16 kHz mono ".raw" files). Without recordings every answer stays the detector's.
// An enrolling engine keeps the audio of each utterance it recognised instead, for the graph
// files its lexicon builds write. Not thread-safe.
class ReferenceMode {
public:
    // Reads the references once (enrolledGraph: the scene's graph file, empty for none); a bad
    // file is skipped with a line on stderr. Forgets kept utterances.
    void Load(const std::string &resPath, const std::string &enrolledGraph, int channels, bool enrolling);
    bool Active() const { return !mReferences.empty(); }
    // Keeps the first channel of the audio of one recognition (at most a minute).
    void Feed(const uint8_t *bytes, size_t count);
    void Reset();
    // Enrolling: keeps the recognition's audio when the detector found the word in it.
    void KeepUtterance(const SpeechSegment &segment);
    void ForgetUtterances() { mKept.clear(); }
    // The kept utterances as a graph file's section ("" when none).
    std::string KeptSection() const;
    // The smallest distance of the segment's audio to a reference; nullopt when inactive or
    // the segment lies outside what was fed.
    std::optional<float> Distance(const SpeechSegment &segment) const;
    // The detector's answer text, unchanged when inactive or without a segment; otherwise
    // "wakeup" with the score t / (t + d) under the threshold t, "failure" at or above it.
    std::string Judge(const SpeechSegment &segment, const std::string &detectorText) const;

private:
    void LoadReferences(const std::string &dir, const std::string &enrolledGraph);

    std::vector<WordFeatures> mReferences;
    bool mEnrolling = false;
    std::vector<std::string> mKept;
    float mThreshold = 0.0f;
    size_t mChannels = 1;
    std::vector<uint8_t> mPartialSample;
    std::vector<int16_t> mSamples;
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
