/*
 * Delivers answers to a message queue from one background thread, each after its own delay and, if
 * held, only once released. Post, the release calls and Stop change the shared state under mLock
 * and wake Run, which sleeps until the next free answer is due and sends it. Stop is final: it
 * clears what is pending, refuses later posts and joins the thread.
 */
#include "answer_dispatcher.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>

namespace AudioEngine {
namespace Vpr {

using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

AnswerDispatcher::AnswerDispatcher(std::shared_ptr<MessageQueue> queue, int32_t source)
    : mQueue(std::move(queue)), mSource(source)
{
    try {
        mThread = std::thread(&AnswerDispatcher::Run, this);
        mRunning = true;
    } catch (const std::system_error &) {
        mRunning = false;  // every answer of this engine is lost, as with a full queue
    }
}

AnswerDispatcher::~AnswerDispatcher()
{
    Stop();
}

void AnswerDispatcher::Stop()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Set under mLock, so Run cannot test the flag, miss the change and then sleep through the
        // notification.
        mStopped = true;
        mPending.clear();
    }
    mCond.notify_all();
    // mLock is already released here, because Run needs it to wake up and leave its loop. A second
    // Stop waits on mJoinLock and then finds the thread no longer joinable.
    std::lock_guard<std::mutex> joinGuard(mJoinLock);
    if (mThread.joinable()) {
        mThread.join();
    }
}

bool AnswerDispatcher::Post(VprAnswer answer, std::chrono::milliseconds delay, bool held)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mRunning || mStopped) {
            return false;
        }
        try {
            mPending.push_back({std::move(answer), std::chrono::steady_clock::now() + delay, held});
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    mCond.notify_all();
    return true;
}

void AnswerDispatcher::ReleaseHeld()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto &pending : mPending) {
            pending.held = false;
        }
    }
    mCond.notify_all();
}

bool AnswerDispatcher::ReleaseOneHeld(bool newest)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto isHeld = [](const PendingAnswer &pending) { return pending.held; };
        auto found = mPending.end();
        if (newest) {
            const auto last = std::find_if(mPending.rbegin(), mPending.rend(), isHeld);
            // base() points one past the element a reverse iterator refers to, hence the step
            // back.
            found = last == mPending.rend() ? mPending.end() : std::prev(last.base());
        } else {
            found = std::find_if(mPending.begin(), mPending.end(), isHeld);
        }
        if (found == mPending.end()) {
            return false;
        }
        found->held = false;
    }
    mCond.notify_all();
    return true;
}

void AnswerDispatcher::Cancel()
{
    std::lock_guard<std::mutex> guard(mLock);
    mPending.clear();
}

size_t AnswerDispatcher::PendingCount()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPending.size();
}

void AnswerDispatcher::Run()
{
    std::unique_lock<std::mutex> lock(mLock);
    while (!mStopped) {
        // Held answers sort after all free ones, so a held minimum means there is nothing to time
        // and Run waits for a notification. Equal due times keep posting order, since min_element
        // returns the first minimum. The choice is made afresh after each wake, as an earlier
        // answer may have been posted meanwhile.
        auto next = std::min_element(mPending.begin(), mPending.end(),
            [](const PendingAnswer &a, const PendingAnswer &b) {
                return a.held != b.held ? !a.held : a.due < b.due;
            });
        if (next == mPending.end() || next->held) {
            mCond.wait(lock);
        } else if (next->due > std::chrono::steady_clock::now()) {
            mCond.wait_until(lock, next->due);
        } else {
            VprAnswer answer = std::move(next->answer);
            mPending.erase(next);
            SendLocked(answer);
        }
    }
}

void AnswerDispatcher::SendLocked(const VprAnswer &answer)
{
    if (mQueue == nullptr) {
        return;
    }
    try {
        auto message = std::make_shared<Message>(answer.what, answer.arg1, 0, answer.text);
        message->mSource = mSource;
        (void)mQueue->SendMsg(std::move(message));  // a refused answer is lost, never waited for
    } catch (const std::bad_alloc &) {
        // lost like a refused answer
    }
}

}  // namespace Vpr
}  // namespace AudioEngine
