/*
 * Holds the script that tests write and engines read, the log of recorded calls and a registry of
 * engine dispatchers, all behind one mutex. Begin and End switch the script on and off and reset
 * it, while the registry outlives both. Values can be set at any time, but the engine-side getters
 * look at mActive first and report "no script" when it is false. Work on dispatchers first copies
 * strong references under the lock and then calls them with the lock released.
 */
#include "vpr_script_state.h"

#include <cstddef>
#include <utility>

namespace AudioEngine {
namespace Vpr {

VprScriptState &VprScriptState::Instance()
{
    // Built on first use; the language makes this initialisation thread-safe.
    static VprScriptState state;
    return state;
}

bool VprScriptState::Active()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mActive;
}

void VprScriptState::Begin()
{
    std::lock_guard<std::mutex> guard(mLock);
    mActive = true;
    mScript = Script();
    mCalls.clear();
    // Remembers the last serial already given out. With three engines made before, mNextSerial is
    // 4 and the base becomes 3, so the next engine, serial 4, is recorded as 1.
    mSerialBase = mNextSerial - 1;
}

void VprScriptState::End()
{
    {
        // The scope ends before ReleaseAllHeld, which locks mLock again through LiveDispatchers;
        // the mutex is not recursive, so holding it there would deadlock.
        std::lock_guard<std::mutex> guard(mLock);
        mActive = false;
        mScript = Script();
        mCalls.clear();
    }
    ReleaseAllHeld();
}

uint32_t VprScriptState::RegisterEngine(const std::shared_ptr<AnswerDispatcher> &dispatcher)
{
    std::lock_guard<std::mutex> guard(mLock);
    const uint32_t serial = mNextSerial++;
    // Kept as a weak_ptr, so registration does not prolong the dispatcher's life.
    mEngines[serial] = dispatcher;
    return serial;
}

void VprScriptState::UnregisterEngine(uint32_t serial)
{
    std::lock_guard<std::mutex> guard(mLock);
    mEngines.erase(serial);
}

std::vector<std::shared_ptr<AnswerDispatcher>> VprScriptState::LiveDispatchers()
{
    std::vector<std::shared_ptr<AnswerDispatcher>> live;
    std::lock_guard<std::mutex> guard(mLock);
    // Serials grow with each registration and the map is sorted by them, so walking backwards
    // lists the newest engine first. NewestDispatcher relies on this when it takes the front.
    for (auto it = mEngines.rbegin(); it != mEngines.rend(); ++it) {
        // The lock fails for a dispatcher already destroyed but not yet unregistered; such entries
        // are skipped.
        if (auto dispatcher = it->second.lock()) {
            live.push_back(std::move(dispatcher));
        }
    }
    return live;
}

std::shared_ptr<AnswerDispatcher> VprScriptState::NewestDispatcher()
{
    auto live = LiveDispatchers();
    return live.empty() ? nullptr : live.front();
}

void VprScriptState::SetInitResult(int result)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.initResult = result;
}

std::optional<int> VprScriptState::InitResult()
{
    std::lock_guard<std::mutex> guard(mLock);
    // The nullopt lets an engine tell "no script" from a scripted result of 0.
    return mActive ? std::optional<int>(mScript.initResult) : std::nullopt;
}

void VprScriptState::SetVerdict(const VerifyOutcome &outcome, const std::optional<std::string> &text)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.verdict = outcome;
    // Stored even when nullopt, so a verdict without text removes the previous text.
    mScript.verdictText = text;
}

std::optional<VerifyOutcome> VprScriptState::Verdict()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mActive ? std::optional<VerifyOutcome>(mScript.verdict) : std::nullopt;
}

std::optional<std::string> VprScriptState::VerdictText()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mActive ? mScript.verdictText : std::nullopt;
}

void VprScriptState::QueueVerdict(const VerifyOutcome &outcome)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.queuedVerdicts.push_back(outcome);
}

std::optional<VerifyOutcome> VprScriptState::TakeQueuedVerdict()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mActive || mScript.queuedVerdicts.empty()) {
        return std::nullopt;
    }
    const VerifyOutcome outcome = mScript.queuedVerdicts.front();
    mScript.queuedVerdicts.pop_front();
    return outcome;
}

void VprScriptState::QueueCodes(CodeQueue queue, const std::vector<int> &codes)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto &pending = mScript.codes[queue];
    // Appends, so repeated calls add up: {0, 3} followed by {5} answers 0, 3, 5 and then 0.
    pending.insert(pending.end(), codes.begin(), codes.end());
}

void VprScriptState::RefuseCalls(CodeQueue queue, int count)
{
    std::lock_guard<std::mutex> guard(mLock);
    // A first use of the queue starts from 0, and later counts are added to what is left.
    mScript.refusals[queue] += count;
}

bool VprScriptState::TakeRefusal(CodeQueue queue)
{
    std::lock_guard<std::mutex> guard(mLock);
    int &left = mScript.refusals[queue];
    // Without a script the count is left untouched. After RefuseCalls with 2, two calls get true
    // and the third gets false.
    if (!mActive || left <= 0) {
        return false;
    }
    --left;
    return true;
}

std::optional<int> VprScriptState::NextCode(CodeQueue queue)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mActive) {
        return std::nullopt;
    }
    auto &pending = mScript.codes[queue];
    if (pending.empty()) {
        // An active script with no codes left answers 0; nullopt is reserved for "no script".
        return 0;
    }
    const int code = pending.front();
    pending.pop_front();
    return code;
}

void VprScriptState::SetParameterAnswer(const std::string &key, const std::string &answer)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.parameters[key] = answer;
}

std::optional<std::string> VprScriptState::ParameterAnswer(const std::string &key)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mActive) {
        return std::nullopt;
    }
    const auto found = mScript.parameters.find(key);
    // A key without an answer gives an empty string, not nullopt, so the script still decides the
    // answer.
    return found == mScript.parameters.end() ? std::string() : found->second;
}

void VprScriptState::SetAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.delay = delay;
}

std::chrono::milliseconds VprScriptState::AnswerDelay()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mActive ? mScript.delay : std::chrono::milliseconds(0);
}

void VprScriptState::SetWithholding(bool on)
{
    {
        // The lock is dropped before ReleaseAllHeld takes it again, and Withholding already
        // reports false by the time held answers are released.
        std::lock_guard<std::mutex> guard(mLock);
        mScript.withholding = on;
    }
    if (!on) {
        ReleaseAllHeld();
    }
}

bool VprScriptState::Withholding()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mActive && mScript.withholding;
}

void VprScriptState::ReleaseAllHeld()
{
    for (const auto &dispatcher : LiveDispatchers()) {
        dispatcher->ReleaseHeld();
    }
}

void VprScriptState::LoseAllPending()
{
    for (const auto &dispatcher : LiveDispatchers()) {
        dispatcher->Cancel();
    }
}

void VprScriptState::Record(Testing::RecordedCall call)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Checked again because RecordCall tests Active and fills the call without holding the lock,
    // so End may have run in between.
    if (!mActive) {
        return;
    }
    // Makes the serial relative to Begin: with base 3, serial 5 becomes 2. An engine older than
    // the script, such as serial 2, is recorded as 0 instead of wrapping round below zero.
    call.engine = call.engine > mSerialBase ? call.engine - mSerialBase : 0;
    mCalls.push_back(std::move(call));
}

std::vector<Testing::RecordedCall> VprScriptState::Calls()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCalls;
}

std::vector<Testing::RecordedCall> VprScriptState::CallsSince(size_t first)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Guards the iterator arithmetic below. With three calls recorded, first 1 gives the last two
    // and first 3 gives an empty list.
    if (first >= mCalls.size()) {
        return {};
    }
    return std::vector<Testing::RecordedCall>(mCalls.begin() + static_cast<std::ptrdiff_t>(first), mCalls.end());
}

}  // namespace Vpr
}  // namespace AudioEngine
