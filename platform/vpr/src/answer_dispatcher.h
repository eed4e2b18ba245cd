#ifndef VPR_ANSWER_DISPATCHER_H
#define VPR_ANSWER_DISPATCHER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "message_queue.h"

namespace AudioEngine {
namespace Vpr {

// One message the library posts: Message::mWhat, mArg1 and mStrArg.
struct VprAnswer {
    uint32_t what = 0;
    int32_t arg1 = 0;
    std::string text;
};

// The engine's own answer thread, started with the engine. Answers leave in the order they
// become due, stamped with the engine's source; a full queue loses them. Posting happens under
// the lock, so once Cancel or the destructor returns nothing pending can still arrive.
class AnswerDispatcher {
public:
    AnswerDispatcher(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source);
    ~AnswerDispatcher();

    // Sends the answer once delay has passed; a held answer waits for ReleaseHeld as well.
    // False when the thread could not start.
    bool Post(VprAnswer answer, std::chrono::milliseconds delay, bool held);
    void ReleaseHeld();
    // Releases the newest (or the oldest) held answer; false when none is held.
    bool ReleaseOneHeld(bool newest);
    // Drops every pending answer, held ones included.
    void Cancel();
    // Cancel, then ends the thread; later posts are refused. Nothing is posted after it returns.
    void Stop();
    size_t PendingCount();

    AnswerDispatcher(const AnswerDispatcher &) = delete;
    AnswerDispatcher &operator=(const AnswerDispatcher &) = delete;

private:
    struct PendingAnswer {
        VprAnswer answer;
        std::chrono::steady_clock::time_point due;
        bool held = false;
    };

    void Run();
    void SendLocked(const VprAnswer &answer);

    std::shared_ptr<Speech::Utils::MessageQueue> mQueue;
    int32_t mSource;
    std::mutex mLock;
    std::condition_variable mCond;
    std::deque<PendingAnswer> mPending;
    bool mStopped = false;
    bool mRunning = false;
    std::mutex mJoinLock;  // Stop may run on two threads (owner and a script's last reference)
    std::thread mThread;
};

}  // namespace Vpr
}  // namespace AudioEngine

#endif
