/*
 * Runs FFT-based feature extraction, FFT initialisation and a bare transform on four threads at
 * once and checks that nothing disturbs the numbers. Reference results are first computed on the
 * main thread, then the same inputs go through again under load. The two extraction threads set
 * the length of the run; the other two loop on a shared flag until both have been joined.
 */
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "auto_lock.h"
#include "signal/features/feature_computer.h"
#include "signal/features/speech_frames.h"
#include "signal/fixed/med_fft.h"
#include "signal/fixed/signal_lock.h"

namespace {
using AudioEngine::LiteAsr::FEATURE_DIM;
using AudioEngine::LiteAsr::FEATURE_FRAME_LEN;
using AudioEngine::LiteAsr::FeatureComputer;
using AudioEngine::Speech::Utils::AutoLock;
using Samples = std::vector<int16_t>;

constexpr int FRAMES = 60;

std::vector<Samples> Frames(uint32_t seed)
{
    std::vector<Samples> frames;
    for (int i = 0; i < FRAMES; ++i) {
        frames.push_back(WakeupTest::SpeechLikeFrame(FEATURE_FRAME_LEN, 100.0 + 3.0 * i, 9000.0, seed + i));
    }
    return frames;
}

// Builds a new FeatureComputer on every call, so two threads calling this share no computer
// object, only whatever the FFT library itself shares.
std::vector<Samples> Features(const std::vector<Samples> &frames)
{
    auto computer = std::make_unique<FeatureComputer>();
    std::vector<Samples> features;
    for (const Samples &frame : frames) {
        Samples out(FEATURE_DIM);
        (void)computer->ComputeFeature(frame.data(), FEATURE_FRAME_LEN, out.data(), FEATURE_DIM);
        features.push_back(out);
    }
    return features;
}

// Two engines computing features, a third filling the FFT objects again and a fourth running
// its own transforms under the chain lock: every result equals the one of a single thread.
TEST(FeatureComputerConcurrencyTest, ThreadsOnTheirOwnObjectsGiveSingleThreadResults)
{
    // Comes before the baselines because they already need filled FFT objects.
    MedFftInitAllObjs();
    const std::vector<Samples> framesA = Frames(1);
    const std::vector<Samples> framesB = Frames(500);
    const std::vector<Samples> expectedA = Features(framesA);
    const std::vector<Samples> expectedB = Features(framesB);
    const Samples chainInput = WakeupTest::SpeechLikeFrame(640, 170.0, 12000.0, 9);
    Samples expectedChain(640);
    MedFftFft(MED_FFT_640, chainInput.data(), expectedChain.data());

    std::atomic<bool> done{false};
    std::vector<Samples> gotA;
    std::vector<Samples> gotB;
    std::atomic<int> chainMismatches{0};
    std::thread a([&] { gotA = Features(framesA); });
    std::thread b([&] { gotB = Features(framesB); });
    std::thread init([&] {
        while (!done.load()) {
            MedFftInitAllObjs();
        }
    });
    std::thread chain([&] {
        Samples spectrum(640);
        while (!done.load()) {
            {
                // The inner block ends the lock before the comparison and the yield, so it is held
                // only for the transform.
                AutoLock lock(SignalChainLock());
                MedFftFft(MED_FFT_640, chainInput.data(), spectrum.data());
            }
            if (spectrum != expectedChain) {
                ++chainMismatches;
            }
            std::this_thread::yield();
        }
    });
    a.join();
    b.join();
    // Must follow both joins and precede the next two: the looping threads leave only on this
    // flag, and joining them earlier would hang.
    done.store(true);
    init.join();
    chain.join();
    EXPECT_EQ(gotA, expectedA);
    EXPECT_EQ(gotB, expectedB);
    EXPECT_EQ(chainMismatches.load(), 0);
}

}  // namespace
