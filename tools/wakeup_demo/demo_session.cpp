#include "demo_session.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "demo_key_store.h"
#include "key_store_utils.h"
#include "wakeup_engine_types.h"

namespace WakeupDemo {
namespace {

using namespace AudioEngine::Wakeup;

const char *const DEFAULT_PHRASE = "\xE9\x9D\x92\xE7\xA9\x97\xE9\x9D\x92\xE7\xA9\x97";
// What Init, a recognition and the model version read from the resource directory.
const char *const REQUIRED_RESOURCES[] = {"wakeup_config.json", "version.txt"};
constexpr int INIT_RESULTS = 2;  // one from each engine behind the manager
constexpr auto REPORT_WAIT = std::chrono::seconds(2);
constexpr int FRAME_BYTES = 320;
// Pauses between Start and the first buffer (a device's first buffer comes 10 ms after the
// start), and how long a first try waits for its answer before it is repeated.
constexpr auto START_SETTLE = std::chrono::milliseconds(3);
constexpr auto RETRY_SETTLE = std::chrono::milliseconds(100);
constexpr auto FIRST_TRY_WAIT = std::chrono::milliseconds(500);
constexpr auto START_RETRY_PAUSE = std::chrono::milliseconds(1);

// The whisper engine, which these DSP head types select, writes no reports.
bool IsWhisperType(int engineType)
{
    return engineType == 3 || engineType == 4;
}

bool IsDirectory(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsReadableFile(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

int RemoveEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    return type == FTW_DP ? rmdir(path) : unlink(path);
}

std::chrono::milliseconds Timeout(const DemoOptions &options)
{
    return std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000.0));
}

Json::Value ParseJson(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder reader;
    std::istringstream stream(text);
    std::string errors;
    return Json::parseFromStream(reader, stream, &value, &errors) ? value : Json::Value();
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

}  // namespace

DemoSession::DemoSession(const DemoOptions &options, std::FILE *out) : mOptions(options), mOut(out) {}

DemoSession::~DemoSession()
{
    Close();
}

bool DemoSession::MakeDirectories(std::string &error)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wakeup_demo_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return false;
    }
    mTempDir = name.data();
    for (const char *sub : {"/work", "/lexicon", "/vpr_data", "/reports", "/backup"}) {
        if (mkdir((mTempDir + sub).c_str(), 0700) != 0) {
            error = "cannot make " + mTempDir + sub + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool DemoSession::Open(std::string &error)
{
    const std::string &resources = mOptions.resources;
    if (!IsDirectory(resources)) {
        error = "resource directory " + resources + " does not exist";
        return false;
    }
    for (const char *name : REQUIRED_RESOURCES) {
        if (!IsReadableFile(resources + "/" + name)) {
            error = "incomplete resource directory " + resources + ": " + name + " is missing or unreadable";
            return false;
        }
    }
    if (!mOptions.vprData.empty() && !IsDirectory(mOptions.vprData)) {
        error = "voice-print data directory " + mOptions.vprData + " does not exist";
        return false;
    }
    if (!MakeDirectories(error)) {
        return false;
    }
    mParams.mPhrase = mOptions.phrase.empty() ? DEFAULT_PHRASE : mOptions.phrase;
    mParams.mResPath = resources + "/";  // Init cuts the path at its last "/"
    mParams.mCondictPath = resources;
    mParams.mDictPath = resources;
    mParams.mDspBaseModelDir = resources;
    mParams.mDspModelPath = resources;
    mParams.mVprModelPath = resources;
    mParams.mVprDataPath = mOptions.vprData.empty() ? mTempDir + "/vpr_data" : mOptions.vprData;
    mParams.mLexiconPath = mTempDir + "/lexicon";
    mParams.mEnrollBackupPath = mTempDir + "/backup";
    mParams.mWorkPath = mTempDir + "/work";
    mParams.mChannels = 1;
    mParams.mBitsPerSample = 16;
    mParams.mSampleRate = SAMPLE_RATE;
    mParams.mFrameBytes = FRAME_BYTES;

    mListener = std::make_shared<PrintingListener>(mOut);
    mManager = std::make_shared<WakeupEngineManager>();
    if (mManager->SetListener(mListener) != 0) {
        error = "the engine refused the listener";
        return false;
    }
    AudioEngine::Speech::Utils::KeyStoreUtils::CreateInstance(
        reinterpret_cast<uint64_t>(this), std::make_shared<DemoKeyStoreListener>());
    mKeyStoreInstalled = true;
    if (mOptions.vprData.empty()) {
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
            Timeout(mOptions), state)) {
        error = "no init result within the time-out";
        return false;
    }
    if (state.initFailures > 0) {
        error = "init failed, reason " + std::to_string(state.initFailureReason);
        return false;
    }
    Json::Value reportPath;
    reportPath["ReportPath"] = mTempDir + "/reports";
    mManager->SetParameter(JsonLine(reportPath));
    return true;
}

bool DemoSession::Feed(const std::vector<std::vector<uint8_t>> &buffers, std::chrono::milliseconds settle,
    std::chrono::milliseconds wait, ListenerState &state, Clock::time_point &end, std::string &error)
{
    // Init results carry no engine: the whisper engine may report twice before the wake-up
    // engine is ready, which then refuses the start for a moment.
    const Clock::time_point giveUp = Clock::now() + Timeout(mOptions);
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
    const ListenerState before = mListener->State();
    end = Clock::now();
    mManager->SetParameter("end_of_pcm");
    return mListener->WaitFor([&](const ListenerState &s) { return s.results > before.results; }, wait, state);
}

bool DemoSession::Recognise(const AudioWindow &window, bool waitForReport, RecognitionResult &result, std::string &error)
{
    result = RecognitionResult();
    const std::vector<std::vector<uint8_t>> buffers = MakeBuffers(window.samples, mOptions.engineType);
    const ListenerState before = mListener->State();
    ListenerState state;
    Clock::time_point end;
    // Start only posts the recognition to the engine's worker, and audio that comes before the
    // worker has begun it is dropped without a sign. A first try that gets no answer is taken
    // for that: the recognition is cancelled and fed again after a longer pause.
    bool answered = Feed(buffers, START_SETTLE, std::min(Timeout(mOptions), FIRST_TRY_WAIT), state, end, error);
    if (!answered && error.empty()) {
        mManager->Cancel();
        answered = Feed(buffers, RETRY_SETTLE, Timeout(mOptions), state, end, error);
    }
    if (!answered) {
        error = error.empty() ? "no wake-up result within the time-out" : error;
        return false;
    }
    result.endToEventSeconds = std::chrono::duration<double>(Clock::now() - end).count();
    result.woken = state.woken;
    ReadRecord(state.resultText, result);
    if (state.woken && waitForReport && !IsWhisperType(mOptions.engineType)) {
        mListener->WaitFor([&](const ListenerState &s) { return s.reportDirs > before.reportDirs; },
            std::min<std::chrono::milliseconds>(Timeout(mOptions), REPORT_WAIT), state);
        result.reportDir = state.reportDirs > before.reportDirs ? state.reportDir : "";
    }
    return true;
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
    if (!mTempDir.empty() && nftw(mTempDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
        std::fprintf(stderr, "wakeup_demo: could not remove %s\n", mTempDir.c_str());
    }
    mTempDir.clear();
}

int RunDemo(const DemoOptions &options, std::FILE *out, std::string &error)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    AudioWindow window;
    if (!ReadWindow(options.input, options.raw, options.waitForSpeech, window, error)) {
        return DEMO_ERROR;
    }
    DemoSession session(options, out);
    if (!session.Open(error)) {
        return DEMO_ERROR;
    }
    const Clock::time_point opened = Clock::now();
    RecognitionResult result;
    if (window.speechFound && !session.Recognise(window, true, result, error)) {
        return DEMO_ERROR;
    }
    Json::Value summary;
    summary["summary"] = true;
    summary["woken"] = result.woken;
    summary["word"] = result.word;
    summary["score"] = result.score;
    summary["reportDir"] = result.reportDir;
    summary["audioSeconds"] = static_cast<double>(window.samples.size()) / SAMPLE_RATE;
    summary["speechFound"] = window.speechFound;
    summary["initSeconds"] = std::chrono::duration<double>(opened - begin).count();
    summary["processingSeconds"] = std::chrono::duration<double>(Clock::now() - opened).count();
    summary["modelVersion"] = session.ModelVersion();
    const std::string line = JsonLine(summary) + "\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fflush(out) != 0) {
        error = "cannot write the summary";
        return DEMO_ERROR;
    }
    return result.woken ? DEMO_WOKEN : DEMO_NOT_WOKEN;
}

}  // namespace WakeupDemo
