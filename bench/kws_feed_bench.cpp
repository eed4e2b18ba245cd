// Cost of feeding one host buffer through the keyword manager next to a bare pass-through of
// the same buffer, and the allocations feeding makes on the host's thread (counted by the
// replaced global operator new; the manager's share is expected to be 0 per buffer).
// Two sinks: the stand-in engine (its detector saturated, so it costs the same on every road),
// and no engine at all, which leaves the manager's own work and the adapter's call.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "features_controller.h"
#include "kws/kws2_adapter.h"
#include "kws/local_asr_engine_listener.h"
#include "kws/wakeup_kws2_manager.h"
#include "message_queue.h"
#include "wakeup_engine_params.h"
#include "support/counting_new.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Utils::MessageQueue;

constexpr int FRAME_BYTES = 320;
// Head border 30..150 gives the window 25..170.
constexpr int16_t HEAD_START = 30;
constexpr int16_t HEAD_END = 150;

// A resource directory holding an empty configuration, removed at the end.
class ResourceDir {
public:
    ResourceDir()
    {
        char pattern[] = "/tmp/kws_feed_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            mPath = pattern;
        }
        FILE *file = std::fopen(ConfigPath().c_str(), "w");
        if (file != nullptr) {
            (void)std::fputs("{}", file);
            (void)std::fclose(file);
        }
    }
    ~ResourceDir()
    {
        (void)std::remove(ConfigPath().c_str());
        (void)rmdir(mPath.c_str());
    }
    const std::string &Path() const { return mPath; }

private:
    std::string ConfigPath() const { return mPath + "/wakeup_config.json"; }
    std::string mPath;
};

std::vector<uint8_t> FirstBuffer(size_t size)
{
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = HEAD_START;
    bytes[2] = HEAD_END;
    return bytes;
}

// A manager recognising in the scene, with the stand-in's default engine or with none.
struct Recognition {
    Recognition(int scene, bool withEngine)
    {
        params->mResPath = dir.Path();
        params->mPhrase = "青穗青穗";
        manager.SetScene(scene);
        ready = manager.Init(features, params) &&
            (!withEngine || manager.ProcessInit(features, params, queue, nullptr));
        Restart();
    }
    ~Recognition() { manager.Release(); }

    void Restart()
    {
        manager.Start(features, 2);
        std::vector<uint8_t> head = FirstBuffer(FRAME_BYTES);
        manager.HandlePcmHeadInfo(head.data(), FRAME_BYTES, false);
    }

    ResourceDir dir;
    std::shared_ptr<WakeupEngineParams> params = std::make_shared<WakeupEngineParams>();
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>(200);
    FeaturesController features;
    WakeupKws2Manager manager;
    bool ready = false;
};

void Report(benchmark::State &state, uint64_t allocations)
{
    state.counters["allocs_per_buffer"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Feeds the same buffer once per iteration, counting what the manager allocates.
void FeedEachIteration(benchmark::State &state, WakeupKws2Manager &manager, std::vector<uint8_t> &buffer)
{
    uint64_t allocations = 0;
    for (auto _ : state) {
        uint64_t before = tAllocations;
        manager.WriteKws2Pcm(buffer.data(), static_cast<unsigned int>(buffer.size()));
        allocations += tAllocations - before;
    }
    Report(state, allocations);
}

// The bare road: the buffer written whole through an adapter, with or without an engine.
void PassThrough(benchmark::State &state, bool withEngine)
{
    ResourceDir dir;
    auto params = std::make_shared<WakeupEngineParams>();
    params->mResPath = dir.Path();
    auto queue = std::make_shared<MessageQueue>(200);
    Kws2Adapter adapter;
    if (!adapter.InitParams(params, std::make_shared<Kws2Info>()) ||
        (withEngine && adapter.InitEngine("{}", std::make_shared<LocalAsrEngineListener>(queue, 3)) != 0)) {
        state.SkipWithError("no engine");
        return;
    }
    adapter.StartRecognize("{}");
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0);
    int length = static_cast<int>(buffer.size());
    uint64_t allocations = 0;
    for (auto _ : state) {
        uint64_t before = tAllocations;
        benchmark::DoNotOptimize(adapter.WriteAudio(buffer.data(), length, 0, length));
        allocations += tAllocations - before;
    }
    adapter.DestroyEngine();
    Report(state, allocations);
}
BENCHMARK_CAPTURE(PassThrough, engine, true)->Arg(640)->Arg(3200);
BENCHMARK_CAPTURE(PassThrough, no_engine, false)->Arg(640)->Arg(3200);

// Scene 6: every buffer is written whole.
void FeedWholeBuffer(benchmark::State &state, bool withEngine)
{
    Recognition recognition(MULTI_SCENE_HIGH_POWER, withEngine);
    if (!recognition.ready) {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0);
    FeedEachIteration(state, recognition.manager, buffer);
}
BENCHMARK_CAPTURE(FeedWholeBuffer, engine, true)->Arg(640)->Arg(3200);
BENCHMARK_CAPTURE(FeedWholeBuffer, no_engine, false)->Arg(640)->Arg(3200);

// Scene 0: one recognition's buffers streamed through the window 25..170, up to its edge; the
// restart between batches is outside the manually timed part. No engine: a restart would reset
// the stand-in's detector and time its work instead.
void FeedStreamedWindow(benchmark::State &state)
{
    Recognition recognition(MULTI_SCENE_NORMAL, false);
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0);
    const int64_t buffersPerWindow = 170 * FRAME_BYTES / state.range(0);
    uint64_t allocations = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        recognition.Restart();
        auto begin = std::chrono::steady_clock::now();
        uint64_t before = tAllocations;
        for (int64_t i = 0; i < buffersPerWindow; ++i) {
            recognition.manager.WriteKws2Pcm(buffer.data(), static_cast<unsigned int>(buffer.size()));
        }
        allocations += tAllocations - before;
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        seconds += elapsed.count();
    }
    double buffers = static_cast<double>(state.iterations()) * static_cast<double>(buffersPerWindow);
    state.counters["allocs_per_buffer"] = static_cast<double>(allocations) / buffers;
    state.counters["ns_per_buffer"] = seconds * 1e9 / buffers;
}
BENCHMARK(FeedStreamedWindow)->Arg(640)->Arg(3200)->UseManualTime();

// Scene 0 after the window: nothing more reaches the engine.
void FeedPastWindow(benchmark::State &state)
{
    Recognition recognition(MULTI_SCENE_NORMAL, true);
    if (!recognition.ready) {
        state.SkipWithError("no engine");
        return;
    }
    std::vector<uint8_t> buffer(200 * FRAME_BYTES, 0);
    recognition.manager.WriteKws2Pcm(buffer.data(), static_cast<unsigned int>(buffer.size()));
    buffer.resize(static_cast<size_t>(state.range(0)));
    FeedEachIteration(state, recognition.manager, buffer);
}
BENCHMARK(FeedPastWindow)->Arg(640)->Arg(3200);
}  // namespace
