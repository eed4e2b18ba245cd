/*
 * Calls one const Snr object from four threads and compares each result with the one the same
 * buffer gave before the threads started. Every thread has its own buffer, and Measure builds a
 * new record on each call, so the Snr object is what they share.
 */
#include "signal/snr.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "signal/signal_test_util.h"

namespace {
using AudioEngine::Speech::Utils::Snr;
using AudioEngine::Speech::Utils::SnrInfo;
using WakeupTest::FRAME;

struct Result {
    bool calc = false;
    float energy = 0.0f;
    float snr = 0.0f;
    bool check = false;
    bool saturated = false;

    // Floats are compared exactly, since the same samples taken through the same steps must give
    // the same bits.
    bool operator==(const Result &other) const
    {
        return calc == other.calc && energy == other.energy && snr == other.snr && check == other.check &&
            saturated == other.saturated;
    }
};

// Frames 100 to 180 are samples 16000 to 28799, just where the test adds its sine. The outputs of
// SnrCalc are copied out before the same record goes on to SnrCheck.
Result Measure(const Snr &snr, const std::vector<int16_t> &buffer)
{
    SnrInfo info;
    info.mBufLen = static_cast<uint32_t>(buffer.size());
    info.mStartFrame = 100;
    info.mEndFrame = 180;
    Result result;
    result.calc = snr.SnrCalc(buffer.data(), info);
    result.energy = info.mEnergy;
    result.snr = info.mSnr;
    result.check = snr.SnrCheck(buffer.data(), info, 2);
    result.saturated = snr.CalSoundSaturation(buffer.data(), info.mBufLen, 100, 180, {80.0f, 85.0f, 0.5f, 0.5f});
    return result;
}

// One shared object serves calls from several threads on their own records.
TEST(SnrConcurrencyTest, SharedObjectGivesEachThreadItsOwnResult)
{
    constexpr int THREADS = 4;
    const Snr snr;
    std::vector<std::vector<int16_t>> buffers;
    std::vector<Result> expected;
    for (int t = 0; t < THREADS; ++t) {
        buffers.push_back(WakeupTest::Noise(32000, 100 + 200 * t, 30 + t));
        WakeupTest::AddSine(buffers.back(), 100 * FRAME, 80 * FRAME, 3000.0, 1000.0);
        expected.push_back(Measure(snr, buffers.back()));
    }
    // Each thread writes its own element, so the counts need no lock or atomic, and they are read
    // after the joins.
    std::vector<int> mismatches(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                mismatches[t] += Measure(snr, buffers[t]) == expected[t] ? 0 : 1;
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(THREADS, 0));
}

}  // namespace
