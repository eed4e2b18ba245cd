/*
 * Carries out the engine's operations, letting a script shared by the process override their
 * results. An operation typically asks VprScriptState for a refusal or a prepared result, falls
 * back to mVoicePrint, posts the outcome through the dispatcher and records the call. The return
 * value tells only whether the request was accepted; the outcome arrives later as a message. mLock
 * guards mVoicePrint and is released before an answer is posted.
 */
#include "vpr_engine_core.h"

#include <json/json.h>

#include <exception>
#include <thread>
#include <utility>

#include "vpr_script_state.h"
#include "wakeup_engine_types.h"

namespace AudioEngine {
namespace Vpr {
namespace {

using CodeQueue = VprScriptState::CodeQueue;
using namespace AudioEngine::Wakeup;

// Both codes have the same value, so a caller cannot tell a missing buffer from another failure.
constexpr int NO_BUFFER = -1;
constexpr int FAILED = -1;

// Runs an operation's body; an allocation failure inside becomes a failed result.
template <typename Body>
int NoThrow(Body body)
{
    try {
        return body();
    } catch (const std::exception &) {
        return FAILED;
    }
}

// One non-null entry is enough, even if it carries no samples; the voice check then reports too
// little speech.
bool HasBuffer(const VprPcmBufferList &buffers)
{
    for (const auto &buffer : buffers) {
        if (buffer != nullptr) {
            return true;
        }
    }
    return false;
}

// Text that does not parse yields a null value instead of an error, so callers test the type
// before they look up a key.
Json::Value ParseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        return Json::Value();
    }
    return value;
}

std::string VerifyText(const VerifyOutcome &outcome)
{
    Json::Value text;
    text["IsConfidenceScoreValid"] = outcome.scoreValid;
    text["ConfidenceScore"] = outcome.score;
    return text.toStyledString();
}

// Copies the samples, so the record does not depend on the caller's buffer afterwards. A missing
// pointer and an empty buffer both give no samples; hasData tells them apart.
Testing::RecordedBuffer CopyOf(const VprPcmBuffer &buffer)
{
    Testing::RecordedBuffer copy;
    copy.hasData = buffer.mData != nullptr;
    copy.sampleCount = buffer.mSampleCount;
    if (copy.hasData && buffer.mSampleCount > 0) {
        copy.samples.assign(buffer.mData.get(), buffer.mData.get() + buffer.mSampleCount);
    }
    copy.snr = buffer.mSnr;
    copy.speechLevel = buffer.mSpeechLevel;
    copy.isAec = buffer.mIsAec;
    copy.nativeBind = buffer.mNativeBind;
    copy.lowVolume = buffer.mLowVolume;
    copy.filterEnable = buffer.mFilterEnable;
    copy.filterCutoffFreq = buffer.mFilterCutoffFreq;
    copy.sampleRate = buffer.mSampleRate;
    return copy;
}

}  // namespace

// mSerial is computed from mDispatcher, so the class must declare mDispatcher first: members are
// initialised in declaration order.
VprEngineCore::VprEngineCore(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source)
    : mDispatcher(std::make_shared<AnswerDispatcher>(std::move(queue), source)),
      mSource(source),
      mSerial(VprScriptState::Instance().RegisterEngine(mDispatcher))
{
}

VprEngineCore::~VprEngineCore()
{
    // Stopped explicitly, because registration was handed the same shared pointer and dropping
    // this one need not destroy the dispatcher. After this no answer of the engine can be posted.
    mDispatcher->Stop();
    VprScriptState::Instance().UnregisterEngine(mSerial);
}

// Delay and withholding are read at the moment of posting, so a later script change does not alter
// an answer already pending through this path. The result of Post is ignored: the operation still
// counts as accepted when its answer is refused.
void VprEngineCore::Answer(uint32_t what, int32_t arg1, const std::string &text)
{
    auto &script = VprScriptState::Instance();
    (void)mDispatcher->Post({what, arg1, text}, script.AnswerDelay(), script.Withholding());
}

void VprEngineCore::RecordText(const char *operation, const std::string &text, int32_t answerArg) const
{
    // The lambda captures by reference, so it is valid only while RecordCall runs.
    VprScriptState::Instance().RecordCall(mSerial, operation, [&](Testing::RecordedCall &call) {
        call.source = mSource;
        call.text = text;
        call.json = ParseJson(text);
        call.thread = std::this_thread::get_id();
        call.answerArg = answerArg;
    });
}

void VprEngineCore::RecordBuffers(const char *operation, const VprPcmBufferList &buffers, int32_t answerArg,
    const std::string &answerText) const
{
    VprScriptState::Instance().RecordCall(mSerial, operation, [&](Testing::RecordedCall &call) {
        call.source = mSource;
        call.thread = std::this_thread::get_id();
        call.answerArg = answerArg;
        call.answerText = answerText;
        for (const auto &buffer : buffers) {
            // A null buffer is recorded as an empty entry, which keeps the positions equal to
            // those in the caller's list.
            call.buffers.push_back(buffer != nullptr ? CopyOf(*buffer) : Testing::RecordedBuffer());
        }
    });
}

int VprEngineCore::Init(const VprInitInfo &info)
{
    return NoThrow([&] {
        auto &script = VprScriptState::Instance();
        script.RecordCall(mSerial, "Init", [&](Testing::RecordedCall &call) {
            call.source = mSource;
            call.init = info;
            call.thread = std::this_thread::get_id();
        });
        // A scripted result, success included, returns before the voice print is loaded, so
        // mVoicePrint keeps its previous state.
        const std::optional<int> scripted = script.InitResult();
        if (scripted) {
            return *scripted;
        }
        std::lock_guard<std::mutex> guard(mLock);
        mVoicePrint.Init(info.mDataDir);
        // Success does not mean that a voice is enrolled: a missing or rejected file gives 0 too.
        return 0;
    });
}

int VprEngineCore::SetParameter(const std::string &json)
{
    return NoThrow([&] {
        RecordText("SetParameter", json);
        const Json::Value parsed = ParseJson(json);
        // isObject must come first, since a lookup by key is not valid on an array or a plain
        // value. A missing key reads as null and fails isInt. Unusable input is ignored and still
        // returns 0.
        if (parsed.isObject() && parsed["set_sensibility"].isInt()) {
            std::lock_guard<std::mutex> guard(mLock);
            mVoicePrint.SetSensibility(parsed["set_sensibility"].asInt());
        }
        return 0;
    });
}

std::string VprEngineCore::GetParameter(const std::string &key) const noexcept
{
    // The method is noexcept, so an exception escaping from here would end the process.
    try {
        RecordText("GetParameter", key);
        // A scripted answer takes precedence, even for keys that DefaultParameter knows.
        const std::optional<std::string> scripted = VprScriptState::Instance().ParameterAnswer(key);
        return scripted ? *scripted : DefaultParameter(key);
    } catch (const std::exception &) {
        return "";
    }
}

std::string VprEngineCore::DefaultParameter(const std::string &key) const
{
    if (key == "alg_type") {
        return "Xvector";  // verification sees unfiltered audio, like training
    }
    if (key == "vpr_maintenance_info") {
        std::lock_guard<std::mutex> guard(mLock);
        return mVoicePrint.MaintenanceInfo();
    }
    return "";
}

int VprEngineCore::Train(const VprPcmBufferList &buffers)
{
    return NoThrow([&] {
        // Checked before the script is asked, so a call without buffers takes neither a refusal
        // nor a code, and it gets no answer message.
        if (!HasBuffer(buffers)) {
            RecordBuffers("Train", buffers);
            return NO_BUFFER;
        }
        // A refusal is visible only in the return value: nothing is trained and no message
        // follows.
        if (VprScriptState::Instance().TakeRefusal(CodeQueue::TRAIN)) {
            RecordBuffers("Train", buffers, FAILED);
            return FAILED;
        }
        std::optional<int> code = VprScriptState::Instance().NextCode(CodeQueue::TRAIN);
        if (!code) {
            std::lock_guard<std::mutex> guard(mLock);
            code = mVoicePrint.Train(buffers);
        }
        // The training code travels in the message. Too little speech, for example, returns 0 here
        // and arrives as arg1 = 1.
        Answer(VPR_NOTIFY_ENROLL_COMPLETE, *code);
        // Recorded once the answer is queued: a test that sees the call can release its answer.
        RecordBuffers("Train", buffers, *code);
        return 0;
    });
}

int VprEngineCore::Commit(const std::string &text)
{
    return NoThrow([&] {
        if (VprScriptState::Instance().TakeRefusal(CodeQueue::COMMIT)) {
            RecordText("Commit", text, FAILED);
            return FAILED;
        }
        std::optional<int> code = VprScriptState::Instance().NextCode(CodeQueue::COMMIT);
        // A scripted code replaces the real commit, so nothing is joined or stored and the trained
        // utterances stay. The text is only recorded and does not affect the voice print.
        if (!code) {
            std::lock_guard<std::mutex> guard(mLock);
            code = mVoicePrint.Commit();
        }
        Answer(VPR_NOTIFY_COMMIT_COMPLETE, *code);
        RecordText("Commit", text, *code);
        return 0;
    });
}

int VprEngineCore::Prepare()
{
    return NoThrow([&] {
        RecordText("Prepare", "");
        return 0;
    });
}

int VprEngineCore::Verify(const VprPcmBufferList &buffers)
{
    return NoThrow([&] {
        if (!HasBuffer(buffers)) {
            RecordBuffers("Verify", buffers);
            return NO_BUFFER;
        }
        auto &script = VprScriptState::Instance();
        const std::optional<VerifyOutcome> queued = script.TakeQueuedVerdict();
        // Order of precedence: a queued verdict, then the script's general verdict, then the real
        // comparison, which runs only if neither exists.
        std::optional<VerifyOutcome> outcome = queued ? queued : script.Verdict();
        if (!outcome) {
            std::lock_guard<std::mutex> guard(mLock);
            outcome = mVoicePrint.Verify(buffers);
        }
        // A queued verdict ignores the scripted text, so its message text is built from its own
        // score.
        const std::optional<std::string> scripted = queued ? std::nullopt : script.VerdictText();
        // arg1 is 1 for a match and 0 otherwise, unlike training and commit, where 0 means
        // success.
        const int32_t verified = outcome->verified ? 1 : 0;
        const std::string text = scripted ? *scripted : VerifyText(*outcome);
        Answer(VPR_NOTIFY_VERIFY_RESULT, verified, text);
        RecordBuffers("Verify", buffers, verified, text);
        return 0;
    });
}

int VprEngineCore::Learn(const std::string &json)
{
    return NoThrow([&] {
        if (VprScriptState::Instance().TakeRefusal(CodeQueue::LEARN)) {
            RecordText("Learn", json, FAILED);
            return FAILED;
        }
        // Learning leaves mVoicePrint unchanged; without a scripted code the answer reports 0.
        const std::optional<int> code = VprScriptState::Instance().NextCode(CodeQueue::LEARN);
        Answer(VPR_NOTIFY_FINAL_RESULT, code.value_or(0));
        RecordText("Learn", json, code.value_or(0));
        return 0;
    });
}

int VprEngineCore::Cancel()
{
    try {
        RecordText("Cancel", "");
    } catch (const std::exception &) {
        // the cancel itself must still happen
    }
    // Drops answers not yet sent, held ones included. Messages already in the queue stay there,
    // and training that has been done is not undone.
    mDispatcher->Cancel();
    return 0;
}

}  // namespace Vpr
}  // namespace AudioEngine
