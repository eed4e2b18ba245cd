/*
 * Gives test code static entry points for steering the engines and looking at what they were asked
 * to do. Setters, queries and waits go straight to the shared ScriptState, which the engines
 * consult as well, so test and engine meet there. Notifications take another path: ScriptState
 * names the dispatcher of an engine that has a listener, and the notification is queued on that
 * dispatcher.
 */
#include "kws_script.h"

#include "callback_dispatcher.h"
#include "script_state.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace Testing {

void KwsScript::Begin() { ScriptState::Instance().Begin(); }
void KwsScript::End() { ScriptState::Instance().End(); }
void KwsScript::SetInitResult(int result) { ScriptState::Instance().SetInitResult(result); }
void KwsScript::SetInitComplete(std::optional<int> code) { ScriptState::Instance().SetInitComplete(code); }

void KwsScript::SetPhraseCheck(int result, const std::optional<std::string> &phrase)
{
    ScriptState::Instance().SetPhraseCheck(result, phrase);
}

void KwsScript::SetLexiconOutcome(LexiconOutcome outcome) { ScriptState::Instance().SetLexiconOutcome(outcome); }

void KwsScript::SetLexiconOutcomeForScenario(int scenario, LexiconOutcome outcome)
{
    ScriptState::Instance().SetLexiconOutcomeForScenario(scenario, outcome);
}

void KwsScript::QueueLexiconOutcome(LexiconOutcome outcome) { ScriptState::Instance().QueueLexiconOutcome(outcome); }

void KwsScript::QueueEndMarkAnswer(const std::vector<Notification> &answer)
{
    ScriptState::Instance().QueueEndMarkAnswer(answer);
}

void KwsScript::SetCloudReportData(uint32_t decoderId, int channel, const std::vector<uint8_t> &bytes)
{
    ScriptState::Instance().SetCloudReportData(decoderId, channel, bytes);
}

void KwsScript::SetPrunerCreateResult(bool result) { ScriptState::Instance().SetPrunerCreateResult(result); }
void KwsScript::SetPruneOutcome(LexiconOutcome outcome) { ScriptState::Instance().SetPruneOutcome(outcome); }
void KwsScript::FailPrunePass(int ordinal) { ScriptState::Instance().FailPrunePass(ordinal); }

// Queues the notification on the newest engine that ScriptState reports as listened. False means
// there is no such engine, or its dispatcher refused because it was stopped, has no listener or
// could not start its thread. True means queued, not yet delivered: the listener runs on the
// dispatcher's thread.
bool KwsScript::Emit(const Notification &notification)
{
    auto engine = ScriptState::Instance().NewestListenedEngine();
    return engine != nullptr && engine->Post(notification);
}

// Picks the engine by number instead of taking the newest one, for tests with several engines
// alive; a number without a listened engine gives false.
bool KwsScript::EmitFrom(uint32_t engine, const Notification &notification)
{
    auto dispatcher = ScriptState::Instance().ListenedEngine(engine);
    return dispatcher != nullptr && dispatcher->Post(notification);
}

bool KwsScript::EmitAcceleration(bool on)
{
    auto engine = ScriptState::Instance().NewestListenedEngine();
    return engine != nullptr && engine->PostAcceleration(on);
}

std::vector<RecordedCall> KwsScript::Calls() { return ScriptState::Instance().Calls(); }

// Compares the whole operation name, which is the text the engine core records, such as
// "WriteAudio", and keeps the recorded order. An unknown name gives an empty list.
std::vector<RecordedCall> KwsScript::Calls(const std::string &operation)
{
    std::vector<RecordedCall> selected;
    for (auto &call : ScriptState::Instance().Calls()) {
        if (call.operation == operation) {
            selected.push_back(std::move(call));
        }
    }
    return selected;
}

std::vector<RecordedCall> KwsScript::CallsSince(size_t first) { return ScriptState::Instance().CallsSince(first); }
size_t KwsScript::CallCount() { return ScriptState::Instance().CallCount(); }

bool KwsScript::WaitForCallbacks(std::chrono::milliseconds timeout)
{
    return ScriptState::Instance().WaitForCallbacks(timeout);
}

bool KwsScript::WaitForBlockedBuild(std::chrono::milliseconds timeout)
{
    return ScriptState::Instance().WaitForBlockedBuild(timeout);
}

void KwsScript::HoldFirstCancel() { ScriptState::Instance().HoldFirstCancel(); }

bool KwsScript::WaitForHeldCancel(std::chrono::milliseconds timeout)
{
    return ScriptState::Instance().WaitForHeldCancel(timeout);
}

void KwsScript::ReleaseCancel() { ScriptState::Instance().ReleaseCancel(); }

int KwsScript::LiveEngines() { return ScriptState::Instance().LiveEngines(); }

}  // namespace Testing
}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
