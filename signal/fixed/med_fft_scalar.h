#ifndef WAKEUP_SIGNAL_MED_FFT_SCALAR_H
#define WAKEUP_SIGNAL_MED_FFT_SCALAR_H

// The scalar transform: the reference every vector path equals bit for bit, and the fallback
// where no vector layer is built. The pieces take a first index so that a vector path can leave
// an odd tail to them.

#include <cstdint>

#include "signal/fixed/codec_op.h"
#include "signal/fixed/med_fft.h"

// Shared by the scalar and vector transforms and their tables: a plan has at most five stages.
constexpr int32_t MED_FFT_MAX_STAGES = 5;
constexpr int16_t MED_FFT_FORWARD = 0;
constexpr int16_t MED_FFT_INVERSE = 1;
constexpr int16_t MED_FFT_ONE_FIFTH_Q15 = 6553;

// One stage of an object: radix p, span m and twiddle stride f (the number of groups).
struct MedFftStage {
    int32_t radix;
    int32_t span;
    int32_t stride;
};

MedFftStage MedFftStageOf(const MedFftObj &obj, int32_t j);

// The butterflies k = first..m-1 of one group of a stage, in place on block.
void MedFftScalarButterflies(const MedFftObj &obj, const MedFftStage &stage, Cpx16 *block, int32_t first);

// Decimation in time: dst[i] = src[permutation[i]], then the stages, innermost first.
void MedFftScalarCmpx(const MedFftObj &obj, const int16_t *src, Cpx16 *dst);

// Complex result (already divided by N) to the spectrum layout: DC and Nyquist, then bins
// first..N/2 (first >= 1); the sums wrap on purpose.
void MedFftScalarUniteFreq(const MedFftObj &obj, const Cpx16 *z, int16_t *out, int32_t first);

// Spectrum to the complex input of the inverse, as pairs: element 0, then bins first..N/2
// (first >= 1); in place when x == z.
void MedFftScalarSplitFreq(const MedFftObj &obj, const int16_t *x, int16_t *z, int32_t first);

// Whole scalar transforms on the given work array (N values), same contract as MedFftFft and MedFftIfft.
void MedFftScalarFft(const MedFftObj &obj, const int16_t *in, int16_t *out, Cpx16 *work);
void MedFftScalarIfft(const MedFftObj &obj, const int16_t *in, int16_t *out, Cpx16 *work);

// The scalar transforms of an object index on the shared work array (the caller holds SignalChainLock()).
void MedFftFftScalar(int32_t index, const int16_t *in, int16_t *out);
void MedFftIfftScalar(int32_t index, const int16_t *in, int16_t *out);

#endif
