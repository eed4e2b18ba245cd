#ifndef WAKEUP_FEATURE_COMPUTER_H
#define WAKEUP_FEATURE_COMPUTER_H

#include <cstdint>

#include "mfcc_tables.h"

namespace AudioEngine {
namespace LiteAsr {

constexpr uint32_t FEATURE_FRAME_LEN = 400;  // 25 ms at 16 kHz
constexpr uint32_t FEATURE_FFT_LEN = 512;
constexpr uint32_t FEATURE_DIM = MFCC_COEFFICIENT_NUM;
constexpr uint32_t FEATURE_BUFFER_LEN = 4100;

// Turns one 400-sample frame into 40 Q7 cepstral coefficients with the saturating fixed-point
// operators and the 512-point real transform. The FFT objects must have been filled
// (MedFftInitAllObjs) first. One object serves one thread at a time; the transform step holds
// the signal chain lock, so features may be computed while other engines run the chain.
class FeatureComputer {
public:
    FeatureComputer();

    // 0 with 40 coefficients in out; -1 (out untouched) for a null pointer, inLen < 400 or
    // outLen != 40. Reads exactly the first 400 samples.
    int32_t ComputeFeature(const int16_t *in, uint32_t inLen, int16_t *out, uint32_t outLen);

    // The steps of ComputeFeature; each logs and does nothing (or gives 0) on a null pointer.
    void VecMul2(const int16_t *in, int16_t *out, uint32_t n) const;
    // Subtracts the mean of a 400-sample frame.
    void RemoveDcOffset(const int16_t *in, int16_t *out, uint32_t n) const;
    void PreEmphasize(const int16_t *in, int16_t *out, uint32_t n, int16_t coefficient) const;
    // window holds the first n / 2 entries of a symmetric window.
    void Window(const int16_t *in, int16_t *out, const int16_t *window, uint32_t n) const;
    void PadZero(int16_t *buffer, uint32_t len, uint32_t total) const;
    // Runs the transform without taking the signal chain lock: the caller holds it.
    void RealFft(const int16_t *in, int16_t *out, uint32_t n) const;
    // Power of bins 0 .. n/2 - 1 of an n-value spectrum.
    void FftToAmp(const int16_t *spectrum, int32_t *out, uint32_t n) const;
    int32_t FeatureVecDotMpyLs(const int32_t *x, const int16_t *y, uint32_t n) const;
    void MelFilter(const int32_t *power, uint32_t length, int32_t *out, uint32_t filterCount,
        const MelBanks *banks) const;
    // Natural logarithm in Q8 of energies that carry a gain of 2^(2 shift).
    void FeatureVecLn(const int32_t *in, int16_t *out, uint32_t n, int16_t shift) const;
    void DctTransform(const int16_t *in, int32_t *out, uint32_t n, const int16_t *matrix) const;
    void Scale(const int32_t *in, int16_t *out, uint32_t n, const int16_t *scale) const;

private:
    // A stage producing 32-bit values keeps them in the same storage, never reinterpreted.
    union WorkBuffer {
        int16_t mSamples[FEATURE_BUFFER_LEN];
        int32_t mValues[FEATURE_BUFFER_LEN / 2];
    };

    WorkBuffer &GetOutputBuff();
    WorkBuffer &GetInputBuff();
    void SwapPqBuff();

    uint8_t mPingPong = 0;
    WorkBuffer mBuffers[2];
};

}  // namespace LiteAsr
}  // namespace AudioEngine

#endif
