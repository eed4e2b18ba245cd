// Cost of one notification on the keyword-spotting library's thread: one message made and
// posted, with the worker's receive to keep the queue from filling.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kws/local_asr_engine_listener.h"
#include "wakeup_engine_types.h"

namespace {
using AudioEngine::Speech::Utils::MessageQueue;
using AudioEngine::Wakeup::LocalAsrEngineListener;

void NotifyAndReceive(benchmark::State &state)
{
    auto queue = std::make_shared<MessageQueue>(200);
    LocalAsrEngineListener listener(queue, AudioEngine::Speech::Utils::MSG_SOURCE_KWS2);
    const std::string result(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        listener.Notify(AudioEngine::Wakeup::KWS2_NOTIFY_FINAL_RESULT, 0, 0, result);
        benchmark::DoNotOptimize(queue->ReceiveMsg());
    }
}
BENCHMARK(NotifyAndReceive)->Arg(0)->Arg(256);

void NotifyDropped(benchmark::State &state)
{
    auto queue = std::make_shared<MessageQueue>(200);
    LocalAsrEngineListener listener(queue, AudioEngine::Speech::Utils::MSG_SOURCE_KWS2);
    for (auto _ : state) {
        listener.Notify(AudioEngine::Wakeup::KWS2_NOTIFY_DROPPED_4, 0, 0, "");
    }
}
BENCHMARK(NotifyDropped);
}  // namespace
