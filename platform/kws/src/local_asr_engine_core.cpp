/*
 * Runs one speech engine whose answers come from a test script or from its own speech detection.
 * Operations are recorded in ScriptState; while a script is active it supplies the answers to end
 * marks, otherwise audio goes to mDetector and mReferences and an end mark turns the found segment
 * into result text. Results leave through mDispatcher, which calls the listener on its own thread.
 * mLock guards the recognition state, while the lexicon flags are atomic so that a cancel can
 * reach a running build. The usual order is Init, StartRecognize, SetParameter, then WriteAudio.
 */
#include "local_asr_engine_core.h"

#include <json/json.h>

#include <cstring>
#include <new>
#include <sstream>

#include "lexicon_writer.h"
#include "result_text.h"
#include "script_state.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr int NOTIFY_INIT_COMPLETE = 1;
constexpr int NOTIFY_FINAL_RESULT = 9;
constexpr int NOTIFY_GET_BORDER = 13;
constexpr int E2E_DECODER_MODE = 2;            // modes 2 and 3 decode end to end
constexpr int E2E_COMPOSITE_DECODER_MODE = 3;
const char *const DEFAULT_PHRASE = "青穗青穗";
constexpr int ENROLMENT_SCENARIO = 7;  // the scenario type of an enrolment engine's init text

// Gives a null value for text that does not parse, which the member readers below turn into their
// fallbacks. The catch is needed because JsonCpp throws on nesting beyond its stack limit instead
// of returning false.
Json::Value ParseJson(const std::string &text)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text);
    try {
        if (!Json::parseFromStream(builder, stream, &root, &errors)) {
            return Json::Value();
        }
    } catch (const std::exception &) {
        return Json::Value();
    }
    return root;
}

// A member of the wrong type counts as missing, so a "2" in quotes gives the fallback.
int IntMember(const Json::Value &root, const char *key, int fallback)
{
    if (!root.isObject() || !root.isMember(key) || !root[key].isInt()) {
        return fallback;
    }
    return root[key].asInt();
}

std::string StringMember(const Json::Value &root, const char *key)
{
    if (!root.isObject() || !root.isMember(key) || !root[key].isString()) {
        return "";
    }
    return root[key].asString();
}

bool BoolMember(const Json::Value &root, const char *key, bool fallback)
{
    if (!root.isObject() || !root.isMember(key) || !root[key].isBool()) {
        return fallback;
    }
    return root[key].asBool();
}
}  // namespace

LocalAsrEngineCore::LocalAsrEngineCore() : mDispatcher(std::make_shared<CallbackDispatcher>())
{
    mSerial = ScriptState::Instance().RegisterEngine(mDispatcher);
}

LocalAsrEngineCore::~LocalAsrEngineCore()
{
    ScriptState::Instance().UnregisterEngine(mSerial);
    mLexiconCancelled = true;
    mDispatcher->Stop();
}

void LocalAsrEngineCore::RecordPlain(const char *operation)
{
    ScriptState::Instance().RecordCall(mSerial, operation, [](Testing::RecordedCall &) {});
}

void LocalAsrEngineCore::RecordText(const char *operation, const std::string &text)
{
    ScriptState::Instance().RecordCall(mSerial, operation, [&](Testing::RecordedCall &call) {
        call.text = text;
        call.json = ParseJson(text);
    });
}

void LocalAsrEngineCore::SetListener(std::shared_ptr<AsrEngineListener> listener)
{
    ScriptState::Instance().RecordCall(
        mSerial, "SetListener", [&](Testing::RecordedCall &call) { call.flag = listener != nullptr; });
    mDispatcher->SetListener(std::move(listener));
}

int LocalAsrEngineCore::Init(const std::string &json)
{
    RecordText("Init", json);
    Json::Value root = ParseJson(json);
    // An active script dictates the result whatever the text holds; without one, a JSON object
    // gives 0 and other text -1. A non-zero result returns before anything is loaded or posted.
    int result = ScriptState::Instance().Active() ? ScriptState::Instance().InitResult() : (root.isObject() ? 0 : -1);
    if (result != 0) {
        return result;
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        mDetector.SetChannels(IntMember(root, "channel_cnt", 1));
        mEnrolling = IntMember(root, "scenario_type", 0) == ENROLMENT_SCENARIO;
        const std::string lexicon = StringMember(root, "lexicon_path");
        // For a lexicon_path of /data/lex and scenario 401 this is /data/lex/wakeup.fst, the graph
        // that UpdateLexiconSync writes when its mFstDir is the same directory. An enrolment
        // engine gets no graph.
        const std::string graph = lexicon.empty() || mEnrolling ?
            "" : lexicon + "/" + SceneGraphFile(IntMember(root, "scenario_type", 0));
        mReferences.Load(StringMember(root, "res_path"), graph, IntMember(root, "channel_cnt", 1), mEnrolling);
    }
    std::optional<int> code = ScriptState::Instance().InitCompleteCode();
    if (code.has_value()) {
        mDispatcher->Post({NOTIFY_INIT_COMPLETE, 0, *code, ""});
    }
    return 0;
}

int LocalAsrEngineCore::SetParameter(const std::string &json)
{
    RecordText("SetParameter", json);
    Json::Value root = ParseJson(json);
    std::lock_guard<std::mutex> guard(mLock);
    // The current values serve as fallbacks, so a parameter missing from the text keeps its
    // setting.
    mDecoderMode = IntMember(root, "decoder_mode", mDecoderMode);
    mWritingE2E = BoolMember(root, "enable_write_e2e", mWritingE2E);
    return root.isNull() ? -1 : 0;
}

int LocalAsrEngineCore::StartRecognize(const std::string &json)
{
    RecordText("StartRecognize", json);
    std::lock_guard<std::mutex> guard(mLock);
    mRecognizing = true;
    // Decoder mode and end-to-end writing return to their defaults here, so SetParameter has to
    // follow this call to count for the recognition. The phrase and the enrolment flag stay.
    mDecoderMode = 0;
    mBorderAnswered = false;
    mWritingE2E = false;
    mDetector.Reset();
    mReferences.Reset();
    return 0;
}

int LocalAsrEngineCore::WriteAudio(const uint8_t *data, int length, int offset, int count)
{
    ScriptState::Instance().RecordCall(mSerial, "WriteAudio", [&](Testing::RecordedCall &call) {
        call.length = length;
        call.offset = offset;
        call.count = count;
        if (data != nullptr && offset >= 0 && count > 0 && offset <= length - count) {
            call.bytes.assign(data + offset, data + offset + count);
        }
    });
    // Written as length - count because offset + count could overflow; the earlier tests leave
    // length positive and count not negative, so the subtraction cannot. With length 320 and count
    // 160, offset 160 passes and 161 fails.
    if (data == nullptr || length <= 0 || offset < 0 || count < 0 || offset > length - count) {
        return -1;
    }
    // An empty write is the end mark. It is answered before mLock is taken, since
    // AnswerEndMarkByDetector locks the same non-recursive mutex.
    if (count == 0) {
        AnswerEndMark();
        return 0;
    }
    std::lock_guard<std::mutex> guard(mLock);
    // Detector and references get the same bytes, so the frame numbers of a found segment also fit
    // the stored samples.
    if (mRecognizing && !mWritingE2E && !ScriptState::Instance().Active()) {
        mDetector.Feed(data + offset, static_cast<size_t>(count));
        mReferences.Feed(data + offset, static_cast<size_t>(count));
    }
    return 0;
}

void LocalAsrEngineCore::AnswerEndMark()
{
    if (!ScriptState::Instance().Active()) {
        AnswerEndMarkByDetector();
        return;
    }
    for (const auto &notification : ScriptState::Instance().NextEndMarkAnswer()) {
        mDispatcher->Post(notification);
    }
}

// In decoder modes 2 and 3 two end marks make one answer: the first posts notification 13 with the
// segment, the second posts 9 for that same segment. Other modes post 9 at once. mBorderAnswered
// remembers which mark is due.
void LocalAsrEngineCore::AnswerEndMarkByDetector()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mRecognizing || mWritingE2E) {
        return;
    }
    // The conditional makes a string of its own in both cases, and the const reference keeps it
    // alive to the end of the method.
    const std::string &phrase = mPhrase.empty() ? std::string(DEFAULT_PHRASE) : mPhrase;
    bool endToEnd = mDecoderMode == E2E_DECODER_MODE || mDecoderMode == E2E_COMPOSITE_DECODER_MODE;
    if (endToEnd && !mBorderAnswered) {
        // The border pass: the final answer follows the next end mark, for the same segment.
        mBorderSegment = mDetector.FindSegment();
        mBorderAnswered = true;
        // The detector starts over here, but the references keep their samples, because Judge
        // still needs the audio of mBorderSegment at the second end mark.
        mDetector.Reset();
        mDispatcher->Post({NOTIFY_GET_BORDER, 0, 0, MakeResultText(mBorderSegment, phrase, mEnrolling)});
        return;
    }
    SpeechSegment segment = mBorderAnswered ? mBorderSegment : mDetector.FindSegment();
    mBorderAnswered = false;
    mDetector.Reset();
    const std::string text = MakeResultText(segment, phrase, mEnrolling);
    // The references judge wake-ups; an enrolment keeps its utterances to become references.
    if (mEnrolling) {
        mReferences.KeepUtterance(segment);
    }
    mDispatcher->Post({NOTIFY_FINAL_RESULT, 0, 0, mEnrolling ? text : mReferences.Judge(segment, text)});
    // Comes last because KeepUtterance and Judge read the samples that this clears.
    mReferences.Reset();
}

void LocalAsrEngineCore::StopRecognize()
{
    RecordPlain("StopRecognize");
    std::lock_guard<std::mutex> guard(mLock);
    mRecognizing = false;
}

void LocalAsrEngineCore::CancelRecognize()
{
    RecordPlain("CancelRecognize");
    // May block until the test releases it, so it comes before mLock; other calls on the engine
    // can go on meanwhile.
    ScriptState::Instance().HoldCancelIfAsked();
    std::lock_guard<std::mutex> guard(mLock);
    mRecognizing = false;
    mBorderAnswered = false;
    mDetector.Reset();
    mReferences.Reset();
}

void LocalAsrEngineCore::DestroyEngine()
{
    RecordPlain("DestroyEngine");
    mLexiconCancelled = true;
    // Stopped before mLock is taken, so that a listener still running on the callback thread can
    // call into the engine and finish.
    mDispatcher->Stop();
    std::lock_guard<std::mutex> guard(mLock);
    mRecognizing = false;
}

int LocalAsrEngineCore::CheckPhraseValid(LexiconInfo &info)
{
    ScriptState::Instance().RecordCall(
        mSerial, "CheckPhraseValid", [&](Testing::RecordedCall &call) { call.lexicon = info; });
    int result = info.mPhrase.empty() ? -1 : 0;
    if (ScriptState::Instance().Active()) {
        auto check = ScriptState::Instance().PhraseCheck();
        result = check.first;
        if (check.second.has_value()) {
            info.mPhrase = *check.second;
        }
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (result == 0) {
        mPhrase = info.mPhrase;
    }
    return result;
}

bool LocalAsrEngineCore::UpdateLexiconSync(LexiconInfo &info)
{
    ScriptState::Instance().RecordCall(
        mSerial, "UpdateLexiconSync", [&](Testing::RecordedCall &call) { call.lexicon = info; });
    // Cleared before mLexiconRunning is set: CancelUpdateLexicon sets the flag only during a run,
    // so the clearing cannot wipe out a cancel of this build.
    mLexiconCancelled = false;
    mLexiconRunning = true;
    bool built = RunLexiconBuild(info);
    mLexiconRunning = false;
    if (built && !info.mPhrase.empty()) {
        std::lock_guard<std::mutex> guard(mLock);
        mPhrase = info.mPhrase;
    }
    return built;
}

bool LocalAsrEngineCore::RunLexiconBuild(LexiconInfo &info)
{
    switch (ScriptState::Instance().LexiconOutcome(info.mAsrScene)) {
        case Testing::LexiconOutcome::FAIL:
            return false;
        case Testing::LexiconOutcome::BLOCK_UNTIL_CANCELLED:
            ScriptState::Instance().WaitUntilCancelled(mLexiconCancelled);
            return false;
        case Testing::LexiconOutcome::SUCCEED:
            break;
    }
    std::string graphTail;
    {
        // Only the copy of the kept utterances needs the lock; the files are written outside it. A
        // cancel that comes after the check below does not stop the writing.
        std::lock_guard<std::mutex> guard(mLock);
        graphTail = mReferences.KeptSection();
    }
    return !mLexiconCancelled && WriteSceneFstSet(info, graphTail);
}

void LocalAsrEngineCore::CancelUpdateLexicon()
{
    RecordPlain("CancelUpdateLexicon");
    if (mLexiconRunning) {
        mLexiconCancelled = true;
    }
    // The enrolment is being stopped: what it recorded no longer belongs to a coming commit.
    std::lock_guard<std::mutex> guard(mLock);
    mReferences.ForgetUtterances();
}

std::shared_ptr<uint8_t> LocalAsrEngineCore::GetCloudReportData(uint32_t decoderId, int channel, int &length)
{
    ScriptState::Instance().RecordCall(mSerial, "GetCloudReportData", [&](Testing::RecordedCall &call) {
        call.decoderId = decoderId;
        call.channel = channel;
    });
    std::vector<uint8_t> bytes = ScriptState::Instance().CloudReportData(decoderId, channel);
    length = 0;
    if (bytes.empty()) {
        return nullptr;
    }
    // The array deleter must be named, as shared_ptr<uint8_t> would otherwise call plain delete.
    // length stays 0 on both null returns.
    std::shared_ptr<uint8_t> data(new (std::nothrow) uint8_t[bytes.size()], std::default_delete<uint8_t[]>());
    if (data == nullptr) {
        return nullptr;
    }
    std::memcpy(data.get(), bytes.data(), bytes.size());
    length = static_cast<int>(bytes.size());
    return data;
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
