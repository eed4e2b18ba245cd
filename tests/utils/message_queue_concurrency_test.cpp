/*
 * Runs the message queue with real threads: several producers against one consumer, and a receive
 * that starts on an empty queue. Acceptance is counted on the sending side and compared with what
 * arrives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "message_queue.h"

using AudioEngine::Speech::Utils::Message;
using AudioEngine::Speech::Utils::MessageQueue;

namespace {

TEST(MessageQueueConcurrencyTest, EveryAcceptedMessageArrivesOnceInProducerOrder)
{
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 2000;
    MessageQueue queue(200);
    // Each producer touches only its own element, so no lock is needed. The main thread reads them
    // after the joins.
    std::vector<int> accepted(PRODUCERS, 0);
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p) {
        producers.emplace_back([&queue, &accepted, p] {
            for (int i = 0; i < PER_PRODUCER; ++i) {
                // A refused message is lost; only the accepted ones count, and are numbered in order.
                if (queue.SendMsg(std::make_shared<Message>(static_cast<uint32_t>(p), accepted[p], 0, 0.0f))) {
                    ++accepted[p];
                } else {
                    std::this_thread::yield();
                }
            }
            // Sent past the capacity so that a full queue cannot refuse it; if an end marker were
            // lost, the consumer loop would wait forever.
            queue.SendMsgPastCapacity(std::make_shared<Message>(PRODUCERS + 1, p));
        });
    }
    std::vector<int> next(PRODUCERS, 0);
    int finished = 0;
    while (finished < PRODUCERS) {
        auto msg = queue.ReceiveMsg();
        // The marker is 5, outside the producer numbers 0 to 3.
        if (msg->mWhat == PRODUCERS + 1) {
            ++finished;
            continue;
        }
        ASSERT_LT(msg->mWhat, static_cast<uint32_t>(PRODUCERS));
        // Numbers from one producer must arrive without gap, repeat or swap; the order between
        // producers is left open.
        EXPECT_EQ(msg->mArg1, next[msg->mWhat]++);
    }
    for (auto &producer : producers) {
        producer.join();
    }
    EXPECT_EQ(next, accepted);
}

TEST(MessageQueueConcurrencyTest, BlockingReceiveIsWokenByAPost)
{
    MessageQueue queue(200);
    std::shared_ptr<Message> received;
    std::thread consumer([&] { received = queue.ReceiveMsg(); });
    // Gives the consumer time to block first, though the test passes in either order.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(queue.SendMsg(std::make_shared<Message>(77)));
    consumer.join();
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->mWhat, 77U);
}

}  // namespace
