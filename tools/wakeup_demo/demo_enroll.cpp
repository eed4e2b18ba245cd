/*
 * Runs one enrolment from sound files to a JSON summary. RunEnroll loads the recordings, then
 * drives an EnrollRun through Open, one Utterance per recording, Commit and Release, in that
 * order. The engine answers through listener events, so each step makes its call and then waits,
 * up to a time-out, for the listener's state to show the result. A refusal by the engine is a
 * normal outcome that ends up in the summary, while a false return means that the run itself broke
 * down and no summary is printed.
 */
#include "demo_enroll.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "demo_audio.h"
#include "demo_key_store.h"
#include "demo_params.h"
#include "demo_session.h"
#include "key_store_utils.h"
#include "wakeup_engine_types.h"

namespace WakeupDemo {
namespace {

using namespace AudioEngine::Wakeup;
using Clock = std::chrono::steady_clock;

constexpr auto WRITE_RETRY_PAUSE = std::chrono::milliseconds(1);

// Every file below dir, as paths relative to root, in order.
void ListFiles(const std::string &root, const std::string &relative, std::vector<std::string> &files)
{
    // An empty relative path stands for root itself, which keeps the listed paths free of a
    // leading slash.
    const std::string dir = relative.empty() ? root : root + "/" + relative;
    DIR *stream = opendir(dir.c_str());
    if (stream == nullptr) {
        return;
    }
    std::vector<std::string> names;
    for (dirent *entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    (void)closedir(stream);
    // readdir promises no order. Sorted per directory, the files below backup come before
    // dsp_model.bin, and those below lexicon after it; an empty directory leaves no entry.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        if (IsDirectory(root + "/" + path)) {
            ListFiles(root, path, files);
        } else {
            files.push_back(path);
        }
    }
}

}  // namespace

// May be called repeatedly: RunEnroll calls it before the summary and the destructor calls it
// again, when the cleared flags leave nothing to do. The key store handle is released directly
// only if Init was never reached, because otherwise the engine's own Release returns it.
void EnrollRun::Release()
{
    if (mInitialised) {
        mEngine.Release();  // also hands back the key store handle
    } else if (mKeyStoreInstalled) {
        AudioEngine::Speech::Utils::KeyStoreUtils::ReleaseInstance(reinterpret_cast<uint64_t>(&mEngine));
    }
    mInitialised = false;
    mKeyStoreInstalled = false;
}

bool EnrollRun::Open(std::string &error)
{
    const std::string &resources = mOptions.resources;
    // The resources are checked first, so that a wrong path fails before any directory is made.
    if (!CheckResources(resources, error) || !mTemp.Make({"work", "reports"}, error) ||
        !MakeDirectories(mData.root, {"lexicon", "vpr_data", "backup"}, error)) {
        return false;
    }
    mParams = BaseParams(mOptions);
    mParams.mDictPath = resources + "/dict";  // the scenes' command lists
    mParams.mDspModelPath = mData.DspModel();
    mParams.mLexiconPath = mData.Lexicon();
    mParams.mVprDataPath = mData.VoicePrint();
    mParams.mEnrollBackupPath = mData.Backup();
    mParams.mWorkPath = mTemp.Path() + "/work";
    if (mEngine.SetListener(mListener) != ERR_OK) {
        error = "the enrolment engine refused the listener";
        return false;
    }
    // The engine's address serves as the handle's id, so Release must pass the same address.
    AudioEngine::Speech::Utils::KeyStoreUtils::CreateInstance(
        reinterpret_cast<uint64_t>(&mEngine), std::make_shared<DemoKeyStoreListener>());
    mKeyStoreInstalled = true;
    for (const std::string &text : mOptions.params) {
        mEngine.SetParameter(text);
    }
    const int ret = mEngine.Init(&mParams);
    // Set before ret is looked at, so that Release goes through the engine after a failed Init
    // too.
    mInitialised = true;
    if (ret != ERR_OK) {
        error = "enrolment init failed, result " + std::to_string(ret);
        return false;
    }
    EnrollState state;
    // An ERR_OK from Init is not yet success; the outcome comes as an event, which the listener
    // counts in initResults.
    if (!mListener->WaitFor([](const EnrollState &s) { return s.initResults > 0; }, AnswerTimeout(mOptions), state)) {
        error = "no enrolment init result within the time-out";
        return false;
    }
    if (!state.initOk) {
        error = "enrolment init failed, reason " + std::to_string(state.initFailureReason);
        return false;
    }
    // Reports go into the temporary tree and vanish with the run unless the options name a
    // directory to keep them in.
    mEngine.SetReportPath(mOptions.keepReports.empty() ? mTemp.Path() + "/reports" : mOptions.keepReports);
    return true;
}

// The engine takes audio once its worker has begun the utterance.
bool EnrollRun::WriteFirst(std::vector<uint8_t> &buffer, std::string &error)
{
    const Clock::time_point giveUp = Clock::now() + AnswerTimeout(mOptions);
    int result = mEngine.WritePCM(buffer.data(), WRITE_BYTES);
    // Only ERR_INVALID_STATE is worth another try. Any other result ends the loop at once, and at
    // the deadline the last refusal is the one reported.
    while (result == ERR_INVALID_STATE && Clock::now() < giveUp) {
        std::this_thread::sleep_for(WRITE_RETRY_PAUSE);
        result = mEngine.WritePCM(buffer.data(), WRITE_BYTES);
    }
    if (result != ERR_OK) {
        error = "the enrolment engine refused the audio, result " + std::to_string(result);
        return false;
    }
    return true;
}

// Needs at least one sample, since WriteFirst sends a full WRITE_BYTES from the buffer;
// ReadSoundFile already turns away files without any. The outcome's file name is left to the
// caller.
bool EnrollRun::Utterance(const std::vector<int16_t> &samples, bool isLast, UtteranceOutcome &outcome, std::string &error)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    // Rounds up to a multiple of WRITE_BYTES and fills with silence: with writes of 640 bytes,
    // 1000 bytes would become (1000 + 639) / 640 * 640 = 1280, while 1280 would stay as it is.
    bytes.resize((bytes.size() + WRITE_BYTES - 1) / WRITE_BYTES * WRITE_BYTES, 0);  // whole writes only
    // Taken before Start, so that an earlier result is not mistaken for this one: for the second
    // utterance the count is 1, and the wait below ends at 2.
    const EnrollState before = mListener->Snapshot();
    const int started = mEngine.Start(isLast);
    if (started != ERR_OK) {
        error = "the enrolment engine refused the start, result " + std::to_string(started);
        return false;
    }
    if (!WriteFirst(bytes, error)) {
        return false;
    }
    // Begins at the second block, as WriteFirst has sent the first.
    for (size_t at = WRITE_BYTES; at < bytes.size(); at += WRITE_BYTES) {
        const int written = mEngine.WritePCM(bytes.data() + at, WRITE_BYTES);
        if (written != ERR_OK) {
            error = "the enrolment engine refused the audio, result " + std::to_string(written);
            return false;
        }
    }
    mEngine.SetParameter("end_of_pcm");
    EnrollState state;
    if (!mListener->WaitFor([&](const EnrollState &s) { return s.utteranceResults > before.utteranceResults; },
            AnswerTimeout(mOptions), state)) {
        error = "no utterance result within the time-out";
        return false;
    }
    outcome.accepted = state.lastUtterance.accepted;
    outcome.reason = state.lastUtterance.reason;
    return true;
}

// True means the question was settled, either way; false is kept for a commit that was accepted
// but never answered.
bool EnrollRun::Commit(bool &committed, std::string &refusal, std::string &error)
{
    const int ret = mEngine.Commit();
    EnrollState state;
    const bool answered =
        mListener->WaitFor([](const EnrollState &s) { return s.commitResults > 0; }, AnswerTimeout(mOptions), state);
    // The event outranks the return value: ret counts only when no commit result came.
    committed = answered && state.committed;
    if (committed) {
        return true;
    }
    if (!answered && ret == ERR_OK) {
        error = "no commit result within the time-out";
        return false;
    }
    // A pruning failure arrives as an event of its own, so it is named here only if it was
    // recorded by the time the wait ended.
    refusal = answered ? (state.pruneFailed ? "commit: the acoustic pruning failed" :
                                              "commit: the voice print or the model installation failed") :
                         "commit: refused, result " + std::to_string(ret);
    return true;
}

namespace {

Json::Value OutcomeJson(const UtteranceOutcome &outcome)
{
    Json::Value line;
    line["file"] = outcome.file;
    line["accepted"] = outcome.accepted;
    line["reason"] = outcome.reason;
    // Left empty for an accepted utterance, because RefusalText would word any code as a refusal.
    line["check"] = outcome.accepted ? "" : RefusalText(outcome.reason);
    return line;
}

}  // namespace

std::string RefusalText(int reason)
{
    switch (reason) {
        case ERR_ENROLL_NOT_RECOGNIZED: return "keyword: not recognised as the word";
        case ERR_ENROLL_ZERO_SCORE: return "keyword: no word found in it";
        case ERR_ENROLL_LOW_SNR: return "noise: too little signal above the noise";
        case ERR_ENROLL_SATURATED: return "level: the recording is clipped";
        case ERR_ENROLL_SILENCE: return "silence: too long a pause inside the word";
        case ERR_FAILED: return "engine: the utterance could not be handled";
        // Codes without a case of their own are put down to the voice print check and shown by
        // number.
        default: return "voice print: refused the utterance (code " + std::to_string(reason) + ")";
    }
}

int RunEnroll(const DemoOptions &options, std::FILE *out, std::string &error)
{
    // All recordings are loaded and measured before the engine is opened, so that a bad file
    // leaves the data directory untouched.
    std::vector<std::vector<int16_t>> recordings(options.inputs.size());
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        // Asks for one sample over the limit: 80000 samples are allowed, so getting 80001 proves
        // the recording too long.
        if (!ReadSoundFile(options.inputs[i], MAX_UTTERANCE_SAMPLES + 1, recordings[i], error)) {
            return ENROLL_ERROR;
        }
        if (recordings[i].size() > MAX_UTTERANCE_SAMPLES) {
            error = options.inputs[i] + " is longer than the five seconds an utterance may last";
            return ENROLL_ERROR;
        }
    }
    EnrollRun run(options, out);
    if (!run.Open(error)) {
        return ENROLL_ERROR;
    }
    Json::Value summary;
    summary["summary"] = true;
    summary["utterances"] = Json::Value(Json::arrayValue);
    std::string refusal;
    // Stops at the first refused utterance. The engine is told which one is last: of three
    // recordings, the one with i = 2.
    for (size_t i = 0; i < recordings.size() && refusal.empty(); ++i) {
        UtteranceOutcome outcome;
        outcome.file = options.inputs[i];
        if (!run.Utterance(recordings[i], i + 1 == recordings.size(), outcome, error)) {
            return ENROLL_ERROR;
        }
        summary["utterances"].append(OutcomeJson(outcome));
        if (!outcome.accepted) {
            refusal = "utterance " + std::to_string(i + 1) + " (" + outcome.file + "): " + RefusalText(outcome.reason);
        }
    }
    bool committed = false;
    // After a refused utterance no commit is tried, and the summary carries that refusal.
    if (refusal.empty() && !run.Commit(committed, refusal, error)) {
        return ENROLL_ERROR;
    }
    // Ends the events before the summary is printed, so that the summary is the last line.
    run.Release();
    if (committed && !WritePhraseNote(EnrolledData(options.data), run.Phrase(), error)) {
        return ENROLL_ERROR;
    }
    std::vector<std::string> installed;
    if (committed) {
        // Listed after the note is written, so that phrase.txt appears among the installed files.
        ListFiles(options.data, "", installed);
    }
    summary["committed"] = committed;
    summary["refusedBy"] = refusal;
    summary["phrase"] = run.Phrase();
    summary["dataDir"] = options.data;
    summary["installed"] = Json::Value(Json::arrayValue);
    for (const std::string &file : installed) {
        summary["installed"].append(file);
    }
    summary["reportDir"] = run.ReportDir();
    if (!PrintLine(out, summary)) {
        error = "cannot write the summary";
        return ENROLL_ERROR;
    }
    return committed ? ENROLL_COMMITTED : ENROLL_REFUSED;
}

}  // namespace WakeupDemo
