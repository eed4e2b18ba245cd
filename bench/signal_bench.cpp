/*
 * Times the IIR filter on a 10 ms buffer and two SNR calls on a two-second one, all on synthetic
 * samples. Both SNR benchmarks take their input from TwoSecondsWithWord, which fills the samples
 * and the SnrInfo that describes them, so it has to run before the timed loop.
 */
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "iir_filter.h"
#include "signal/signal_test_util.h"
#include "signal/snr.h"

namespace {
using AudioEngine::Speech::Utils::Snr;
using AudioEngine::Speech::Utils::SnrInfo;
using AudioEngine::Wakeup::IIRFilter;
using WakeupTest::FRAME;

// One 10 ms host buffer of interleaved channels, filtered in place as the engines do.
void BM_IirFilter10ms(benchmark::State &state)
{
    const auto channels = static_cast<size_t>(state.range(0));
    std::vector<int16_t> buffer = WakeupTest::Noise(FRAME * channels, 20000, 1);
    IIRFilter filter;
    for (auto _ : state) {
        // The buffer is not refilled, so each pass filters the output of the one before. The
        // length passed counts the samples of all channels together.
        filter.Filter(buffer.data(), static_cast<uint32_t>(buffer.size()));
        benchmark::ClobberMemory();
    }
    state.counters["samples"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_IirFilter10ms)->Arg(1)->Arg(6);

// Two seconds of noise with an 800 ms word after 1 s.
std::vector<int16_t> TwoSecondsWithWord(SnrInfo &info)
{
    std::vector<int16_t> buffer = WakeupTest::Noise(32000, 300, 2);
    // The sine covers frames 100 up to 100 + 80 = 180; change these numbers together with the
    // marks set below.
    WakeupTest::AddSine(buffer, 100 * FRAME, 80 * FRAME, 3000.0, 1000.0);
    info.mBufLen = static_cast<uint32_t>(buffer.size());
    info.mStartFrame = 100;
    info.mEndFrame = 180;
    return buffer;
}

void BM_SnrCalc2s(benchmark::State &state)
{
    SnrInfo info;
    std::vector<int16_t> buffer = TwoSecondsWithWord(info);
    Snr snr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snr.SnrCalc(buffer.data(), info));
    }
}
BENCHMARK(BM_SnrCalc2s);

void BM_SnrCheck2s(benchmark::State &state)
{
    SnrInfo info;
    std::vector<int16_t> buffer = TwoSecondsWithWord(info);
    Snr snr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snr.SnrCheck(buffer.data(), info, 2));
    }
}
BENCHMARK(BM_SnrCheck2s);

}  // namespace
