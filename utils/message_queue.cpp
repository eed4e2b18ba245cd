/*
 * Passes messages between threads in first-in, first-out order, with mMutex guarding mQueue and
 * mCond waking receivers. SendMsg respects the capacity and SendMsgPastCapacity ignores it; both
 * add through Push. ReceiveMsg blocks until there is a message, and Clear empties the queue
 * without waking a waiting receiver.
 */
#include "message_queue.h"

#include <stdexcept>
#include <utility>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "MessageQueue";
}

MessageQueue::MessageQueue(uint32_t capacity) : mCapacity(capacity)
{
    pthread_condattr_t attr;
    int attrInit = pthread_condattr_init(&attr);
    // If the attributes could not be set up, the condition variable is still created with the
    // defaults.
    int condInit = pthread_cond_init(&mCond, attrInit == 0 ? &attr : nullptr);
    int attrDestroy = attrInit == 0 ? pthread_condattr_destroy(&attr) : 0;
    if (attrInit != 0 || condInit != 0 || attrDestroy != 0) {
        LOGE("message queue construct init cond failed");
    }
}

// No thread may still be waiting or holding the lock here: POSIX leaves destroying a mutex or
// condition variable in use undefined.
MessageQueue::~MessageQueue()
{
    int mutexResult = pthread_mutex_destroy(&mMutex);
    int condResult = pthread_cond_destroy(&mCond);
    if (mutexResult != 0 || condResult != 0) {
        LOGE("message queue deconstruct destroy cond failed");
    }
}

// The caller must hold mMutex. One signal is enough, since one message can satisfy only one
// receiver.
bool MessageQueue::Push(std::shared_ptr<Message> &msg)
{
    try {
        mQueue.push_back(std::move(msg));
    } catch (const std::length_error &) {
        LOGE("messagequeue push, length error");
        return false;
    } catch (const std::bad_alloc &) {
        LOGE("messagequeue push, bad alloc");
        return false;
    }
    (void)pthread_cond_signal(&mCond);
    return true;
}

bool MessageQueue::SendMsg(std::shared_ptr<Message> msg)
{
    (void)pthread_mutex_lock(&mMutex);
    // SendMsgPastCapacity can take the size beyond the capacity, so the test is not for equality:
    // with capacity 2 and 3 queued, sends fail until the size is down to 1.
    if (mQueue.size() >= mCapacity || msg == nullptr) {
        LOGW("send message failed, msg queue full(qsize %{public}d)", static_cast<int>(mQueue.size()));
        (void)pthread_mutex_unlock(&mMutex);
        return false;
    }
    bool queued = Push(msg);
    (void)pthread_mutex_unlock(&mMutex);
    return queued;
}

bool MessageQueue::SendMsgPastCapacity(std::shared_ptr<Message> msg)
{
    if (msg == nullptr) {
        LOGW("send message failed, null message");
        return false;
    }
    (void)pthread_mutex_lock(&mMutex);
    bool queued = Push(msg);
    (void)pthread_mutex_unlock(&mMutex);
    return queued;
}

std::shared_ptr<Message> MessageQueue::ReceiveMsg()
{
    (void)pthread_mutex_lock(&mMutex);
    // The loop checks again after each wake-up, because a wait can end without a signal and
    // another receiver may have taken the message first.
    while (mQueue.empty()) {
        (void)pthread_cond_wait(&mCond, &mMutex);
    }
    std::shared_ptr<Message> msg = std::move(mQueue.front());
    mQueue.pop_front();
    (void)pthread_mutex_unlock(&mMutex);
    return msg;
}

void MessageQueue::Clear()
{
    std::deque<std::shared_ptr<Message>> dropped;
    (void)pthread_mutex_lock(&mMutex);
    dropped.swap(mQueue);
    (void)pthread_mutex_unlock(&mMutex);
    // Messages are released outside the lock: their objects' destructors may do anything.
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
