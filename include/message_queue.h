#ifndef WAKEUP_MESSAGE_QUEUE_H
#define WAKEUP_MESSAGE_QUEUE_H

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Who posted a message (Message::mSource).
enum MessageSource : int32_t {
    MSG_SOURCE_ENGINE = 0,
    MSG_SOURCE_VPR_ENROLL = 1,
    MSG_SOURCE_VPR_WAKEUP = 2,
    MSG_SOURCE_KWS2 = 3,
};

// One unit of work for an engine's worker. The field order and widths are shared with the
// voice-print library, which posts its own messages; do not reorder.
class WAKEUP_EXPORT Message {
public:
    explicit Message(uint32_t what);
    Message(uint32_t what, int32_t arg1);
    Message(uint32_t what, int32_t arg1, int32_t arg2, float floatArg);
    Message(uint32_t what, int32_t arg1, int32_t arg2, std::string strArg);
    Message(uint32_t what, int32_t arg1, int32_t arg2, float floatArg, std::string strArg);
    Message(uint32_t what, std::shared_ptr<void> obj1);
    Message(uint32_t what, std::shared_ptr<void> obj1, std::shared_ptr<void> obj2);
    Message(uint32_t what, void *ptr);
    Message(uint32_t what, void *ptr, int32_t arg1);
    ~Message();

    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;

    uint32_t mWhat = 0;
    int32_t mArg1 = 0;
    int32_t mArg2 = 0;
    float mFloatArg = 0.0f;
    std::string mStrArg;
    std::shared_ptr<void> mObj1;
    std::shared_ptr<void> mObj2;
    void *mPtr = nullptr;  // not owned
    int32_t mSource = MSG_SOURCE_ENGINE;
    std::shared_ptr<void> mObj3;
};

// Bounded FIFO with one consumer. Posting never blocks: producers include audio threads.
class WAKEUP_EXPORT MessageQueue {
public:
    explicit MessageQueue(uint32_t capacity);
    ~MessageQueue();

    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // False when the queue is full or the message is null.
    bool SendMsg(std::shared_ptr<Message> msg);
    // Posts even past the capacity; only for the exit messages that must reach a worker.
    bool SendMsgPastCapacity(std::shared_ptr<Message> msg);
    // Waits without time-out for the oldest message.
    std::shared_ptr<Message> ReceiveMsg();
    void Clear();

private:
    bool Push(std::shared_ptr<Message> &msg);

    uint32_t mCapacity;
    pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t mCond;
    std::deque<std::shared_ptr<Message>> mQueue;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
