#include "demo_session.h"

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "demo_interrupt.h"
#include "demo_key_store.h"
#include "demo_params.h"
#include "key_store_utils.h"
#include "wakeup_engine_types.h"

namespace WakeupDemo {
namespace {

using namespace AudioEngine::Wakeup;

// What Init, a recognition and the model version read from the resource directory, and why
// the host asks for it.
const struct {
    const char *name;
    const char *why;
} REQUIRED_RESOURCES[] = {
    {"wakeup_config.json", ""},
    {"version.txt", ""},
    {"kws_reference/threshold.txt", " (without the keyword stand-in's references it would wake on any speech)"},
};
constexpr int INIT_RESULTS = 2;  // one from each engine behind the manager
constexpr auto REPORT_WAIT = std::chrono::seconds(2);
// Scenes whose wake-ups announce no report directory: the continuous report of high power
// and the app scene, which writes none.
constexpr int SCENE_HIGH_POWER = 6;
constexpr int SCENE_APP = 7;
// Pauses between Start and the first buffer (a device's first buffer comes 10 ms after the
// start), and how long a first try waits for its answer before it is repeated.
constexpr auto START_SETTLE = std::chrono::milliseconds(1);
constexpr auto RETRY_SETTLE = std::chrono::milliseconds(100);
constexpr auto FIRST_TRY_WAIT = std::chrono::milliseconds(500);
constexpr auto START_RETRY_PAUSE = std::chrono::milliseconds(1);

// The whisper engine, which these DSP head types select, writes no reports.
bool IsWhisperType(int engineType)
{
    return engineType == 3 || engineType == 4;
}

Json::Value ParseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder reader;
    std::istringstream stream(text);
    std::string errors;
    return Json::parseFromStream(reader, stream, &value, &errors) ? value : Json::Value();
}

// The scene the parameter texts select, as the engine reads it from them.
int SceneOf(const std::vector<std::string> &params)
{
    int scene = 0;
    for (const std::string &text : params) {
        const Json::Value root = ParseJson(text);
        if (root.isObject() && root["WakeupScene"].isInt()) {
            scene = root["WakeupScene"].asInt();
        }
    }
    return scene;
}

// The word and the keyword score of the result record.
void ReadRecord(const std::string &text, RecognitionResult &result)
{
    const Json::Value record = ParseJson(text);
    if (!record.isObject()) {
        return;
    }
    if (record["KeyWords"].isString()) {
        result.word = record["KeyWords"].asString();
    }
    const Json::Value &info = record["VexEventWakeupInfo"];
    if (info.isObject() && info["score"].isString()) {
        result.score = std::strtod(info["score"].asCString(), nullptr);
    } else if (info.isObject() && info["score"].isNumeric()) {
        result.score = info["score"].asDouble();
    }
}

// Which stage decided, from the result's arguments.
void ReadVerdict(const ListenerState &state, bool voicePrintOn, RecognitionResult &result)
{
    result.woken = state.woken;
    if (state.woken) {
        result.voicePrint = voicePrintOn ? "verified" : "off";
    } else if (state.reason == ERR_VPR_REJECTED) {
        result.refusedBy = "voice print";
        result.voicePrint = "rejected";
    } else if (state.reason == ERR_CMD_WORD_REFUSED) {
        result.refusedBy = "command word";
        result.voicePrint = voicePrintOn ? "verified" : "off";
    } else {
        result.refusedBy = "keyword";
        result.voicePrint = voicePrintOn ? "not checked" : "off";
    }
}

}  // namespace

bool CheckResources(const std::string &resources, std::string &error)
{
    if (!IsDirectory(resources)) {
        error = "resource directory " + resources + " does not exist";
        return false;
    }
    for (const auto &required : REQUIRED_RESOURCES) {
        if (!IsReadableFile(resources + "/" + required.name)) {
            error = "incomplete resource directory " + resources + ": " + required.name + " is missing or unreadable" +
                required.why;
            return false;
        }
    }
    return true;
}

bool PrintLine(std::FILE *out, const Json::Value &line)
{
    const std::string text = JsonLine(line) + "\n";
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

DemoSession::DemoSession(const DemoOptions &options, std::FILE *out)
    : mOptions(options), mOut(out), mScene(SceneOf(options.params))
{
}

DemoSession::~DemoSession()
{
    Close();
}

bool DemoSession::SetPaths(std::string &error)
{
    if (!mTemp.Make({"work", "lexicon", "vpr_data", "backup", "reports"}, error)) {
        return false;
    }
    mReportRoot = mTemp.Path() + "/reports";
    if (!mOptions.keepReports.empty()) {
        if (!MakeDirectories(mOptions.keepReports, {}, error)) {
            return false;
        }
        mReportRoot = mOptions.keepReports;
    }
    mParams = BaseParams(mOptions);
    mParams.mVprDataPath = mTemp.Path() + "/vpr_data";
    mParams.mLexiconPath = mTemp.Path() + "/lexicon";
    mParams.mEnrollBackupPath = mTemp.Path() + "/backup";
    mParams.mWorkPath = mTemp.Path() + "/work";
    if (mOptions.data.empty()) {
        return true;
    }
    const EnrolledData data(mOptions.data);
    std::string enrolled;
    if (!IsDirectory(data.root)) {
        error = "enrolled data directory " + data.root + " does not exist";
        return false;
    }
    if (!ReadPhraseNote(data, enrolled, error)) {
        return false;
    }
    mParams.mPhrase = mOptions.phrase.empty() ? enrolled : mOptions.phrase;
    mParams.mVprDataPath = data.VoicePrint();
    mParams.mLexiconPath = data.Lexicon();
    mParams.mEnrollBackupPath = data.Backup();
    mParams.mDspModelPath = data.DspModel();
    return true;
}

bool DemoSession::Open(std::string &error)
{
    if (!CheckResources(mOptions.resources, error) || !SetPaths(error)) {
        return false;
    }
    mListener = std::make_shared<PrintingListener>(mOut);
    mManager = std::make_shared<WakeupEngineManager>();
    if (mManager->SetListener(mListener) != 0) {
        error = "the engine refused the listener";
        return false;
    }
    AudioEngine::Speech::Utils::KeyStoreUtils::CreateInstance(
        reinterpret_cast<uint64_t>(this), std::make_shared<DemoKeyStoreListener>());
    mKeyStoreInstalled = true;
    if (mOptions.data.empty()) {
        mManager->SetParameter("no_vpr");  // nothing is enrolled in the shipped resources
    }
    for (const std::string &text : mOptions.params) {
        mManager->SetParameter(text);
    }
    const int ret = mManager->Init(&mParams);
    mInitialised = true;
    if (ret != 0) {
        error = "init failed, result " + std::to_string(ret);
        return false;
    }
    ListenerState state;
    if (!mListener->WaitFor([](const ListenerState &s) { return s.initResults >= INIT_RESULTS || s.initFailures > 0; },
            AnswerTimeout(mOptions), state)) {
        error = "no init result within the time-out";
        return false;
    }
    if (state.initFailures > 0) {
        error = "init failed, reason " + std::to_string(state.initFailureReason);
        return false;
    }
    return true;
}

bool DemoSession::ExpectsReport() const
{
    return !IsWhisperType(mOptions.engineType) && mScene != SCENE_HIGH_POWER && mScene != SCENE_APP;
}

bool DemoSession::Feed(const std::vector<std::vector<uint8_t>> &buffers, std::chrono::milliseconds settle,
    std::chrono::milliseconds wait, ListenerState &state, Clock::time_point &end, std::string &error)
{
    // Init results carry no engine: the whisper engine may report twice before the wake-up
    // engine is ready, which then refuses the start for a moment.
    const Clock::time_point giveUp = Clock::now() + AnswerTimeout(mOptions);
    int startResult = mManager->Start();
    while (startResult == ERR_INVALID_STATE && Clock::now() < giveUp) {
        std::this_thread::sleep_for(START_RETRY_PAUSE);
        startResult = mManager->Start();
    }
    if (startResult != 0) {
        error = "start failed, result " + std::to_string(startResult);
        return false;
    }
    std::this_thread::sleep_for(settle);
    for (const auto &buffer : buffers) {
        // The engine keeps its own copy; a refused buffer is logged by the engine.
        (void)mManager->WritePCM(const_cast<uint8_t *>(buffer.data()), static_cast<uint32_t>(buffer.size()));
    }
    const ListenerState before = mListener->Snapshot();
    end = Clock::now();
    mManager->SetParameter("end_of_pcm");
    return mListener->WaitFor([&](const ListenerState &s) { return s.results > before.results; }, wait, state);
}

bool DemoSession::Recognise(const AudioWindow &window, bool waitForReport, RecognitionResult &result, std::string &error)
{
    result = RecognitionResult();
    PrepareReports();
    const std::vector<std::vector<uint8_t>> buffers = MakeBuffers(window.samples, mOptions.engineType);
    const ListenerState before = mListener->Snapshot();
    ListenerState state;
    Clock::time_point end;
    // Start only posts the recognition to the engine's worker, and audio that comes before the
    // worker has begun it is dropped without a sign. A first try that gets no answer is taken
    // for that: the recognition is cancelled and fed again after a longer pause.
    bool answered = Feed(buffers, START_SETTLE, std::min(AnswerTimeout(mOptions), FIRST_TRY_WAIT), state, end, error);
    if (!answered && error.empty()) {
        mManager->Cancel();
        answered = Feed(buffers, RETRY_SETTLE, AnswerTimeout(mOptions), state, end, error);
    }
    if (!answered) {
        error = error.empty() ? "no wake-up result within the time-out" : error;
        return false;
    }
    result.endToEventSeconds = std::chrono::duration<double>(Clock::now() - end).count();
    ReadVerdict(state, !mOptions.data.empty(), result);
    ReadRecord(state.resultText, result);
    // A word the keyword pass found leaves a report, also when the voice print refused it; the
    // refusal is then also answered by the voice print's final result.
    const bool reported = result.refusedBy != "keyword" && ExpectsReport();
    const bool voicePrintAnswers = state.reason == ERR_VPR_REJECTED;
    mReportPathNeeded = result.refusedBy != "keyword";
    if (waitForReport && (reported || voicePrintAnswers)) {
        mListener->WaitFor(
            [&](const ListenerState &s) {
                return (!reported || s.reportDirs > before.reportDirs) &&
                    (!voicePrintAnswers || s.voicePrintResults > before.voicePrintResults);
            },
            std::min<std::chrono::milliseconds>(AnswerTimeout(mOptions), REPORT_WAIT), state);
        result.reportDir = state.reportDirs > before.reportDirs ? state.reportDir : "";
    }
    return true;
}

void DemoSession::PrepareReports()
{
    if (mReportPathNeeded && mManager != nullptr) {
        Json::Value reportPath;
        reportPath["ReportPath"] = mReportRoot;
        mManager->SetParameter(JsonLine(reportPath));
        mReportPathNeeded = false;
    }
}

std::string DemoSession::ModelVersion()
{
    return mManager != nullptr ? mManager->GetModelVersion(&mParams) : "";
}

void DemoSession::Close()
{
    if (mManager != nullptr && mInitialised) {
        mManager->Release();
    }
    mManager.reset();
    if (mKeyStoreInstalled) {
        AudioEngine::Speech::Utils::KeyStoreUtils::ReleaseInstance(reinterpret_cast<uint64_t>(this));
        mKeyStoreInstalled = false;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

Json::Value Summary(const AudioWindow &window, const RecognitionResult &result, DemoSession &session,
    Clock::time_point begin, Clock::time_point opened, Clock::time_point started)
{
    Json::Value summary;
    summary["summary"] = true;
    summary["woken"] = result.woken;
    summary["refusedBy"] = result.refusedBy;
    summary["voicePrint"] = result.voicePrint;
    summary["word"] = result.word;
    summary["score"] = result.score;
    summary["reportDir"] = result.reportDir;
    summary["audioSeconds"] = static_cast<double>(window.samples.size()) / SAMPLE_RATE;
    summary["speechFound"] = window.speechFound;
    summary["initSeconds"] = std::chrono::duration<double>(opened - begin).count();
    summary["processingSeconds"] = std::chrono::duration<double>(Clock::now() - started).count();
    summary["modelVersion"] = session.ModelVersion();
    return summary;
}

// One recognition per start of speech until the input ends or SIGINT comes.
int Listen(WindowReader &reader, DemoSession &session, std::FILE *out,
    Clock::time_point begin, Clock::time_point opened, std::string &error)
{
    bool anyWoken = false;
    for (int count = 1; !Interrupted(); ++count) {
        AudioWindow window;
        if (!reader.Next(true, window, error)) {
            return DEMO_ERROR;
        }
        if (!window.speechFound) {
            break;
        }
        const Clock::time_point started = Clock::now();
        RecognitionResult result;
        if (!session.Recognise(window, true, result, error)) {
            return DEMO_ERROR;
        }
        anyWoken = anyWoken || result.woken;
        Json::Value summary = Summary(window, result, session, begin, opened, started);
        summary["recognition"] = count;
        summary["inputSeconds"] = window.inputSeconds;
        if (!PrintLine(out, summary)) {
            error = "cannot write the summary";
            return DEMO_ERROR;
        }
    }
    return anyWoken ? DEMO_WOKEN : DEMO_NOT_WOKEN;
}

}  // namespace

int RunDemo(const DemoOptions &options, std::FILE *out, std::string &error)
{
    const Clock::time_point begin = Clock::now();
    const std::string &input = options.inputs.front();
    WindowReader reader;
    AudioWindow window;
    if (!reader.Open(input, options.raw, options.listen ? 0 : MAX_INPUT_SAMPLES, error)) {
        return DEMO_ERROR;
    }
    // A single run reads its window first, so that bad input fails before the engine starts.
    if (!options.listen && !reader.Next(options.waitForSpeech, window, error)) {
        return DEMO_ERROR;
    }
    if (options.listen && !CatchInterrupt()) {
        error = "cannot catch SIGINT";
        return DEMO_ERROR;
    }
    DemoSession session(options, out);
    if (!session.Open(error)) {
        return DEMO_ERROR;
    }
    const Clock::time_point opened = Clock::now();
    if (options.listen) {
        return Listen(reader, session, out, begin, opened, error);
    }
    RecognitionResult result;
    if (window.speechFound && !session.Recognise(window, true, result, error)) {
        return DEMO_ERROR;
    }
    const Json::Value summary = Summary(window, result, session, begin, opened, opened);
    session.Close();
    if (!PrintLine(out, summary)) {
        error = "cannot write the summary";
        return DEMO_ERROR;
    }
    return result.woken ? DEMO_WOKEN : DEMO_NOT_WOKEN;
}

}  // namespace WakeupDemo
