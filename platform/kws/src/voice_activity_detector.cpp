/*
 * Reduces audio to one loudness level per frame and decides whether it holds exactly one stretch
 * of speech of a word's length. Feed gathers bytes into whole frames, AddFrame measures them, and
 * FindSegment judges all levels so far without changing them, so it can be asked again after more
 * audio. SetChannels must come before feeding, as it sets the frame size and drops what was
 * collected.
 */
#include "voice_activity_detector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr int SAMPLES_PER_FRAME = 160;
constexpr int BYTES_PER_SAMPLE = 2;
constexpr int MAX_CHANNELS = 6;
constexpr size_t MAX_FRAMES = 6000;        // a minute; later audio is not looked at
// Levels are relative to one sample unit, so 40 dB is a root mean square of about 100.
constexpr float MIN_SPEECH_LEVEL_DB = 40.0f;
constexpr float SPEECH_OVER_FLOOR_DB = 12.0f;
constexpr int MAX_GAP_FRAMES = 10;          // pauses inside one word
// With 6000 frames to a minute a frame lasts 10 ms, so a segment spans 0.3 to 2.5 seconds.
constexpr int MIN_SEGMENT_FRAMES = 30;
constexpr int MAX_SEGMENT_FRAMES = 250;

// Both ends are inclusive, hence the + 1 in lengths.
struct Run {
    int begin;
    int end;
};

std::vector<Run> SpeechRuns(const std::vector<float> &levels, float threshold)
{
    std::vector<Run> runs;
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
        if (levels[i] <= threshold) {
            continue;
        }
        // After a run ending at frame 20, a loud frame 31 leaves a gap of 10 and extends it; frame
        // 32 would start a new run.
        if (!runs.empty() && i - runs.back().end - 1 <= MAX_GAP_FRAMES) {
            runs.back().end = i;
        } else {
            runs.push_back({i, i});
        }
    }
    return runs;
}
}  // namespace

void VoiceActivityDetector::SetChannels(int channels)
{
    mChannels = (channels >= 1 && channels <= MAX_CHANNELS) ? channels : 1;
    Reset();
}

void VoiceActivityDetector::Reset()
{
    mPartialFrame.clear();
    mFrameLevels.clear();
}

void VoiceActivityDetector::Feed(const uint8_t *bytes, size_t count)
{
    const size_t frameBytes = static_cast<size_t>(SAMPLES_PER_FRAME) * BYTES_PER_SAMPLE * mChannels;
    while (count > 0 && mFrameLevels.size() < MAX_FRAMES) {
        // Calls need not align with frames: an incomplete frame waits in mPartialFrame for the
        // next call.
        size_t take = std::min(count, frameBytes - mPartialFrame.size());
        mPartialFrame.insert(mPartialFrame.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (mPartialFrame.size() == frameBytes) {
            AddFrame(mPartialFrame.data());
            mPartialFrame.clear();
        }
    }
}

void VoiceActivityDetector::AddFrame(const uint8_t *frame)
{
    double energy = 0.0;
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        int16_t sample = 0;
        // Stepping over all channels reads only the first. The copy avoids a misaligned access, as
        // the bytes may start at any address.
        std::memcpy(&sample, frame + static_cast<size_t>(i) * mChannels * BYTES_PER_SAMPLE, sizeof(sample));
        energy += static_cast<double>(sample) * sample;
    }
    // Adding 1 keeps the logarithm finite: pure silence gives 0 dB, and a constant 1000 gives
    // about 60 dB.
    mFrameLevels.push_back(static_cast<float>(10.0 * std::log10(energy / SAMPLES_PER_FRAME + 1.0)));
}

SpeechSegment VoiceActivityDetector::FindSegment() const
{
    SpeechSegment segment;
    if (mFrameLevels.empty()) {
        return segment;
    }
    float floor = *std::min_element(mFrameLevels.begin(), mFrameLevels.end());
    // A floor of 35 dB gives a threshold of 47; a floor of 20 would give 32 and is raised to 40.
    std::vector<Run> runs = SpeechRuns(mFrameLevels, std::max(floor + SPEECH_OVER_FLOOR_DB, MIN_SPEECH_LEVEL_DB));
    if (runs.size() != 1) {
        return segment;
    }
    int length = runs[0].end - runs[0].begin + 1;
    if (length < MIN_SEGMENT_FRAMES || length > MAX_SEGMENT_FRAMES) {
        return segment;
    }
    double speech = 0.0;
    double noise = 0.0;
    for (int i = 0; i < static_cast<int>(mFrameLevels.size()); ++i) {
        (i >= runs[0].begin && i <= runs[0].end ? speech : noise) += mFrameLevels[i];
    }
    int noiseFrames = static_cast<int>(mFrameLevels.size()) - length;
    // A run includes its short pauses, so it can cover every frame; the quietest frame then serves
    // as the noise level.
    double noiseLevel = noiseFrames > 0 ? noise / noiseFrames : floor;
    segment.found = true;
    segment.beginFrame = runs[0].begin;
    segment.endFrame = runs[0].end;
    segment.snrDb = static_cast<float>(std::max(0.0, speech / length - noiseLevel));
    return segment;
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
