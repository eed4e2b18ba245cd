/*
 * Keeps the scripted answers, the recorded calls, the registered engines and the counts of pending
 * work that a script and the running engines share. Begin installs a fresh script, setters fill
 * it, and engines fetch their answers from it until End brings the defaults back. One mutex guards
 * all of this and one condition variable serves the waits, so a change that can end a wait must
 * notify it. Engines and pending counts survive Begin and End, because they describe running
 * objects and not the script.
 */
#include "script_state.h"

#include <cstddef>
#include <thread>

#include "callback_dispatcher.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

ScriptState &ScriptState::Instance()
{
    // A local static is built on first use, and the language makes that safe when several threads
    // arrive together.
    static ScriptState state;
    return state;
}

bool ScriptState::Active()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mActive;
}

// The whole script is replaced here, so answers set before Begin are lost and must be set after
// it.
void ScriptState::Begin()
{
    std::lock_guard<std::mutex> guard(mLock);
    mActive = true;
    mScript = Script();
    mCalls.clear();
    // If the next serial is 6, the base becomes 5 and the next engine registered is recorded as 1.
    mSerialBase = mNextSerial - 1;
}

void ScriptState::End()
{
    std::lock_guard<std::mutex> guard(mLock);
    mActive = false;
    mScript = Script();
    mCalls.clear();
    // A cancel still held goes on.
    mCond.notify_all();
}

void ScriptState::Record(Testing::RecordedCall call)
{
    std::lock_guard<std::mutex> guard(mLock);
    // RecordCall runs fill without the lock, so the script may have ended since its own check.
    if (!mActive) {
        return;
    }
    // With a base of 5, engine 7 is recorded as 2, and engine 4, registered before Begin, as 0.
    call.engine = call.engine > mSerialBase ? call.engine - mSerialBase : 0;
    mCalls.push_back(std::move(call));
}

std::vector<Testing::RecordedCall> ScriptState::Calls()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCalls;
}

std::vector<Testing::RecordedCall> ScriptState::CallsSince(size_t first)
{
    std::lock_guard<std::mutex> guard(mLock);
    // An index at or past the end gives an empty list, so an earlier CallCount can be passed even
    // when nothing was recorded since.
    if (first >= mCalls.size()) {
        return {};
    }
    return std::vector<Testing::RecordedCall>(mCalls.begin() + static_cast<std::ptrdiff_t>(first), mCalls.end());
}

size_t ScriptState::CallCount()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCalls.size();
}

uint32_t ScriptState::RegisterEngine(const std::shared_ptr<CallbackDispatcher> &dispatcher)
{
    std::lock_guard<std::mutex> guard(mLock);
    uint32_t serial = mNextSerial++;
    // Only a weak pointer is stored, so registration does not keep a dispatcher alive. Rising
    // serials keep the map in order of registration.
    mEngines[serial] = dispatcher;
    return serial;
}

void ScriptState::UnregisterEngine(uint32_t serial)
{
    std::lock_guard<std::mutex> guard(mLock);
    mEngines.erase(serial);
}

std::shared_ptr<CallbackDispatcher> ScriptState::NewestListenedEngine()
{
    std::vector<std::shared_ptr<CallbackDispatcher>> engines;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Walking backwards puts the newest engine first. The strong pointers keep the dispatchers
        // alive after the lock is released, since HasListener must not be called under it.
        for (auto it = mEngines.rbegin(); it != mEngines.rend(); ++it) {
            if (auto dispatcher = it->second.lock()) {
                engines.push_back(dispatcher);
            }
        }
    }
    for (auto &dispatcher : engines) {
        if (dispatcher->HasListener()) {
            return dispatcher;
        }
    }
    return nullptr;
}

std::shared_ptr<CallbackDispatcher> ScriptState::ListenedEngine(uint32_t recordedSerial)
{
    std::shared_ptr<CallbackDispatcher> dispatcher;
    {
        std::lock_guard<std::mutex> guard(mLock);
        const auto found = mEngines.find(recordedSerial + mSerialBase);
        // Zero stands for engines older than the script. Added to the base it would name the last
        // engine registered before Begin, so it is refused.
        if (recordedSerial != 0 && found != mEngines.end()) {
            dispatcher = found->second.lock();
        }
    }
    return dispatcher != nullptr && dispatcher->HasListener() ? dispatcher : nullptr;
}

int ScriptState::LiveEngines()
{
    std::lock_guard<std::mutex> guard(mLock);
    // This counts registrations: an entry goes only through UnregisterEngine, even when its
    // dispatcher has already expired.
    return static_cast<int>(mEngines.size());
}

void ScriptState::SetInitResult(int result) { Set(&Script::initResult, result); }
void ScriptState::SetInitComplete(std::optional<int> code) { Set(&Script::initCompleteCode, code); }
int ScriptState::InitResult() { return Get(&Script::initResult, 0); }
// Get deduces one type from both arguments, so the fallback must be an optional too. An empty
// optional is a scripted answer of its own, different from code 0.
std::optional<int> ScriptState::InitCompleteCode() { return Get(&Script::initCompleteCode, std::optional<int>(0)); }

void ScriptState::SetPhraseCheck(int result, const std::optional<std::string> &phrase)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.phraseResult = result;
    mScript.phrase = phrase;
}

std::pair<int, std::optional<std::string>> ScriptState::PhraseCheck()
{
    std::lock_guard<std::mutex> guard(mLock);
    // Both values are read under one lock, so a result is never paired with the phrase of another
    // SetPhraseCheck.
    return {mScript.phraseResult, mScript.phrase};
}

void ScriptState::SetLexiconOutcome(Testing::LexiconOutcome outcome) { Set(&Script::lexicon, outcome); }

void ScriptState::SetLexiconOutcomeForScenario(int scenario, Testing::LexiconOutcome outcome)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.lexiconByScenario[scenario] = outcome;
}

void ScriptState::QueueLexiconOutcome(Testing::LexiconOutcome outcome)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.queuedLexicon.push_back(outcome);
}

Testing::LexiconOutcome ScriptState::LexiconOutcome(int scenario)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mActive) {
        return Testing::LexiconOutcome::SUCCEED;
    }
    // A queued outcome is used once and comes before the scenario's outcome, which comes before
    // the general one. With only one FAIL queued, the first call gets FAIL and the second SUCCEED.
    if (!mScript.queuedLexicon.empty()) {
        Testing::LexiconOutcome outcome = mScript.queuedLexicon.front();
        mScript.queuedLexicon.pop_front();
        return outcome;
    }
    auto it = mScript.lexiconByScenario.find(scenario);
    return it != mScript.lexiconByScenario.end() ? it->second : mScript.lexicon;
}

void ScriptState::QueueEndMarkAnswer(const std::vector<Testing::Notification> &answer)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.endMarkAnswers.push_back(answer);
}

std::vector<Testing::Notification> ScriptState::NextEndMarkAnswer()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mActive || mScript.endMarkAnswers.empty()) {
        return {};
    }
    // Each answer is handed out once, in the order queued. An empty result can mean an empty queue
    // or an answer queued empty.
    std::vector<Testing::Notification> answer = std::move(mScript.endMarkAnswers.front());
    mScript.endMarkAnswers.pop_front();
    return answer;
}

void ScriptState::SetCloudReportData(uint32_t decoderId, int channel, const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.cloudData[{decoderId, channel}] = bytes;
}

std::vector<uint8_t> ScriptState::CloudReportData(uint32_t decoderId, int channel)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mScript.cloudData.find({decoderId, channel});
    // Unlike the queued answers, this data stays in place and can be read repeatedly.
    return (mActive && it != mScript.cloudData.end()) ? it->second : std::vector<uint8_t>();
}

void ScriptState::SetPrunerCreateResult(bool result) { Set(&Script::prunerCreate, result); }
bool ScriptState::PrunerCreateResult() { return Get(&Script::prunerCreate, true); }
void ScriptState::SetPruneOutcome(Testing::LexiconOutcome outcome) { Set(&Script::prune, outcome); }
void ScriptState::FailPrunePass(int ordinal) { Set(&Script::failingPrunePass, ordinal); }

Testing::LexiconOutcome ScriptState::PruneOutcome()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mActive) {
        return Testing::LexiconOutcome::SUCCEED;
    }
    // Passes count from 1, so the default failing pass of 0 never matches. After FailPrunePass(2)
    // the first pass gets the general outcome, the second FAIL and the third the general one
    // again.
    ++mScript.prunePasses;
    return mScript.prunePasses == mScript.failingPrunePass ? Testing::LexiconOutcome::FAIL : mScript.prune;
}

void ScriptState::CallbackQueued()
{
    std::lock_guard<std::mutex> guard(mLock);
    ++mCallbacksInFlight;
}

void ScriptState::CallbackDone(size_t count)
{
    if (count == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    // The count is unsigned, so it is clamped: 5 done with 3 in flight gives 0 instead of wrapping
    // to a huge number.
    mCallbacksInFlight -= count < mCallbacksInFlight ? count : mCallbacksInFlight;
    mCond.notify_all();
}

bool ScriptState::WaitForCallbacks(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    // The count covers the callbacks of all engines together; the result is false if some are
    // still in flight at the timeout.
    return mCond.wait_for(lock, timeout, [this]() { return mCallbacksInFlight == 0; });
}

void ScriptState::WaitUntilCancelled(const std::atomic<bool> &cancelled)
{
    constexpr auto POLL_INTERVAL = std::chrono::milliseconds(1);
    {
        std::lock_guard<std::mutex> guard(mLock);
        ++mBlockedBuilds;
        mCond.notify_all();
    }
    // The flag belongs to the caller and is not guarded by mLock, so it is polled, with the lock
    // free for others. End does not stop this loop; only the flag does.
    while (!cancelled.load()) {
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    std::lock_guard<std::mutex> guard(mLock);
    --mBlockedBuilds;
}

bool ScriptState::WaitForBlockedBuild(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    return mCond.wait_for(lock, timeout, [this]() { return mBlockedBuilds > 0; });
}

void ScriptState::HoldFirstCancel()
{
    std::lock_guard<std::mutex> guard(mLock);
    mScript.holdCancel = true;
    mScript.cancelReleased = false;
}

void ScriptState::HoldCancelIfAsked()
{
    std::unique_lock<std::mutex> lock(mLock);
    if (!mActive || !mScript.holdCancel) {
        return;
    }
    // Clearing the request before waiting makes it hold a single cancel; later ones pass straight
    // through.
    mScript.holdCancel = false;
    mScript.cancelHeld = true;
    mCond.notify_all();
    // The wait gives up mLock, so ReleaseCancel and End can get in. End resets cancelReleased with
    // the script, which is why mActive is tested as well.
    mCond.wait(lock, [this]() { return !mActive || mScript.cancelReleased; });
    mScript.cancelHeld = false;
}

bool ScriptState::WaitForHeldCancel(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    // cancelHeld is true only while a cancel waits, so this belongs before ReleaseCancel.
    return mCond.wait_for(lock, timeout, [this]() { return mScript.cancelHeld; });
}

void ScriptState::ReleaseCancel()
{
    std::lock_guard<std::mutex> guard(mLock);
    // The release is remembered: if it comes before the cancel does, that cancel does not block.
    // HoldFirstCancel clears it again.
    mScript.cancelReleased = true;
    mCond.notify_all();
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
