#ifndef VPR_SCRIPT_STATE_H
#define VPR_SCRIPT_STATE_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "answer_dispatcher.h"
#include "default_voice_print.h"
#include "vpr_script.h"

namespace AudioEngine {
namespace Vpr {

// The process-wide script behind VprScript, read by every engine. Its lock is taken last:
// nothing is called out while it is held.
class VprScriptState {
public:
    enum class CodeQueue { TRAIN, COMMIT, LEARN };

    static VprScriptState &Instance();

    bool Active();
    void Begin();
    void End();

    // Engines register their dispatcher so that the script can release and post through it.
    uint32_t RegisterEngine(const std::shared_ptr<AnswerDispatcher> &dispatcher);
    void UnregisterEngine(uint32_t serial);
    std::vector<std::shared_ptr<AnswerDispatcher>> LiveDispatchers();
    std::shared_ptr<AnswerDispatcher> NewestDispatcher();

    // Scripted answers; each getter gives nullopt when no script is active.
    void SetInitResult(int result);
    std::optional<int> InitResult();
    // text, when given, is answered as it stands instead of the outcome's own text.
    void SetVerdict(const VerifyOutcome &outcome, const std::optional<std::string> &text = std::nullopt);
    std::optional<VerifyOutcome> Verdict();
    std::optional<std::string> VerdictText();
    void QueueVerdict(const VerifyOutcome &outcome);
    // The oldest queued verdict, taken; nullopt when none is queued or no script is active.
    std::optional<VerifyOutcome> TakeQueuedVerdict();
    void QueueCodes(CodeQueue queue, const std::vector<int> &codes);
    std::optional<int> NextCode(CodeQueue queue);
    void RefuseCalls(CodeQueue queue, int count);
    // True when the call is to be refused (and counts it); false without an active script.
    bool TakeRefusal(CodeQueue queue);
    void SetParameterAnswer(const std::string &key, const std::string &answer);
    std::optional<std::string> ParameterAnswer(const std::string &key);
    void SetAnswerDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds AnswerDelay();
    void SetWithholding(bool on);
    bool Withholding();
    void ReleaseAllHeld();
    void LoseAllPending();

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
    std::vector<Testing::RecordedCall> Calls();
    std::vector<Testing::RecordedCall> CallsSince(size_t first);

private:
    struct Script {
        int initResult = 0;
        VerifyOutcome verdict{true, true, 1.0f};
        std::optional<std::string> verdictText;
        std::deque<VerifyOutcome> queuedVerdicts;
        std::map<CodeQueue, std::deque<int>> codes;
        std::map<CodeQueue, int> refusals;
        std::map<std::string, std::string> parameters{{"alg_type", "Xvector"}};
        std::chrono::milliseconds delay{0};
        bool withholding = false;
    };

    void Record(Testing::RecordedCall call);

    std::mutex mLock;
    bool mActive = false;
    Script mScript;
    std::vector<Testing::RecordedCall> mCalls;
    std::map<uint32_t, std::weak_ptr<AnswerDispatcher>> mEngines;
    uint32_t mNextSerial = 1;
    uint32_t mSerialBase = 0;  // serials recorded under a script count from its Begin
};

}  // namespace Vpr
}  // namespace AudioEngine

#endif
