/*
 * Compares the project's message queue with a mutex-and-deque baseline under one and four producer
 * threads. Messages are allocated once up front and shared by all rounds; each round builds a
 * fresh queue, starts the producers, drains the queue on the benchmark thread and joins. Creating
 * and joining the threads is part of the measured time for both queues.
 */
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "message_queue.h"

using AudioEngine::Speech::Utils::Message;
using AudioEngine::Speech::Utils::MessageQueue;

namespace {

constexpr int MESSAGES_PER_PRODUCER = 20000;

// Baseline: the plain standard-library bounded queue with the same non-blocking post.
class StdQueue {
public:
    explicit StdQueue(size_t capacity) : mCapacity(capacity) {}
    bool SendMsg(std::shared_ptr<Message> msg)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A full queue or a null message is refused at once instead of blocking the producer.
        if (mQueue.size() >= mCapacity || msg == nullptr) {
            return false;
        }
        mQueue.push_back(std::move(msg));
        mCond.notify_one();
        return true;
    }
    std::shared_ptr<Message> ReceiveMsg()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers both spurious wakeups and messages posted before the wait began.
        mCond.wait(lock, [this] { return !mQueue.empty(); });
        auto msg = std::move(mQueue.front());
        mQueue.pop_front();
        return msg;
    }

private:
    size_t mCapacity;
    std::mutex mMutex;
    std::condition_variable mCond;
    std::deque<std::shared_ptr<Message>> mQueue;
};

// Producers post pre-built messages while the benchmark thread consumes them all. The capacity
// holds every message of a round, so no post is refused and no warning is printed.
template <typename Queue>
void PostAndReceive(benchmark::State &state)
{
    const int producers = static_cast<int>(state.range(0));
    const int total = producers * MESSAGES_PER_PRODUCER;
    std::vector<std::shared_ptr<Message>> messages;
    for (int i = 0; i < total; ++i) {
        messages.push_back(std::make_shared<Message>(static_cast<uint32_t>(i)));
    }
    for (auto _ : state) {
        Queue queue(static_cast<uint32_t>(total));
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&queue, &messages, p] {
                // Each producer posts its own slice: producer 1 takes indices 20000 to 39999.
                for (int i = p * MESSAGES_PER_PRODUCER; i < (p + 1) * MESSAGES_PER_PRODUCER; ++i) {
                    queue.SendMsg(messages[i]);
                }
            });
        }
        // Receives exactly as many messages as are posted; one receive more would block for good
        // on an empty queue.
        for (int i = 0; i < total; ++i) {
            benchmark::DoNotOptimize(queue.ReceiveMsg());
        }
        for (auto &thread : threads) {
            thread.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * total);
}

// Wall-clock time is used because the producers' work runs on other threads, which the benchmark
// thread's CPU time would miss.
BENCHMARK_TEMPLATE(PostAndReceive, MessageQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PostAndReceive, StdQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
