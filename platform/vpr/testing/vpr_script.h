#ifndef VPR_SCRIPT_H
#define VPR_SCRIPT_H

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "vpr_engine.h"

// Test control of the voice-print stand-in. While a script is active every engine of the
// process follows it and records each call; otherwise the engines run the plain speaker
// template and record nothing. A typical test:
//     ScopedVprScript script;                  // defaults below
//     VprScript::SetVerdict(false, 0.2f, true);
//     VprScript::QueueTrainCodes({0, 3});      // first Train answers 0, the second 3
//     ... drive the product ...
//     auto trains = VprScript::Calls("Train"); // buffers as received, texts parsed in .json
namespace AudioEngine {
namespace Vpr {
namespace Testing {

// A copy of one VprPcmBuffer as the engine received it.
struct RecordedBuffer {
    bool hasData = false;
    int32_t sampleCount = 0;
    std::vector<int16_t> samples;  // the first sampleCount samples, when hasData
    float snr = 0.0f;
    float speechLevel = 0.0f;
    bool isAec = false;
    bool nativeBind = false;
    bool lowVolume = false;
    bool filterEnable = false;
    float filterCutoffFreq = 0.0f;
    float sampleRate = 0.0f;
};

// One call into an engine, with its arguments.
struct RecordedCall {
    uint32_t engine = 0;      // serial of the engine (1 for the first made under the script)
    int32_t source = 0;       // the constructor's source
    std::string operation;    // the operation's name, e.g. "Train"
    std::string text;         // SetParameter, Commit, Learn: the text; GetParameter: the key
    Json::Value json;         // that text parsed; null when absent or not JSON
    VprInitInfo init;         // Init
    std::vector<RecordedBuffer> buffers;  // Train, Verify (a null list entry has hasData false)
    std::thread::id thread;   // the calling thread
    // The answer queued for the call (Train, Commit, Learn: the code; Verify: verdict and text).
    int32_t answerArg = 0;
    std::string answerText;
};

// One verification answer of QueueVerdicts.
struct ScriptedVerdict {
    bool verified = true;
    float score = 1.0f;
    bool scoreValid = true;
};

class VprScript {
public:
    // Starts a script with the defaults below and forgets earlier calls and engines' serials.
    static void Begin();
    // Back to the default mode; calls recorded so far are dropped, held answers released.
    static void End();

    // Init's result (default 0).
    static void SetInitResult(int result);
    // Verify's answer (default verified, score 1, valid).
    static void SetVerdict(bool verified, float score, bool scoreValid);
    // Verify answers with exactly this text instead of the verdict's; SetVerdict goes back.
    static void SetVerdictText(bool verified, const std::string &text);
    // Verdicts answered by the next Verify calls, in order; then SetVerdict's again.
    static void QueueVerdicts(const std::vector<ScriptedVerdict> &verdicts);
    // Codes answered by the next Train, Commit and Learn calls, in order; 0 once used up.
    static void QueueTrainCodes(const std::vector<int> &codes);
    static void QueueCommitCodes(const std::vector<int> &codes);
    static void QueueLearnCodes(const std::vector<int> &codes);
    // The next count Train, Commit or Learn calls fail at once and answer nothing, as a library
    // that cannot take the work; the calls are still recorded, with the code -1.
    static void RefuseTrains(int count);
    static void RefuseCommits(int count);
    static void RefuseLearns(int count);
    // GetParameter's answer for key (defaults: "alg_type" "Xvector", every other key "").
    static void SetParameterAnswer(const std::string &key, const std::string &answer);
    // Time between a call and its answer (default none).
    static void SetAnswerDelay(std::chrono::milliseconds delay);
    // While on, answers wait until ReleaseWithheld (or until the mode is turned off).
    static void SetWithholdAnswers(bool on);
    static void ReleaseWithheld();
    // Releases one held answer in every live engine, its newest or its oldest; false when none
    // was held. Releasing the newest first sends answers out of their call order.
    static bool ReleaseOneHeld(bool newest);
    // Answers not yet posted, held ones included, never arrive (as with a full queue).
    static void LosePendingAnswers();
    // Posts an answer from the newest live engine's thread; false without a live engine.
    static bool Post(uint32_t what, int32_t arg1, const std::string &text);

    static std::vector<RecordedCall> Calls();
    static std::vector<RecordedCall> Calls(const std::string &operation);
    // The calls recorded from the first-th on (0 for all), for a reader that keeps up as it goes.
    static std::vector<RecordedCall> CallsSince(size_t first);
    // Answers queued in live engines and not yet posted, held ones included.
    static size_t PendingAnswers();
    static int LiveEngines();
};

// Runs a script for the lifetime of a test fixture.
class ScopedVprScript {
public:
    ScopedVprScript() { VprScript::Begin(); }
    ~ScopedVprScript() { VprScript::End(); }
    ScopedVprScript(const ScopedVprScript &) = delete;
    ScopedVprScript &operator=(const ScopedVprScript &) = delete;
};

}  // namespace Testing
}  // namespace Vpr
}  // namespace AudioEngine

#endif
