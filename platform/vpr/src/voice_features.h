#ifndef VPR_VOICE_FEATURES_H
#define VPR_VOICE_FEATURES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioEngine {
namespace Vpr {

constexpr size_t BAND_COUNT = 20;
using BandFrame = std::array<float, BAND_COUNT>;

// Log mel-band energies of the voiced 25 ms frames (10 ms apart) of 16-bit mono audio, each
// frame less its own mean so that loudness does not count. A frame is voiced when it is loud
// in absolute terms and within 35 dB of the loudest frame.
std::vector<BandFrame> VoicedBandFrames(const int16_t *samples, size_t count, float sampleRate);

}  // namespace Vpr
}  // namespace AudioEngine

#endif
