/*
 * Times the DTW feature network in two ways: a whole utterance turned into a template in one call,
 * and the steady 20 ms step of a running utterance. The step benchmark joins the feature computer,
 * the context buffer and the network by hand, and carries context and network state from one
 * iteration to the next.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "enroll/dtw_computer.h"
#include "signal/features/feature_computer.h"
#include "signal/features/speech_frames.h"
#include "signal/fixed/med_fft.h"

namespace {
using AudioEngine::LiteAsr::FeatureComputer;
using AudioEngine::Wakeup::DTW_CONTEXT_LEN;
using AudioEngine::Wakeup::DTW_FEATURE_DIM;
using AudioEngine::Wakeup::DTW_MAX_PCM_LEN;
using AudioEngine::Wakeup::DTW_PCM_WINDOW_LEN;
using AudioEngine::Wakeup::DtwComputer;

// The template of a whole 1.2 s utterance: 120 steps of 10 ms, 56 frames.
void BM_DtwTemplate1200ms(benchmark::State &state)
{
    const std::vector<int16_t> pcm = WakeupTest::SpeechLikeFrame(DTW_MAX_PCM_LEN, 140.0, 6000.0, 8);
    size_t values = 0;
    for (auto _ : state) {
        // A fresh computer per iteration keeps one template from affecting the next; its
        // allocation, construction and destruction are part of the measured time.
        auto dtw = std::make_unique<DtwComputer>();
        const std::vector<int16_t> result = dtw->GetDtwTemplate(pcm.data(), DTW_MAX_PCM_LEN);
        values = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    // The result is a flat array with 32 values to a frame, so 56 frames mean 1792 values.
    state.counters["frames"] = static_cast<double>(values / 32);
}
BENCHMARK(BM_DtwTemplate1200ms)->Unit(benchmark::kMicrosecond);

// One 20 ms step in the middle of an utterance: a feature, two context pushes, and the
// incremental network step (the odd index computes nothing).
void BM_DtwStep20ms(benchmark::State &state)
{
    MedFftInitAllObjs();
    const std::vector<int16_t> window = WakeupTest::SpeechLikeFrame(DTW_PCM_WINDOW_LEN, 140.0, 6000.0, 9);
    std::vector<int16_t> context(DTW_CONTEXT_LEN, 0);
    std::vector<int16_t> feature(DTW_FEATURE_DIM, 0);
    FeatureComputer computer;
    DtwComputer dtw;
    // Index 0 runs once outside the timing, so the loop starts at 2 with the network already
    // begun.
    dtw.ComputeDtw(0, context.data(), DTW_CONTEXT_LEN);
    uint32_t index = 2;
    for (auto _ : state) {
        (void)computer.ComputeFeature(window.data(), DTW_PCM_WINDOW_LEN, feature.data(), DTW_FEATURE_DIM);
        dtw.UpdateBuffShort(context.data(), DTW_CONTEXT_LEN, feature.data(), DTW_FEATURE_DIM);
        dtw.ComputeDtw(index, context.data(), DTW_CONTEXT_LEN);
        dtw.UpdateBuffShort(context.data(), DTW_CONTEXT_LEN, feature.data(), DTW_FEATURE_DIM);
        dtw.ComputeDtw(index + 1, context.data(), DTW_CONTEXT_LEN);
        // Stepping by two keeps index even and index + 1 odd, so each iteration holds one
        // computing call and one idle call.
        index += 2;
        benchmark::DoNotOptimize(dtw.mLayer4Out);
    }
}
BENCHMARK(BM_DtwStep20ms)->Unit(benchmark::kMicrosecond);

}  // namespace
