/*
 * Compares the cost of one 10 ms step of cepstral feature extraction with aubio's. Ours computes a
 * complete 25 ms frame on every step, while aubio takes only the new samples and keeps the rest of
 * its window between calls. The two produce different numbers of coefficients, so the times
 * compare per hop, not per coefficient.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include "signal/features/feature_computer.h"
#include "signal/features/speech_frames.h"
#include "signal/fixed/med_fft.h"

namespace {
using AudioEngine::LiteAsr::FEATURE_DIM;
using AudioEngine::LiteAsr::FEATURE_FRAME_LEN;
using AudioEngine::LiteAsr::FeatureComputer;

constexpr uint32_t HOP = 160;  // 10 ms at 16 kHz

// One 10 ms hop: our 40 coefficients of a 25 ms frame.
void BM_OursHop(benchmark::State &state)
{
    MedFftInitAllObjs();
    auto computer = std::make_unique<FeatureComputer>();
    // The same frame is computed in every iteration; its synthesis is not timed.
    const std::vector<int16_t> frame = WakeupTest::SpeechLikeFrame(FEATURE_FRAME_LEN, 150.0, 9000.0, 6);
    std::vector<int16_t> out(FEATURE_DIM);
    for (auto _ : state) {
        benchmark::DoNotOptimize(computer->ComputeFeature(frame.data(), FEATURE_FRAME_LEN, out.data(), FEATURE_DIM));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursHop)->Name("MfccHop/ours");

// One 10 ms hop of aubio: its phase vocoder over a 512-sample window, then 13 coefficients from
// 40 bands.
void BM_AubioHop(benchmark::State &state)
{
    aubio_pvoc_t *pvoc = new_aubio_pvoc(512, HOP);
    aubio_mfcc_t *mfcc = new_aubio_mfcc(512, 40, 13, 16000);
    fvec_t *hop = new_fvec(HOP);
    cvec_t *grain = new_cvec(512);
    fvec_t *coefficients = new_fvec(13);
    const std::vector<int16_t> samples = WakeupTest::SpeechLikeFrame(HOP, 150.0, 9000.0, 6);
    for (uint32_t i = 0; i < HOP; ++i) {
        // Scales 16-bit samples to aubio's float range: 16384 becomes 0.5.
        hop->data[i] = samples[i] / 32768.0f;
    }
    for (auto _ : state) {
        // The vocoder writes the spectrum into grain, which the next call reads, so this order
        // matters.
        aubio_pvoc_do(pvoc, hop, grain);
        aubio_mfcc_do(mfcc, grain, coefficients);
        benchmark::DoNotOptimize(coefficients->data);
        benchmark::ClobberMemory();
    }
    del_fvec(coefficients);
    del_cvec(grain);
    del_fvec(hop);
    del_aubio_mfcc(mfcc);
    del_aubio_pvoc(pvoc);
}
BENCHMARK(BM_AubioHop)->Name("MfccHop/aubio");

}  // namespace
