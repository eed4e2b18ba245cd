#ifndef WAKEUP_SNR_INFO_H
#define WAKEUP_SNR_INFO_H

#include <cstdint>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// A located word in a buffer of 16 kHz samples (frames of 160 samples) and what was measured of it.
struct SnrInfo {
    uint32_t mBufLen = 0;      // samples in the buffer
    uint32_t mStartFrame = 0;  // first frame of the word, at least 1 so that noise precedes it
    uint32_t mEndFrame = 0;    // last frame of the word, above the first
    float mEnergy = 0.0f;      // level of the word in dB
    float mSnr = 0.0f;         // signal-to-noise ratio in dB
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
