#ifndef WAKEUP_DEMO_SESSION_H
#define WAKEUP_DEMO_SESSION_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_audio.h"
#include "demo_dirs.h"
#include "demo_listener.h"
#include "demo_options.h"
#include "wakeup_engine_manager.h"
#include "wakeup_engine_params.h"

namespace WakeupDemo {

// Exit codes of the demo.
enum DemoExit : int { DEMO_WOKEN = 0, DEMO_NOT_WOKEN = 1, DEMO_ERROR = 2 };

struct RecognitionResult {
    bool woken = false;
    std::string refusedBy;   // the stage that refused a wake-up: "keyword", "voice print", ...
    std::string voicePrint;  // "off", "verified", "rejected" or "not checked"
    std::string word;
    double score = 0.0;
    std::string reportDir;
    double endToEventSeconds = 0.0;  // from the end-of-audio mark to the result event
};

// The read-only resources a run needs, refused with one line when incomplete.
bool CheckResources(const std::string &resources, std::string &error);

// One engine set up as a device's voice service does it: writable directories in a fresh
// temporary directory (removed with the session) unless enrolled data is given, a key store,
// the feature texts, Init and the report path. Recognitions then run one after another.
class DemoSession {
public:
    DemoSession(const DemoOptions &options, std::FILE *out);
    ~DemoSession();
    DemoSession(const DemoSession &) = delete;
    DemoSession &operator=(const DemoSession &) = delete;

    // False with a one-line message: bad resources or data, no temporary directory, a failed
    // or missing init result.
    bool Open(std::string &error);
    // Feeds the window as one recognition and waits for its result and, when asked, for the
    // events that follow it (the report directory of a wake-up).
    bool Recognise(const AudioWindow &window, bool waitForReport, RecognitionResult &result, std::string &error);
    // Gives the report path again when the last recognition left a report (the reporter then
    // forgets it); Recognise does so itself when it was not done between recognitions.
    void PrepareReports();
    std::string ModelVersion();
    // Releases the engine; after it no more events come.
    void Close();

private:
    using Clock = std::chrono::steady_clock;

    // One start, the buffers and the end mark; true when a result came within wait.
    bool Feed(const std::vector<std::vector<uint8_t>> &buffers, std::chrono::milliseconds settle,
        std::chrono::milliseconds wait, ListenerState &state, Clock::time_point &end, std::string &error);
    bool SetPaths(std::string &error);
    bool ExpectsReport() const;

    DemoOptions mOptions;
    std::FILE *mOut;
    TempTree mTemp;
    std::string mReportRoot;
    AudioEngine::Wakeup::WakeupEngineParams mParams;
    std::shared_ptr<PrintingListener> mListener;
    std::shared_ptr<AudioEngine::Wakeup::WakeupEngineManager> mManager;
    bool mKeyStoreInstalled = false;
    bool mInitialised = false;
    int mScene = 0;
    bool mReportPathNeeded = true;
};

// The whole demo run for parsed options: exit code, the summary lines printed to out.
int RunDemo(const DemoOptions &options, std::FILE *out, std::string &error);

// Writes one line; false when it could not be written whole.
bool PrintLine(std::FILE *out, const Json::Value &line);

}  // namespace WakeupDemo

#endif
