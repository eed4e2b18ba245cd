/*
 * Checks the bounded message queue from a single thread, then the message type itself. Because
 * ReceiveMsg blocks on an empty queue, a test receives no more messages than it has posted. Fill
 * numbers its messages from 0, which lets later receives prove the order. Ownership is observed
 * through weak pointers to the objects that messages carry.
 */
#include "message_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/log_capture.h"

using AudioEngine::Speech::Utils::Message;
using AudioEngine::Speech::Utils::MessageQueue;
using WakeupTest::LogCapture;

namespace {

std::shared_ptr<Message> NewMessage(uint32_t what)
{
    return std::make_shared<Message>(what);
}

// The ASSERT ends only this helper, not the calling test, so a refused post shows up as a failure
// while the caller runs on.
void Fill(MessageQueue &queue, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(queue.SendMsg(NewMessage(i)));
    }
}

TEST(MessageQueueTest, FullQueueRefusesWithCountAndAcceptsAgainAfterReceive)
{
    MessageQueue queue(200);
    Fill(queue, 200);
    LogCapture logs;
    EXPECT_FALSE(queue.SendMsg(NewMessage(999)));
    EXPECT_TRUE(logs.Has(5, "MessageQueue", "send message failed, msg queue full(qsize 200)"));

    // Taking the oldest message frees one slot, which is enough for the next post.
    EXPECT_EQ(queue.ReceiveMsg()->mWhat, 0U);
    EXPECT_TRUE(queue.SendMsg(NewMessage(200)));
}

TEST(MessageQueueTest, NullMessageIsRefusedWithTheSameWarning)
{
    MessageQueue queue(4);
    Fill(queue, 2);
    LogCapture logs;
    // Two of four slots are free, so the refusal comes from the null pointer. The text is the same
    // as for a full queue, and the reported count of 2 is the actual size.
    EXPECT_FALSE(queue.SendMsg(nullptr));
    EXPECT_TRUE(logs.Has("send message failed, msg queue full(qsize 2)"));
    EXPECT_EQ(queue.ReceiveMsg()->mWhat, 0U);
    // Both earlier messages are still there in order, so the refused null took no place in the
    // queue.
    EXPECT_EQ(queue.ReceiveMsg()->mWhat, 1U);
}

TEST(MessageQueueTest, ZeroCapacityRefusesEveryPost)
{
    MessageQueue queue(0);
    LogCapture logs;
    EXPECT_FALSE(queue.SendMsg(NewMessage(1)));
    EXPECT_TRUE(logs.Has("send message failed, msg queue full(qsize 0)"));
}

TEST(MessageQueueTest, MessagesLeaveInAcceptanceOrder)
{
    MessageQueue queue(10);
    Fill(queue, 10);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(queue.ReceiveMsg()->mWhat, i);
    }
}

TEST(MessageQueueTest, ExitPostGoesPastAFullQueueButNotNull)
{
    MessageQueue queue(3);
    Fill(queue, 3);
    // Becomes the fourth message in a queue of three. It skips the capacity check but not the
    // line: the three earlier messages come out first.
    EXPECT_TRUE(queue.SendMsgPastCapacity(NewMessage(12)));
    EXPECT_FALSE(queue.SendMsgPastCapacity(nullptr));
    for (uint32_t i = 0; i < 3; ++i) {
        queue.ReceiveMsg();
    }
    EXPECT_EQ(queue.ReceiveMsg()->mWhat, 12U);
}

TEST(MessageQueueTest, ClearAndDestructionReleaseUnheldMessages)
{
    auto cleared = std::make_shared<int>(1);
    auto destroyed = std::make_shared<int>(2);
    std::weak_ptr<int> clearedWatch = cleared;
    std::weak_ptr<int> destroyedWatch = destroyed;
    // Held by the test as well as by the queue, so clearing the queue must not end its life.
    auto kept = std::make_shared<Message>(7, std::shared_ptr<void>(std::make_shared<int>(3)));
    {
        MessageQueue queue(4);
        // Moving the pointer makes the message the sole owner of the integer, so the weak pointer
        // expires exactly when the message is released.
        ASSERT_TRUE(queue.SendMsg(std::make_shared<Message>(1, std::move(cleared))));
        ASSERT_TRUE(queue.SendMsg(kept));
        queue.Clear();
        EXPECT_TRUE(clearedWatch.expired());
        EXPECT_NE(kept->mObj1, nullptr);

        // Accepted after Clear, so the queue remains usable. This message is never received, and
        // leaving the scope must release it along with the queue.
        ASSERT_TRUE(queue.SendMsg(std::make_shared<Message>(2, std::move(destroyed))));
        EXPECT_FALSE(destroyedWatch.expired());
    }
    EXPECT_TRUE(destroyedWatch.expired());
}

TEST(MessageTest, ConstructorsSetOnlyTheirFields)
{
    int target = 5;
    auto obj1 = std::make_shared<int>(1);
    auto obj2 = std::make_shared<int>(2);
    struct Expected {
        Message msg;
        int32_t arg1;
        int32_t arg2;
        float floatArg;
        std::string text;
        bool obj1;
        bool obj2;
        void *ptr;
    };
    // One row for each constructor form. The explicit std::shared_ptr<void>, void * and
    // std::string arguments select the intended overload, and the ids run from 1 to 9 in row
    // order.
    const Expected cases[] = {
        {Message(1), 0, 0, 0.0f, "", false, false, nullptr},
        {Message(2, 11), 11, 0, 0.0f, "", false, false, nullptr},
        {Message(3, 11, 12, 1.5f), 11, 12, 1.5f, "", false, false, nullptr},
        {Message(4, 11, 12, std::string("text")), 11, 12, 0.0f, "text", false, false, nullptr},
        {Message(5, 11, 12, 2.5f, std::string("both")), 11, 12, 2.5f, "both", false, false, nullptr},
        {Message(6, std::shared_ptr<void>(obj1)), 0, 0, 0.0f, "", true, false, nullptr},
        {Message(7, std::shared_ptr<void>(obj1), std::shared_ptr<void>(obj2)), 0, 0, 0.0f, "", true, true, nullptr},
        {Message(8, static_cast<void *>(&target)), 0, 0, 0.0f, "", false, false, &target},
        {Message(9, static_cast<void *>(&target), 13), 13, 0, 0.0f, "", false, false, &target},
    };
    uint32_t what = 1;
    for (const auto &expected : cases) {
        SCOPED_TRACE(what);
        // The rows are numbered in sequence, so the counter serves as the expected id and is
        // advanced here for the next row.
        EXPECT_EQ(expected.msg.mWhat, what++);
        EXPECT_EQ(expected.msg.mArg1, expected.arg1);
        EXPECT_EQ(expected.msg.mArg2, expected.arg2);
        EXPECT_EQ(expected.msg.mFloatArg, expected.floatArg);
        EXPECT_EQ(expected.msg.mStrArg, expected.text);
        EXPECT_EQ(expected.msg.mObj1 != nullptr, expected.obj1);
        EXPECT_EQ(expected.msg.mObj2 != nullptr, expected.obj2);
        EXPECT_EQ(expected.msg.mPtr, expected.ptr);
        // None of the forms above takes a source or a third object, so both must keep their
        // defaults.
        EXPECT_EQ(expected.msg.mSource, 0);
        EXPECT_EQ(expected.msg.mObj3, nullptr);
    }
}

TEST(MessageTest, DestructionLeavesThePointedObjectAlone)
{
    auto target = std::make_unique<int>(42);
    {
        // The message stores the raw pointer without owning it; the unique_ptr outside remains
        // responsible for the deletion.
        Message msg(1, static_cast<void *>(target.get()));
    }
    EXPECT_EQ(*target, 42);
}

}  // namespace
