#ifndef WAKEUP_MED_AEC_BINS_H
#define WAKEUP_MED_AEC_BINS_H

#include <cstdint>

// Spectra of the echo canceller: 640-point transforms of two frames, in the transform's layout
// (element 0 the DC value, element 1 the Nyquist value, then the real and imaginary parts of
// bins 1..319). Per-bin values (powers, step sizes) are kept in bin order 0..320.
constexpr int MED_AEC_L = 320;
constexpr int MED_AEC_N = 640;
constexpr int MED_AEC_BINS = MED_AEC_N / 2 + 1;
constexpr int MED_AEC_NYQUIST = MED_AEC_N / 2;

// Real and imaginary element of bin k (the imaginary part of DC and Nyquist is 0).
inline int16_t BinRe(const int16_t *spectrum, int k)
{
    return k == 0 ? spectrum[0] : (k == MED_AEC_NYQUIST ? spectrum[1] : spectrum[2 * k]);
}
inline int16_t BinIm(const int16_t *spectrum, int k)
{
    return (k == 0 || k == MED_AEC_NYQUIST) ? 0 : spectrum[2 * k + 1];
}

// acc = the sum over j of weights[j] x spectra[j] (complex, Q31 x Q15 products).
void MedAecSpectralMulAccum(const int32_t *const weights[], const int16_t *const spectra[], int count, int32_t *acc);
// Second half of the inverse transform of acc shifted right by shift (rounded, saturated): the
// linear estimate of a frame.
void MedAecEstimate(const int32_t *acc, int16_t shift, int16_t *estimate);
// Spectrum of (a frame of zeros, frame).
void MedAecZeroPadSpectrum(const int16_t *frame, int16_t *spectrum);
// |X[k]|^2 in bin order.
void MedAecPowerSpectrum(const int16_t *spectrum, int32_t *power);
// Sum over n samples of (a x b) >> 6, saturated to 32 bits.
int32_t MedAecEnergy(const int16_t *a, const int16_t *b, int n);
// Limits a filter spectrum to its first half in time: inverse transform, second half zeroed,
// forward transform; normalised in time so that the forward transform keeps its precision.
void MedAecConstrain16(int16_t *spectrum);
// Largest magnitude of n 32-bit values (0 for none).
int32_t MedAecPeak32(const int32_t *x, int n);
// A 32-bit spectrum to 16 bits: Saturate(LShrR(w, shift)) per element.
void MedAecToBlock16(const int32_t *w, int16_t shift, int16_t *block);
// Back to 32 bits: LShl(block, shift) per element, stored or added (LAdd) to w.
void MedAecFromBlock16(const int16_t *block, int16_t shift, bool accumulate, int32_t *w);

// The scalar references of the routines above with a vector path; the vector paths equal them
// bit for bit.
int32_t MedAecEnergyScalar(const int16_t *a, const int16_t *b, int n);
int32_t MedAecPeak32Scalar(const int32_t *x, int n);
void MedAecToBlock16Scalar(const int32_t *w, int16_t shift, int16_t *block);
void MedAecFromBlock16Scalar(const int16_t *block, int16_t shift, bool accumulate, int32_t *w);
void MedAecSpectralMulAccumScalar(const int32_t *const weights[], const int16_t *const spectra[], int count,
    int32_t *acc);
// Frame difference a - b, saturated.
void MedAecSubFrame(const int16_t *a, const int16_t *b, int16_t *out);

// Bits of headroom a 16-bit filter spectrum keeps for the unscaled inverse transform: its
// largest element stays below 2^5, so no sum of 640 elements leaves 16 bits.
constexpr int16_t MED_AEC_CONSTRAINT_BITS = 5;

#endif
