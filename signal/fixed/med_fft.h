#ifndef WAKEUP_SIGNAL_MED_FFT_H
#define WAKEUP_SIGNAL_MED_FFT_H

// Fixed-point real FFT of 128, 256, 320, 512, 640 and 1024 samples over a mixed-radix (2, 4, 5)
// complex FFT of half the length. Twelve objects, forward ones 0..5 and inverse ones 6..11 in
// that order of lengths, are named by index. The forward transform divides by the length and the
// inverse does not, so the inverse undoes the forward.
//
// Spectrum layout (2N int16 for a real length 2N): element 0 the DC value, element 1 the Nyquist
// value, then the real and imaginary parts of bins 1..N-1.
//
// Every transform uses one static work array: whoever runs a transform holds SignalChainLock().

#include <cstdint>

constexpr int32_t MED_FFT_OBJ_NUM = 12;
constexpr int32_t MED_FFT_MAX_POINTS = 512;

// Forward object indices by real length; the inverse of index i is i + MED_FFT_INVERSE_OFFSET.
constexpr int32_t MED_FFT_128 = 0;
constexpr int32_t MED_FFT_256 = 1;
constexpr int32_t MED_FFT_320 = 2;
constexpr int32_t MED_FFT_512 = 3;
constexpr int32_t MED_FFT_640 = 4;
constexpr int32_t MED_FFT_1024 = 5;
constexpr int32_t MED_FFT_INVERSE_OFFSET = 6;

struct MedFftObj {
    int16_t direction;           // 0 forward, 1 inverse
    int16_t points;              // N complex points, half the real length
    const int32_t *twiddles;     // N packed complex W[k]
    const int32_t *uniteFactors; // N packed complex U[k], real <-> complex spectrum
    const int16_t *stages;       // (radix, span) pairs in table order
    const int16_t *permutation;  // N input indices, one per work-array position
    int16_t stageCount;
};

// Fills the twelve objects once per process; later calls change nothing and may run while
// another thread transforms.
void MedFftInitAllObjs();

// The object of an index, for inspection; null outside 0..11.
const MedFftObj *MedFftGetObj(int32_t index);

// Forward real transform with object 0..5: in holds 2N samples, out receives 2N int16 in the
// spectrum layout as X[k] / (2N). in and out may be the same array.
void MedFftFft(int32_t index, const int16_t *in, int16_t *out);

// Inverse real transform with object 6..11: in holds a spectrum, out receives 2N samples.
// in and out may be the same array.
void MedFftIfft(int32_t index, const int16_t *in, int16_t *out);

#endif
