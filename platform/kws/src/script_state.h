#ifndef KWS_SCRIPT_STATE_H
#define KWS_SCRIPT_STATE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kws_script.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

class CallbackDispatcher;

// The process-wide script behind KwsScript, read by every engine and pruner. Its lock is taken
// last: nothing is called out while it is held.
class ScriptState {
public:
    static ScriptState &Instance();

    bool Active();
    void Begin();
    void End();
    std::vector<Testing::RecordedCall> Calls();
    std::vector<Testing::RecordedCall> CallsSince(size_t first);
    size_t CallCount();

    // Engines register their dispatcher so that the script can send from the newest one.
    uint32_t RegisterEngine(const std::shared_ptr<CallbackDispatcher> &dispatcher);
    void UnregisterEngine(uint32_t serial);
    std::shared_ptr<CallbackDispatcher> NewestListenedEngine();
    // The live engine with that serial as recorded (relative to Begin) when it has a listener.
    std::shared_ptr<CallbackDispatcher> ListenedEngine(uint32_t recordedSerial);
    int LiveEngines();

    // Scripted answers; each getter gives the default when no script is active.
    void SetInitResult(int result);
    void SetInitComplete(std::optional<int> code);
    int InitResult();
    std::optional<int> InitCompleteCode();
    void SetPhraseCheck(int result, const std::optional<std::string> &phrase);
    std::pair<int, std::optional<std::string>> PhraseCheck();
    void SetLexiconOutcome(Testing::LexiconOutcome outcome);
    void SetLexiconOutcomeForScenario(int scenario, Testing::LexiconOutcome outcome);
    void QueueLexiconOutcome(Testing::LexiconOutcome outcome);
    // Takes a queued outcome when there is one.
    Testing::LexiconOutcome LexiconOutcome(int scenario);
    void QueueEndMarkAnswer(const std::vector<Testing::Notification> &answer);
    std::vector<Testing::Notification> NextEndMarkAnswer();
    void SetCloudReportData(uint32_t decoderId, int channel, const std::vector<uint8_t> &bytes);
    std::vector<uint8_t> CloudReportData(uint32_t decoderId, int channel);
    void SetPrunerCreateResult(bool result);
    bool PrunerCreateResult();
    void SetPruneOutcome(Testing::LexiconOutcome outcome);
    void FailPrunePass(int ordinal);
    // Counts the pass it answers.
    Testing::LexiconOutcome PruneOutcome();

    // Bookkeeping of callbacks in flight and of builds waiting for their cancel.
    void CallbackQueued();
    void CallbackDone(size_t count);
    bool WaitForCallbacks(std::chrono::milliseconds timeout);
    // Blocks the calling build until cancelled becomes true.
    void WaitUntilCancelled(const std::atomic<bool> &cancelled);
    bool WaitForBlockedBuild(std::chrono::milliseconds timeout);
    // A cancel held by the script: the first one after HoldFirstCancel waits for its release.
    void HoldFirstCancel();
    void HoldCancelIfAsked();
    bool WaitForHeldCancel(std::chrono::milliseconds timeout);
    void ReleaseCancel();

    // Records a call of the engine with that serial when a script is active; fill adds the
    // arguments and runs only then.
    template <typename Fill>
    void RecordCall(uint32_t engine, const char *operation, Fill fill)
    {
        if (!Active()) {
            return;
        }
        Testing::RecordedCall call;
        call.engine = engine;
        call.operation = operation;
        fill(call);
        Record(std::move(call));
    }

private:
    struct Script;

    template <typename T>
    void Set(T Script::*field, T value)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mScript.*field = std::move(value);
    }

    // The scripted value, or fallback without an active script.
    template <typename T>
    T Get(T Script::*field, T fallback)
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mActive ? mScript.*field : fallback;
    }

    struct Script {
        int initResult = 0;
        std::optional<int> initCompleteCode = 0;
        int phraseResult = 0;
        std::optional<std::string> phrase;
        Testing::LexiconOutcome lexicon = Testing::LexiconOutcome::SUCCEED;
        std::map<int, Testing::LexiconOutcome> lexiconByScenario;
        std::deque<Testing::LexiconOutcome> queuedLexicon;
        std::deque<std::vector<Testing::Notification>> endMarkAnswers;
        std::map<std::pair<uint32_t, int>, std::vector<uint8_t>> cloudData;
        bool prunerCreate = true;
        Testing::LexiconOutcome prune = Testing::LexiconOutcome::SUCCEED;
        int failingPrunePass = 0;
        int prunePasses = 0;
        bool holdCancel = false;
        bool cancelHeld = false;
        bool cancelReleased = false;
    };

    std::mutex mLock;
    std::condition_variable mCond;
    bool mActive = false;
    Script mScript;
    std::vector<Testing::RecordedCall> mCalls;
    // call.engine holds the engine's registration serial; recorded relative to Begin.
    void Record(Testing::RecordedCall call);
    std::map<uint32_t, std::weak_ptr<CallbackDispatcher>> mEngines;
    uint32_t mNextSerial = 1;
    uint32_t mSerialBase = 0;  // serials recorded under a script count from its Begin
    size_t mCallbacksInFlight = 0;
    int mBlockedBuilds = 0;
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
