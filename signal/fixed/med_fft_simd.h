#ifndef WAKEUP_SIGNAL_MED_FFT_SIMD_H
#define WAKEUP_SIGNAL_MED_FFT_SIMD_H

// The vector transform, equal bit for bit to the scalar one (med_fft_scalar.h), built only with
// a vector layer (signal/fixed/simd.h).

#include <cstdint>

#include "signal/fixed/codec_op.h"
#include "signal/fixed/med_fft.h"
#include "signal/fixed/simd.h"

#ifdef WAKEUP_SIGNAL_SIMD
// Lays out an object's twiddles and unite factors per stage in the two factor forms; run once
// per object while the objects are filled.
void MedFftSimdFillTables(int32_t index, const MedFftObj &obj);

// Same contract as MedFftFft and MedFftIfft, on the given work array (N values).
void MedFftSimdFft(int32_t index, const int16_t *in, int16_t *out, Cpx16 *work);
void MedFftSimdIfft(int32_t index, const int16_t *in, int16_t *out, Cpx16 *work);
#endif

#endif
