// The wake-up road with both stand-ins in their default mode: the host thread's cost of one
// 10 ms WritePCM, and the time from the end-of-audio mark to the wake-up result reaching the
// listener (median and 99th percentile as counters).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine_bench_road.h"
#include "wakeup_engine.h"

namespace {
using namespace AudioEngine::Wakeup;
using EngineBench::Clock;

constexpr uint32_t BUFFER_BYTES = EngineBench::FRAME_BYTES_PER_CHANNEL;

class BenchEngine : public WakeupEngine {
public:
    bool Recognizing() { return HasState(STATE_RECOGNIZING); }
};

// An initialised engine on a temporary tree.
class Road {
public:
    Road()
    {
        WakeupEngineParams params = mTree.Params(1);
        mEngine->SetListener(mListener);
        mReady = mEngine->Init(&params) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Road()
    {
        mEngine->Release();
        mEngine.reset();
    }

    bool Start()
    {
        mEngine->Start();
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!mEngine->Recognizing() && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        return mEngine->Recognizing();
    }

    EngineBench::Tree mTree;
    bool mReady = false;
    std::shared_ptr<EngineBench::ResultListener> mListener = std::make_shared<EngineBench::ResultListener>();
    std::unique_ptr<BenchEngine> mEngine = std::make_unique<BenchEngine>();
};

void WritePcmPerBuffer(benchmark::State &state)
{
    Road road;
    const std::vector<uint8_t> word = EngineBench::Word(1, 0);
    std::vector<uint8_t> audio = word;
    size_t at = word.size();
    for (auto _ : state) {
        if (at + BUFFER_BYTES > word.size()) {
            state.PauseTiming();
            road.mEngine->Cancel();
            if (!road.mReady || !road.Start()) {
                state.SkipWithError("engine not recognising");
                break;
            }
            audio = word;
            at = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(road.mEngine->WritePCM(audio.data() + at, BUFFER_BYTES));
        at += BUFFER_BYTES;
    }
}
BENCHMARK(WritePcmPerBuffer);

void EndOfAudioToResult(benchmark::State &state)
{
    Road road;
    const std::vector<uint8_t> word = EngineBench::Word(1, 0);
    std::vector<double> latencies;
    for (auto _ : state) {
        if (!road.mReady || !road.Start()) {
            state.SkipWithError("engine not recognising");
            break;
        }
        std::vector<uint8_t> audio = word;
        for (size_t at = 0; at + BUFFER_BYTES <= audio.size(); at += BUFFER_BYTES) {
            road.mEngine->WritePCM(audio.data() + at, BUFFER_BYTES);
        }
        uint64_t before = road.mListener->Results();
        auto begin = Clock::now();
        road.mEngine->SetParameter("end_of_pcm");
        auto end = road.mListener->WaitForResult(before);
        double seconds = std::chrono::duration<double>(end - begin).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e3;
    }
}
BENCHMARK(EndOfAudioToResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
}  // namespace
