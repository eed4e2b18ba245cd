/*
 * Gives tests a static front to the process-wide VprScriptState, so nothing is stored here.
 * Setters pass their values on to that state, where they wait until an engine asks for them.
 * Operations on answers already queued take the list of live dispatchers and work on each
 * dispatcher directly. Results about calls are copies, so a test can keep them while engines go on
 * recording.
 */
#include "vpr_script.h"

#include <utility>

#include "vpr_script_state.h"

namespace AudioEngine {
namespace Vpr {
namespace Testing {

using CodeQueue = VprScriptState::CodeQueue;

void VprScript::Begin() { VprScriptState::Instance().Begin(); }
void VprScript::End() { VprScriptState::Instance().End(); }
void VprScript::SetInitResult(int result) { VprScriptState::Instance().SetInitResult(result); }

void VprScript::SetVerdict(bool verified, float score, bool scoreValid)
{
    // The outcome's fields run verified, scoreValid, score, which is not the parameter order.
    // Leaving out the text also clears one set earlier by SetVerdictText.
    VprScriptState::Instance().SetVerdict({verified, scoreValid, score});
}

void VprScript::SetVerdictText(bool verified, const std::string &text)
{
    // The score is marked invalid and zero, since the given text is what gets answered.
    VprScriptState::Instance().SetVerdict({verified, false, 0.0f}, text);
}

void VprScript::QueueVerdicts(const std::vector<ScriptedVerdict> &verdicts)
{
    for (const auto &verdict : verdicts) {
        VprScriptState::Instance().QueueVerdict({verdict.verified, verdict.scoreValid, verdict.score});
    }
}

void VprScript::QueueTrainCodes(const std::vector<int> &codes)
{
    VprScriptState::Instance().QueueCodes(CodeQueue::TRAIN, codes);
}

void VprScript::QueueCommitCodes(const std::vector<int> &codes)
{
    VprScriptState::Instance().QueueCodes(CodeQueue::COMMIT, codes);
}

void VprScript::QueueLearnCodes(const std::vector<int> &codes)
{
    VprScriptState::Instance().QueueCodes(CodeQueue::LEARN, codes);
}

void VprScript::RefuseTrains(int count)
{
    VprScriptState::Instance().RefuseCalls(CodeQueue::TRAIN, count);
}

void VprScript::RefuseCommits(int count)
{
    VprScriptState::Instance().RefuseCalls(CodeQueue::COMMIT, count);
}

void VprScript::RefuseLearns(int count)
{
    VprScriptState::Instance().RefuseCalls(CodeQueue::LEARN, count);
}

void VprScript::SetParameterAnswer(const std::string &key, const std::string &answer)
{
    VprScriptState::Instance().SetParameterAnswer(key, answer);
}

void VprScript::SetAnswerDelay(std::chrono::milliseconds delay) { VprScriptState::Instance().SetAnswerDelay(delay); }
void VprScript::SetWithholdAnswers(bool on) { VprScriptState::Instance().SetWithholding(on); }
void VprScript::ReleaseWithheld() { VprScriptState::Instance().ReleaseAllHeld(); }
void VprScript::LosePendingAnswers() { VprScriptState::Instance().LoseAllPending(); }

bool VprScript::ReleaseOneHeld(bool newest)
{
    bool released = false;
    for (const auto &dispatcher : VprScriptState::Instance().LiveDispatchers()) {
        // The call stands left of the || so that it runs for each dispatcher; with released first,
        // short-circuiting would stop after the first success and leave the other engines' answers
        // held.
        released = dispatcher->ReleaseOneHeld(newest) || released;
    }
    return released;
}

bool VprScript::Post(uint32_t what, int32_t arg1, const std::string &text)
{
    auto dispatcher = VprScriptState::Instance().NewestDispatcher();
    // The zero delay and the false are fixed here, so neither SetAnswerDelay nor
    // SetWithholdAnswers affects a posted answer.
    return dispatcher != nullptr && dispatcher->Post({what, arg1, text}, std::chrono::milliseconds(0), false);
}

std::vector<RecordedCall> VprScript::Calls() { return VprScriptState::Instance().Calls(); }

std::vector<RecordedCall> VprScript::Calls(const std::string &operation)
{
    std::vector<RecordedCall> selected;
    for (auto &call : VprScriptState::Instance().Calls()) {
        if (call.operation == operation) {
            // Moving is allowed because the loop walks a temporary copy; the recorded calls stay
            // intact.
            selected.push_back(std::move(call));
        }
    }
    return selected;
}

std::vector<RecordedCall> VprScript::CallsSince(size_t first) { return VprScriptState::Instance().CallsSince(first); }

size_t VprScript::PendingAnswers()
{
    size_t pending = 0;
    for (const auto &dispatcher : VprScriptState::Instance().LiveDispatchers()) {
        // Dispatchers are counted one after another without a common lock, so the sum can be out
        // of date while engines are working.
        pending += dispatcher->PendingCount();
    }
    return pending;
}

// An engine counts while its dispatcher still exists, whether or not a script is active.
int VprScript::LiveEngines() { return static_cast<int>(VprScriptState::Instance().LiveDispatchers().size()); }

}  // namespace Testing
}  // namespace Vpr
}  // namespace AudioEngine
