#ifndef VPR_VOICE_FEATURES_H
#define VPR_VOICE_FEATURES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioEngine {
namespace Vpr {

// The spectral envelope of one frame: cepstral coefficients 1 to FEATURE_COUNT of its log
// mel-band energies. Leaving out coefficient 0 drops the loudness; stopping early smooths away
// the pitch harmonics, so the envelope mostly shows the speaker's vocal tract.
constexpr size_t FEATURE_COUNT = 12;
using VoiceFrame = std::array<float, FEATURE_COUNT>;

// The voiced 25 ms frames (10 ms apart) of 16-bit mono audio. A frame is voiced when it is
// loud in absolute terms and within 35 dB of the loudest frame.
std::vector<VoiceFrame> VoicedFrames(const int16_t *samples, size_t count, float sampleRate);

}  // namespace Vpr
}  // namespace AudioEngine

#endif
