#ifndef WAKEUP_DEMO_SESSION_H
#define WAKEUP_DEMO_SESSION_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_audio.h"
#include "demo_listener.h"
#include "demo_options.h"
#include "wakeup_engine_manager.h"
#include "wakeup_engine_params.h"

namespace WakeupDemo {

// Exit codes of the demo.
enum DemoExit : int { DEMO_WOKEN = 0, DEMO_NOT_WOKEN = 1, DEMO_ERROR = 2 };

struct RecognitionResult {
    bool woken = false;
    std::string word;
    double score = 0.0;
    std::string reportDir;
    double endToEventSeconds = 0.0;  // from the end-of-audio mark to the result event
};

// One engine set up as a device's voice service does it: writable directories in a fresh
// temporary directory (removed with the session), a key store, the feature texts, Init and
// the report path. Recognitions then run one after another.
class DemoSession {
public:
    DemoSession(const DemoOptions &options, std::FILE *out);
    ~DemoSession();
    DemoSession(const DemoSession &) = delete;
    DemoSession &operator=(const DemoSession &) = delete;

    // False with a one-line message: bad resources, no temporary directory, a failed or
    // missing init result.
    bool Open(std::string &error);
    // Feeds the window as one recognition and waits for its result (and, when woken and asked,
    // for its report directory).
    bool Recognise(const AudioWindow &window, bool waitForReport, RecognitionResult &result, std::string &error);
    std::string ModelVersion();

private:
    using Clock = std::chrono::steady_clock;

    // One start, the buffers and the end mark; true when a result came within wait.
    bool Feed(const std::vector<std::vector<uint8_t>> &buffers, std::chrono::milliseconds settle,
        std::chrono::milliseconds wait, ListenerState &state, Clock::time_point &end, std::string &error);
    bool MakeDirectories(std::string &error);
    void Close();

    DemoOptions mOptions;
    std::FILE *mOut;
    std::string mTempDir;
    AudioEngine::Wakeup::WakeupEngineParams mParams;
    std::shared_ptr<PrintingListener> mListener;
    std::shared_ptr<AudioEngine::Wakeup::WakeupEngineManager> mManager;
    bool mKeyStoreInstalled = false;
    bool mInitialised = false;
    int mResultsSeen = 0;
};

// The whole demo run for parsed options: exit code, the summary line printed to out.
int RunDemo(const DemoOptions &options, std::FILE *out, std::string &error);

}  // namespace WakeupDemo

#endif
