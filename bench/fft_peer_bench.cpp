/*
 * Compares a 16-bit 640-point real FFT with kissfft, forward and inverse, on the same synthetic
 * speech-like frame. Tables, buffers and input are prepared before each timing loop, so the loops
 * hold just the transform and the barriers that keep the optimiser from dropping its output. The
 * benchmark names pair up by direction, with the implementation after the slash.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include "signal/features/speech_frames.h"
#include "signal/fixed/med_fft.h"

namespace {
constexpr int REAL_LENGTH = 640;

std::vector<int16_t> Signal()
{
    return WakeupTest::SpeechLikeFrame(REAL_LENGTH, 170.0, 9000.0, 4);
}

void BM_OursForward(benchmark::State &state)
{
    MedFftInitAllObjs();
    const std::vector<int16_t> in = Signal();
    std::vector<int16_t> out(REAL_LENGTH);
    for (auto _ : state) {
        MedFftFft(MED_FFT_640, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursForward)->Name("Fft640Forward/ours");

void BM_OursInverse(benchmark::State &state)
{
    MedFftInitAllObjs();
    const std::vector<int16_t> in = Signal();
    std::vector<int16_t> spectrum(REAL_LENGTH);
    std::vector<int16_t> out(REAL_LENGTH);
    // The spectrum is made once outside the loop, so only the inverse is timed.
    MedFftFft(MED_FFT_640, in.data(), spectrum.data());
    for (auto _ : state) {
        // The inverse transform is selected by adding the offset to the forward identifier.
        MedFftIfft(MED_FFT_640 + MED_FFT_INVERSE_OFFSET, spectrum.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursInverse)->Name("Fft640Inverse/ours");

void BM_KissForward(benchmark::State &state)
{
    kiss_fftr_cfg cfg = kiss_fftr_alloc(REAL_LENGTH, 0, nullptr, nullptr);
    const std::vector<int16_t> signal = Signal();
    // Conversion to kissfft's scalar type happens here, outside the timing.
    std::vector<kiss_fft_scalar> in(signal.begin(), signal.end());
    // A real input of 640 samples has 321 distinct bins, from 0 to the Nyquist frequency.
    std::vector<kiss_fft_cpx> out(REAL_LENGTH / 2 + 1);
    for (auto _ : state) {
        kiss_fftr(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    kiss_fftr_free(cfg);
}
BENCHMARK(BM_KissForward)->Name("Fft640Forward/kissfft");

void BM_KissInverse(benchmark::State &state)
{
    // A kissfft configuration serves one direction, set by the second argument, so preparing the
    // spectrum and inverting it need one each.
    kiss_fftr_cfg forward = kiss_fftr_alloc(REAL_LENGTH, 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(REAL_LENGTH, 1, nullptr, nullptr);
    const std::vector<int16_t> signal = Signal();
    std::vector<kiss_fft_scalar> in(signal.begin(), signal.end());
    std::vector<kiss_fft_cpx> spectrum(REAL_LENGTH / 2 + 1);
    std::vector<kiss_fft_scalar> out(REAL_LENGTH);
    kiss_fftr(forward, in.data(), spectrum.data());
    for (auto _ : state) {
        kiss_fftri(inverse, spectrum.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
}
BENCHMARK(BM_KissInverse)->Name("Fft640Inverse/kissfft");

}  // namespace
