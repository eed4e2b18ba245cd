/*
 * Checks that SendMessage posts a command with only its number and the engine source set, and
 * returns false when the queue is null or full.
 */
#include <gtest/gtest.h>

#include <memory>

#include "config/wakeup_utils.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using Speech::Utils::MessageQueue;

TEST(SendMessageTest, PostsAPlainEngineCommand)
{
    auto queue = std::make_shared<MessageQueue>(2);
    ASSERT_TRUE(WakeupUtils::SendMessage(queue, 14));
    auto message = queue->ReceiveMsg();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mWhat, 14U);
    EXPECT_EQ(message->mSource, Speech::Utils::MSG_SOURCE_ENGINE);
    EXPECT_EQ(message->mArg1, 0);
    EXPECT_EQ(message->mArg2, 0);
    EXPECT_TRUE(message->mStrArg.empty());
    EXPECT_EQ(message->mObj1, nullptr);
    EXPECT_EQ(message->mPtr, nullptr);
}

TEST(SendMessageTest, RefusesWithoutQueueOrRoom)
{
    EXPECT_FALSE(WakeupUtils::SendMessage(nullptr, 1));
    // With room for two, the third message is refused and the two already waiting stay intact and
    // in order.
    auto queue = std::make_shared<MessageQueue>(2);
    EXPECT_TRUE(WakeupUtils::SendMessage(queue, 1));
    EXPECT_TRUE(WakeupUtils::SendMessage(queue, 2));
    EXPECT_FALSE(WakeupUtils::SendMessage(queue, 3));
    EXPECT_EQ(queue->ReceiveMsg()->mWhat, 1U);
    EXPECT_EQ(queue->ReceiveMsg()->mWhat, 2U);
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
