// The in-car engine in the continuous scene with the keyword stand-in in its default mode: one
// 10 ms WritePCM (ring push and feed) at 1, 2 and 6 channels with the allocations it makes on
// the host's thread, and one replay of the 28 ring blocks at 6 channels.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cdc_wakeup_engine.h"
#include "utils/file_util.h"
#include "../support/counting_new.h"

namespace {
using namespace AudioEngine::Wakeup;
using Clock = std::chrono::steady_clock;

// 5 ms write units: a ring block of two units is one 10 ms buffer of all channels.
constexpr int32_t UNIT_BYTES = 160;
// Audio time in one buffer, the base of the real-time percentage. The rate and invert flags turn
// that counter into elapsed time divided by its value: 10 microseconds per buffer at 2 channels
// gives 100 * 0.00001 / (0.01 * 2), or 0.05 percent.
constexpr double BUFFER_SECONDS = 0.01;
// At 10 ms a block this is 280 ms of audio.
constexpr int RING_BLOCKS = 28;

// Does nothing in its callbacks, so they add next to nothing to the measured times.
class SilentListener : public WakeupEngineListener {
public:
    void OnEvent(int, int, int, const char *, float) override {}
    void SetAcceleration(bool) override {}
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int, const ReportPcmInfo &) override {}
};

// Derives from the engine to reach its state test and its replay, which the benchmarks call
// directly.
class BenchCdcEngine : public CdcWakeupEngine {
public:
    bool Recognizing() { return HasState(STATE_RECOGNIZING); }
    void Replay()
    {
        // The lock is held for the whole replay, and taking it is part of the measured time.
        AudioEngine::Speech::Utils::AutoLock lock(&mEngineLock);
        WriteSilBufferToKws2();
    }
};

// A recognising in-car engine on a temporary tree, removed at the end.
class CarRoad {
public:
    explicit CarRoad(int channels)
    {
        char pattern[] = "/tmp/cdc_bench_XXXXXX";
        mRoot = mkdtemp(pattern) == nullptr ? std::string() : std::string(pattern);
        for (const char *dir : {"/res", "/lexicon", "/work"}) {
            AudioEngine::Speech::Utils::FileUtil::CheckAndCreateDir(mRoot + dir);
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before Init runs.
        std::ofstream(mRoot + "/res/wakeup_config.json") << R"({"VadConfig": [true]})";
        WakeupEngineParams params;
        params.mPhrase = "青穗青穗";
        params.mResPath = mRoot + "/res/x";
        params.mLexiconPath = mRoot + "/lexicon";
        params.mWorkPath = mRoot + "/work/";
        params.mChannels = channels;
        params.mBitsPerSample = 16;
        params.mSampleRate = 16000;
        // The unit size is for one channel and doesn't grow with the channel count; the buffers
        // written later are 2 * channels * UNIT_BYTES.
        params.mFrameBytes = UNIT_BYTES;
        mEngine->SetListener(std::make_shared<SilentListener>());
        mEngine->SetParameter("no_vpr");
        mEngine->SetParameter(R"({"WakeupScene": 6})");
        // Start is tried only if Init returned 0. The constructor reports failure through mReady
        // alone, so users must test it before feeding audio.
        mReady = mEngine->Init(&params) == 0 && Start();
    }
    ~CarRoad()
    {
        // The engine is released and destroyed before the tree is deleted, so that its files don't
        // vanish while it still exists.
        mEngine->Release();
        mEngine.reset();
        AudioEngine::Speech::Utils::FileUtil::DeleteDir(mRoot.c_str(), 0);
    }

    bool Start()
    {
        auto deadline = Clock::now() + std::chrono::seconds(5);
        // Start is repeated every millisecond until the engine reports that it is recognising, for
        // at most five seconds. The state is read once more for the return value.
        while (!mEngine->Recognizing() && Clock::now() < deadline) {
            mEngine->Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return mEngine->Recognizing();
    }

    std::string mRoot;
    bool mReady = false;
    std::unique_ptr<BenchCdcEngine> mEngine = std::make_unique<BenchCdcEngine>();
};

std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        // A repeatable pattern of byte values from 0 to 60, beginning 0, 50, 39, so that runs are
        // comparable without a random generator.
        out[i] = static_cast<uint8_t>((i * 7919) % 61);
    }
    return out;
}

void WritePcmPerBuffer(benchmark::State &state)
{
    const auto channels = static_cast<int>(state.range(0));
    CarRoad road(channels);
    if (!road.mReady) {
        state.SkipWithError("engine not recognising");
        return;
    }
    // Two units for each channel: 320 bytes for one channel and 1920 for six.
    std::vector<uint8_t> buffer = Noise(2u * static_cast<size_t>(channels) * UNIT_BYTES);
    // Read after the engine and the buffer are set up, so their allocations stay out of the count.
    const uint64_t allocationsBefore = tAllocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(road.mEngine->WritePCM(buffer.data(), static_cast<uint32_t>(buffer.size())));
    }
    state.counters["allocs_per_buffer"] = benchmark::Counter(
        static_cast<double>(tAllocations - allocationsBefore), benchmark::Counter::kAvgIterations);
    // Share of the buffer's 10 ms of audio spent per channel, in percent.
    state.counters["real_time_pct_per_channel"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BUFFER_SECONDS * channels / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(WritePcmPerBuffer)->Arg(1)->Arg(2)->Arg(6);

void ReplayOfTheRing(benchmark::State &state)
{
    constexpr int CHANNELS = 6;
    CarRoad road(CHANNELS);
    if (!road.mReady) {
        state.SkipWithError("engine not recognising");
        return;
    }
    std::vector<uint8_t> block = Noise(2u * CHANNELS * UNIT_BYTES);
    for (int i = 0; i < RING_BLOCKS; ++i) {
        // Pushes into the ring directly instead of through WritePCM, so filling it doesn't also
        // feed the audio. Six channels make 1920 bytes a block and 53760 for the 28 blocks.
        road.mEngine->WritePcmToSilBuffer(block.data(), static_cast<uint32_t>(block.size()));
    }
    for (auto _ : state) {
        // The loop pushes no further blocks, so only the replay and its lock are timed.
        road.mEngine->Replay();
    }
}
BENCHMARK(ReplayOfTheRing)->Unit(benchmark::kMicrosecond);
}  // namespace
