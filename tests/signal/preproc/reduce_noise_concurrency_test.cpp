/*
 * Compares the results of noise reduction and feature computation running on three threads at once
 * with results worked out beforehand on one thread. The two reduction threads take inputs of
 * different loudness, so a mix-up between them would change the samples. The threads only read the
 * inputs and references, and their one shared result is an atomic counter, read after all of them
 * have joined.
 */
#include "signal/preproc/reduce_noise.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "signal/features/feature_computer.h"
#include "signal/fixed/med_fft.h"
#include "signal/signal_test_util.h"

namespace {
using AudioEngine::LiteAsr::FeatureComputer;
using AudioEngine::SpeechUtils::ReduceNoise;

constexpr uint32_t MFCC_IN = AudioEngine::LiteAsr::FEATURE_FRAME_LEN;
constexpr uint32_t MFCC_OUT = AudioEngine::LiteAsr::FEATURE_DIM;

// ReduceNoise overwrites the samples it is given, so it gets a copy and the input can serve again
// in the next round. The array deleter matches the new[].
std::vector<int16_t> Reduced(const std::vector<int16_t> &input)
{
    std::shared_ptr<short> pcm(new short[input.size()], std::default_delete<short[]>());
    std::copy(input.begin(), input.end(), pcm.get());
    ReduceNoise(pcm, static_cast<unsigned>(input.size()));
    return std::vector<int16_t>(pcm.get(), pcm.get() + input.size());
}

std::vector<int16_t> Features(FeatureComputer &computer, const std::vector<int16_t> &pcm)
{
    std::vector<int16_t> out(MFCC_OUT);
    EXPECT_EQ(computer.ComputeFeature(pcm.data(), MFCC_IN, out.data(), MFCC_OUT), 0);
    return out;
}

// The chain's pools and the shared transform work array are serialised by the signal lock:
// two reductions and a feature computation running at once give their single-thread results.
TEST(ReduceNoiseConcurrencyTest, ParallelCallsGiveSingleThreadResults)
{
    MedFftInitAllObjs();
    const std::vector<int16_t> inputs[2] = {WakeupTest::Noise(16000, 3000, 41), WakeupTest::Noise(16000, 800, 42)};
    const std::vector<int16_t> expected[2] = {Reduced(inputs[0]), Reduced(inputs[1])};
    FeatureComputer computer;
    const std::vector<int16_t> speech = WakeupTest::Noise(MFCC_IN, 5000, 43);
    const std::vector<int16_t> expectedFeatures = Features(computer, speech);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop changes it while the threads are already
        // running.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                mismatches += Reduced(inputs[t]) != expected[t] ? 1 : 0;
            }
        });
    }
    threads.emplace_back([&] {
        // A computer of its own keeps this thread from sharing object state with the one that made
        // the reference.
        FeatureComputer own;
        for (int round = 0; round < 200; ++round) {
            mismatches += Features(own, speech) != expectedFeatures ? 1 : 0;
        }
    });
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}
}  // namespace
