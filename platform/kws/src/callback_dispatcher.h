#ifndef KWS_CALLBACK_DISPATCHER_H
#define KWS_CALLBACK_DISPATCHER_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "kws_script.h"
#include "local_asr_engine.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// The engine's own callback thread: calls the listener in the order of Post, never while the
// engine's state is locked, so a listener may call back into the engine.
class CallbackDispatcher : public std::enable_shared_from_this<CallbackDispatcher> {
public:
    CallbackDispatcher() = default;
    ~CallbackDispatcher();

    void SetListener(std::shared_ptr<AsrEngineListener> listener);
    bool HasListener();
    // False when stopped, without a listener, or when the thread cannot start.
    bool Post(const Testing::Notification &notification);
    bool PostAcceleration(bool on);
    // Drops what is pending and ends the thread; later posts are refused.
    void Stop();

    CallbackDispatcher(const CallbackDispatcher &) = delete;
    CallbackDispatcher &operator=(const CallbackDispatcher &) = delete;

private:
    struct Callback {
        bool acceleration = false;
        bool on = false;
        Testing::Notification notification;
    };

    bool Enqueue(Callback callback);
    bool StartThreadLocked();
    void Run();

    std::mutex mLock;
    std::condition_variable mCond;
    std::deque<Callback> mPending;
    std::shared_ptr<AsrEngineListener> mListener;
    std::thread mThread;
    bool mStopped = false;
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
