/*
 * Delivers notifications to the listener one at a time, in posting order, on a thread started by
 * the first accepted post. Posts queue under mLock, and Run calls the listener without it. Stop is
 * final: later posts are refused. Queued and finished callbacks are both reported to ScriptState.
 */
#include "callback_dispatcher.h"

#include <system_error>
#include <utility>

#include "script_state.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

CallbackDispatcher::~CallbackDispatcher()
{
    Stop();
}

void CallbackDispatcher::SetListener(std::shared_ptr<AsrEngineListener> listener)
{
    std::lock_guard<std::mutex> guard(mLock);
    mListener = std::move(listener);
}

bool CallbackDispatcher::HasListener()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mListener != nullptr && !mStopped;
}

bool CallbackDispatcher::Post(const Testing::Notification &notification)
{
    Callback callback;
    callback.notification = notification;
    return Enqueue(std::move(callback));
}

bool CallbackDispatcher::PostAcceleration(bool on)
{
    Callback callback;
    callback.acceleration = true;
    callback.on = on;
    return Enqueue(std::move(callback));
}

bool CallbackDispatcher::Enqueue(Callback callback)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mStopped || mListener == nullptr || !StartThreadLocked()) {
        return false;
    }
    try {
        mPending.push_back(std::move(callback));
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Counted while mLock is held, so Run cannot report the callback done first.
    ScriptState::Instance().CallbackQueued();
    mCond.notify_one();
    return true;
}

bool CallbackDispatcher::StartThreadLocked()
{
    if (mThread.joinable()) {
        return true;
    }
    try {
        // The thread owns a reference to this object, so it lives on until Stop is called, even if
        // all others let go.
        mThread = std::thread([self = shared_from_this()]() { self->Run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void CallbackDispatcher::Run()
{
    std::unique_lock<std::mutex> lock(mLock);
    while (true) {
        mCond.wait(lock, [this]() { return mStopped || !mPending.empty(); });
        if (mStopped) {
            return;
        }
        Callback callback = std::move(mPending.front());
        mPending.pop_front();
        // The copy keeps the listener alive during the call if SetListener replaces it meanwhile.
        std::shared_ptr<AsrEngineListener> listener = mListener;
        // Unlocked so that the listener may post or stop from inside a callback.
        lock.unlock();
        if (listener == nullptr) {
            // the listener was taken away after the post
        } else if (callback.acceleration) {
            listener->SetAcceleration(callback.on);
        } else {
            const Testing::Notification &n = callback.notification;
            listener->Notify(n.type, n.first, n.second, n.text);
        }
        listener.reset();
        ScriptState::Instance().CallbackDone(1);
        lock.lock();
    }
}

void CallbackDispatcher::Stop()
{
    std::thread thread;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStopped = true;
        // Dropped callbacks count as done: with three waiting and one running, Stop reports three
        // and Run the fourth.
        dropped = mPending.size();
        mPending.clear();
        mListener.reset();
        // Taken out under the lock, so a second Stop finds no thread to join.
        thread = std::move(mThread);
        mCond.notify_all();
    }
    ScriptState::Instance().CallbackDone(dropped);
    if (!thread.joinable()) {
        return;
    }
    // A listener that drops the last engine reference from inside a callback ends up here on
    // the dispatcher's own thread; that thread holds its own reference and ends by itself.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        // Joined without mLock, which Run needs in order to see mStopped.
        thread.join();
    }
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
