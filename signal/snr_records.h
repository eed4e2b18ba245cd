#ifndef WAKEUP_SNR_RECORDS_H
#define WAKEUP_SNR_RECORDS_H

#include <cstdint>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// The word as a run of samples.
struct SpeechInfo {
    uint32_t mStart = 0;  // first sample
    uint32_t mEnd = 0;    // last sample, inclusive
    uint32_t mLen = 0;
};

// A request for a noise measurement over a region of samples.
struct NoiseBufferInfo {
    const int16_t *mBuf = nullptr;  // first sample of the region
    int32_t mBuffLen = 0;           // samples that may be read from mBuf; must exceed 2
    int32_t mSpeechLen = 0;         // speech samples after the region that the search may enter
    int32_t mBackgdMaxLen = 0;      // samples in the region
    int32_t mMaxLen = 0;            // samples measured when the region begins with silence
};

// One noise window before the word.
struct NoiseInfo {
    float mEnergy = 0.0f;  // mean square
    float mSnr = 0.0f;     // dB
};

// Block counters of the clipping test over the samples mStartSample up to mEndSample.
struct SoundInfo {
    uint32_t mRegion1Count = 0;
    uint32_t mRegion2Count = 0;
    uint32_t mSumCount = 0;
    uint32_t mStartSample = 0;
    uint32_t mEndSample = 0;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
