// The manager's WritePCM against the chosen engine's own (10 ms buffers, one and six channels),
// with the library's allocations per buffer on the host thread, and the whisper road's time
// from the end-of-audio mark to the wake-up result (median and 99th percentile as counters).
// The keyword stand-in runs in its default mode; the voice print is off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine_bench_road.h"
#include "../support/counting_new.h"
#include "wakeup_engine.h"
#include "wakeup_engine_manager.h"


namespace {
using namespace AudioEngine::Wakeup;
using EngineBench::Clock;

// Buffers of one recognition before it is restarted, below the two-second store.
constexpr size_t BUFFERS_PER_RECOGNITION = 150;
// Time for the workers to take a start, while the clock is paused.
constexpr std::chrono::milliseconds START_SETTLE(20);

// Anything with Start, Cancel and WritePCM: the manager or one engine.
template <typename Host>
void FeedRecognitions(benchmark::State &state, Host &host, int channels)
{
    const uint32_t bufferBytes = EngineBench::FRAME_BYTES_PER_CHANNEL * static_cast<uint32_t>(channels);
    const std::vector<uint8_t> word = EngineBench::Word(channels, 0);
    std::vector<uint8_t> audio = word;
    size_t buffers = BUFFERS_PER_RECOGNITION;
    // The first buffer of a recognition carries the head, whose handling builds the keyword
    // engine's parameter texts; the buffers after it are the steady stream.
    uint64_t allocations = 0;
    uint64_t streamBuffers = 0;
    for (auto _ : state) {
        if (buffers == BUFFERS_PER_RECOGNITION) {
            state.PauseTiming();
            host.Cancel();
            host.Start();
            std::this_thread::sleep_for(START_SETTLE);
            audio = word;
            buffers = 0;
            state.ResumeTiming();
        }
        uint64_t before = tAllocations;
        benchmark::DoNotOptimize(host.WritePCM(audio.data() + buffers * bufferBytes, bufferBytes));
        if (buffers > 0) {
            allocations += tAllocations - before;
            ++streamBuffers;
        }
        ++buffers;
    }
    state.counters["allocs_per_stream_buffer"] =
        streamBuffers == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(streamBuffers);
}

template <typename Host>
bool InitHost(Host &host, WakeupEngineParams &params, std::shared_ptr<EngineBench::ResultListener> listener)
{
    host.SetListener(listener);
    host.SetParameter("no_vpr");
    bool ready = host.Init(&params) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ready;
}

void ManagerWritePcm(benchmark::State &state)
{
    int channels = static_cast<int>(state.range(0));
    EngineBench::Tree tree;
    WakeupEngineParams params = tree.Params(channels);
    WakeupEngineManager manager;
    if (!InitHost(manager, params, std::make_shared<EngineBench::ResultListener>())) {
        state.SkipWithError("manager not initialised");
        return;
    }
    FeedRecognitions(state, manager, channels);
    manager.Release();
}
BENCHMARK(ManagerWritePcm)->Arg(1)->Arg(6)->Iterations(30000)->Repetitions(5)->ReportAggregatesOnly(true);

void EngineWritePcm(benchmark::State &state)
{
    int channels = static_cast<int>(state.range(0));
    EngineBench::Tree tree;
    WakeupEngineParams params = tree.Params(channels);
    WakeupEngine engine;
    if (!InitHost(engine, params, std::make_shared<EngineBench::ResultListener>())) {
        state.SkipWithError("engine not initialised");
        return;
    }
    FeedRecognitions(state, engine, channels);
    engine.Release();
}
BENCHMARK(EngineWritePcm)->Arg(1)->Arg(6)->Iterations(30000)->Repetitions(5)->ReportAggregatesOnly(true);

void WhisperEndOfAudioToResult(benchmark::State &state)
{
    EngineBench::Tree tree;
    WakeupEngineParams params = tree.Params(1);
    WakeupEngineManager manager;
    auto listener = std::make_shared<EngineBench::ResultListener>();
    if (!InitHost(manager, params, listener)) {
        state.SkipWithError("manager not initialised");
        return;
    }
    const std::vector<uint8_t> word = EngineBench::Word(1, 3);
    std::vector<double> latencies;
    for (auto _ : state) {
        manager.Start();
        std::this_thread::sleep_for(START_SETTLE);
        std::vector<uint8_t> audio = word;
        for (size_t at = 0; at + EngineBench::FRAME_BYTES_PER_CHANNEL <= audio.size();
             at += EngineBench::FRAME_BYTES_PER_CHANNEL) {
            manager.WritePCM(audio.data() + at, EngineBench::FRAME_BYTES_PER_CHANNEL);
        }
        uint64_t before = listener->Results();
        auto begin = Clock::now();
        manager.SetParameter("end_of_pcm");
        auto end = listener->WaitForResult(before);
        double seconds = std::chrono::duration<double>(end - begin).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    manager.Release();
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e3;
    }
}
BENCHMARK(WhisperEndOfAudioToResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
}  // namespace
