#ifndef KWS_SCRIPT_H
#define KWS_SCRIPT_H

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acoustic_pruner_wrapper.h"
#include "local_asr_engine.h"

// Test control of the keyword-spotting stand-in. While a script is active every engine and
// pruner of the process follows it and records each call; otherwise the engines run the plain
// energy detector and record nothing. A typical test:
//     ScopedKwsScript script;                      // defaults: Init 0, init-complete code 0
//     KwsScript::QueueEndMarkAnswer({{13, 0, 0, borderJson}});  // first end mark: border
//     KwsScript::QueueEndMarkAnswer({{9, 0, 0, resultJson}});   // second: final result
//     ... drive the product ...
//     KwsScript::WaitForCallbacks();               // everything sent has reached the listener
//     auto texts = KwsScript::Calls("SetParameter");  // texts in call order, parsed in .json
namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace Testing {

struct Notification {
    int type = 0;
    int first = 0;
    int second = 0;
    std::string text;
};

enum class LexiconOutcome {
    SUCCEED,                // writes the scene's five FST files into mFstDir, true
    FAIL,                   // false, nothing written
    BLOCK_UNTIL_CANCELLED,  // waits for CancelUpdateLexicon, then false
};

// One call into an engine or a pruner, with its arguments.
struct RecordedCall {
    uint32_t engine = 0;     // serial of the engine (1 for the first made under the script)
    std::string operation;   // the operation's name, e.g. "SetParameter"
    std::string text;        // JSON text given (Init, SetParameter, StartRecognize)
    Json::Value json;        // that text parsed; null when absent or not JSON
    int length = 0;          // WriteAudio
    int offset = 0;
    int count = 0;
    std::vector<uint8_t> bytes;  // WriteAudio: bytes [offset, offset + count)
    LexiconInfo lexicon;         // CheckPhraseValid, UpdateLexiconSync (as received)
    AudioEngine::Asr::AcWrapperInfo pruneInfo;  // Prune
    uint32_t decoderId = 0;      // GetCloudReportData
    int channel = 0;
    bool flag = false;           // SetListener: a listener was given; Create: confUpgrade
};

class KwsScript {
public:
    // Starts a script with the defaults below and forgets earlier calls and engines' serials.
    static void Begin();
    // Back to the default mode; calls recorded so far are dropped.
    static void End();

    // Init's result (default 0) and the code of the init-complete notification that follows an
    // accepted Init (default 0; nullopt sends none).
    static void SetInitResult(int result);
    static void SetInitComplete(std::optional<int> code);
    // CheckPhraseValid's result (default 0) and the phrase it writes back (default: untouched).
    static void SetPhraseCheck(int result, const std::optional<std::string> &phrase = std::nullopt);
    // Outcome of lexicon builds: a queued outcome answers the next build (call by call, oldest
    // first); otherwise the outcome set for the build's scenario number (scene id + 401);
    // otherwise the one of SetLexiconOutcome (default SUCCEED).
    static void SetLexiconOutcome(LexiconOutcome outcome);
    static void SetLexiconOutcomeForScenario(int scenario, LexiconOutcome outcome);
    static void QueueLexiconOutcome(LexiconOutcome outcome);
    // Each end-of-audio mark (a write of count 0) answers with the next queued list, in order.
    static void QueueEndMarkAnswer(const std::vector<Notification> &answer);
    static void SetCloudReportData(uint32_t decoderId, int channel, const std::vector<uint8_t> &bytes);
    // Pruner: Create's result (default true) and each Prune's (default SUCCEED).
    static void SetPrunerCreateResult(bool result);
    static void SetPruneOutcome(LexiconOutcome outcome);
    // The ordinal-th Prune under the script (1 for the first) fails, the others follow
    // SetPruneOutcome; 0 (default) fails none.
    static void FailPrunePass(int ordinal);

    // Sends a notification, or an acceleration request, from the newest live engine's thread;
    // false when there is no live engine with a listener.
    static bool Emit(const Notification &notification);
    // The same from the engine with that serial (as the calls record it); false when it is not
    // live or has no listener.
    static bool EmitFrom(uint32_t engine, const Notification &notification);
    static bool EmitAcceleration(bool on);

    static std::vector<RecordedCall> Calls();
    static std::vector<RecordedCall> Calls(const std::string &operation);
    // The calls recorded from the first-th on (0 for all), for a reader that keeps up as it goes.
    static std::vector<RecordedCall> CallsSince(size_t first);
    // How many calls were recorded so far; cheap enough for any thread at any time.
    static size_t CallCount();
    // Waits until every notification sent so far has been delivered.
    static bool WaitForCallbacks(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until an UpdateLexiconSync or a Prune is blocked waiting for its cancel.
    static bool WaitForBlockedBuild(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The next CancelRecognize blocks until ReleaseCancel (or End); later ones run through.
    static void HoldFirstCancel();
    // Waits until a CancelRecognize is held.
    static bool WaitForHeldCancel(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    static void ReleaseCancel();
    static int LiveEngines();
};

// Runs a script for the lifetime of a test fixture.
class ScopedKwsScript {
public:
    ScopedKwsScript() { KwsScript::Begin(); }
    ~ScopedKwsScript() { KwsScript::End(); }
    ScopedKwsScript(const ScopedKwsScript &) = delete;
    ScopedKwsScript &operator=(const ScopedKwsScript &) = delete;
};

}  // namespace Testing
}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
