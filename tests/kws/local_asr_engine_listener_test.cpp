/*
 * Checks how the listener turns engine notifications into queue messages and passes acceleration
 * requests on. Notify goes one way, through a MessageQueue that the tests drain with ReceiveMsg,
 * so order and content show up as the sequence of received messages. SetAcceleration goes the
 * other way, as a direct call on a mocked host, and does not touch the queue. The cases also cover
 * a full queue and a listener built without a host.
 */
#include "kws/local_asr_engine_listener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kws/mock_wakeup_listener.h"
#include "support/log_capture.h"
#include "wakeup_engine_types.h"

namespace {
using AudioEngine::Speech::Utils::Message;
using AudioEngine::Speech::Utils::MessageQueue;
using AudioEngine::Speech::Utils::MSG_SOURCE_KWS2;
using AudioEngine::Wakeup::LocalAsrEngineListener;
using namespace AudioEngine::Wakeup;

constexpr uint32_t ENGINE_QUEUE_CAPACITY = 200;

class LocalAsrEngineListenerTest : public testing::Test {
protected:
    std::shared_ptr<MessageQueue> mQueue = std::make_shared<MessageQueue>(ENGINE_QUEUE_CAPACITY);
    std::shared_ptr<WakeupTest::MockWakeupListener> mHost = std::make_shared<WakeupTest::MockWakeupListener>();
    // Declared last because members initialise in declaration order: the listener copies its
    // arguments from mQueue and mHost, which must already hold their objects.
    LocalAsrEngineListener mListener{mQueue, MSG_SOURCE_KWS2, mHost};
};

TEST_F(LocalAsrEngineListenerTest, PostsEachNotificationAsOneStampedMessageInOrder)
{
    const std::string result = R"({"result_type":"wakeup","score":0.9})";
    mListener.Notify(KWS2_NOTIFY_INIT_COMPLETE, 0, 5, "");
    // This id is swallowed: the second message received below is the final result, not this one.
    mListener.Notify(KWS2_NOTIFY_DROPPED_4, 1, 1, "dropped");
    mListener.Notify(KWS2_NOTIFY_FINAL_RESULT, 7, 8, result);
    mListener.Notify(99, 0, 0, "unknown ids pass too");

    std::shared_ptr<Message> first = mQueue->ReceiveMsg();
    EXPECT_EQ(first->mWhat, KWS2_NOTIFY_INIT_COMPLETE);
    EXPECT_EQ(first->mArg2, 5);
    std::shared_ptr<Message> second = mQueue->ReceiveMsg();
    EXPECT_EQ(second->mWhat, KWS2_NOTIFY_FINAL_RESULT);
    EXPECT_EQ(second->mArg1, 7);
    EXPECT_EQ(second->mArg2, 8);
    EXPECT_EQ(second->mStrArg, result);
    EXPECT_EQ(second->mSource, MSG_SOURCE_KWS2);
    EXPECT_EQ(second->mFloatArg, 0.0f);
    EXPECT_EQ(second->mObj1, nullptr);
    EXPECT_EQ(second->mPtr, nullptr);
    std::shared_ptr<Message> third = mQueue->ReceiveMsg();
    EXPECT_EQ(third->mWhat, 99u);
    // Nothing else was queued: a marker posted now is the next message.
    ASSERT_TRUE(mQueue->SendMsg(std::make_shared<Message>(1234)));
    EXPECT_EQ(mQueue->ReceiveMsg()->mWhat, 1234u);
}

TEST_F(LocalAsrEngineListenerTest, FullQueueLosesTheNotificationWithoutBlocking)
{
    for (uint32_t i = 0; i < ENGINE_QUEUE_CAPACITY; ++i) {
        ASSERT_TRUE(mQueue->SendMsg(std::make_shared<Message>(i)));
    }
    WakeupTest::LogCapture logs;
    mListener.Notify(KWS2_NOTIFY_FINAL_RESULT, 0, 0, "{}");
    EXPECT_TRUE(logs.Has("send message failed, msg queue full(qsize 200)"));
    // Draining yields 0 to 199 in order, so the rejected result neither displaced the oldest entry
    // nor overwrote a later one.
    for (uint32_t i = 0; i < ENGINE_QUEUE_CAPACITY; ++i) {
        EXPECT_EQ(mQueue->ReceiveMsg()->mWhat, i);
    }
}

TEST_F(LocalAsrEngineListenerTest, AccelerationGoesStraightToTheHost)
{
    testing::InSequence order;
    EXPECT_CALL(*mHost, SetAcceleration(true));
    EXPECT_CALL(*mHost, SetAcceleration(false));
    mListener.SetAcceleration(true);
    mListener.SetAcceleration(false);
}

TEST(LocalAsrEngineListenerWithoutHost, IgnoresAccelerationAndStillPosts)
{
    auto queue = std::make_shared<MessageQueue>(ENGINE_QUEUE_CAPACITY);
    LocalAsrEngineListener listener(queue, MSG_SOURCE_KWS2);
    listener.SetAcceleration(true);
    listener.Notify(KWS2_NOTIFY_PASS_3, 0, 0, "");
    // The first message received is the notification, which shows that the acceleration request
    // before it queued nothing.
    EXPECT_EQ(queue->ReceiveMsg()->mWhat, KWS2_NOTIFY_PASS_3);
}

}  // namespace
