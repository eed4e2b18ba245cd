#ifndef WAKEUP_DEMO_LISTENER_H
#define WAKEUP_DEMO_LISTENER_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <json/json.h>

#include "enroll_engine_listener.h"
#include "wakeup_engine_listener.h"

namespace WakeupDemo {

// One compact JSON line (UTF-8 kept as it is).
std::string JsonLine(const Json::Value &value);

// Prints lines whole under a lock (the engines call from several threads) and keeps a state
// taken from them, which the demo can wait on.
template <typename State>
class EventLog {
public:
    explicit EventLog(std::FILE *out) : mOut(out) {}

    // Waits until the condition holds on the state or the time is up; returns the state then.
    template <typename Condition>
    bool WaitFor(Condition condition, std::chrono::milliseconds timeout, State &state)
    {
        std::unique_lock<std::mutex> lock(mLock);
        const bool met = mCond.wait_for(lock, timeout, [&] { return condition(mState); });
        state = mState;
        return met;
    }

    State Snapshot()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mState;
    }

protected:
    // Prints the line and applies the update to the state as one step.
    template <typename Update>
    void Record(const Json::Value &line, Update update)
    {
        std::lock_guard<std::mutex> guard(mLock);
        const std::string whole = JsonLine(line) + "\n";
        if (std::fwrite(whole.data(), 1, whole.size(), mOut) != whole.size() || std::fflush(mOut) != 0) {
            std::clearerr(mOut);  // a closed output loses the line; the run goes on
        }
        update(mState);
        mCond.notify_all();
    }

private:
    std::FILE *mOut;
    std::mutex mLock;
    std::condition_variable mCond;
    State mState;
};

// The line of one OnEvent call.
Json::Value EventJson(const std::string &name, int event, int param1, int param2, const char *text, float value);

// What the demo waits for during recognitions, taken from the events as they come.
struct ListenerState {
    int initResults = 0;
    int initFailures = 0;
    int initFailureReason = 0;
    int results = 0;  // wake-up results so far; the fields below hold the last one
    bool woken = false;
    int reason = 0;
    std::string resultText;
    int reportDirs = 0;
    std::string reportDir;
    int voicePrintResults = 0;
};

// Prints every call of the wake-up engines as one JSON line.
class PrintingListener : public AudioEngine::Wakeup::WakeupEngineListener, public EventLog<ListenerState> {
public:
    explicit PrintingListener(std::FILE *out) : EventLog(out) {}

    void OnEvent(int event, int param1, int param2, const char *text, float value) override;
    void SetAcceleration(bool on) override;
    void OnReportPcm(int type, const std::string &path, std::shared_ptr<unsigned char> data, int length,
        const AudioEngine::Wakeup::ReportPcmInfo &info) override;
};

struct UtteranceVerdict {
    bool accepted = false;
    int reason = 0;
};

// What the demo waits for during an enrolment.
struct EnrollState {
    int initResults = 0;
    bool initOk = false;
    int initFailureReason = 0;
    int utteranceResults = 0;
    UtteranceVerdict lastUtterance;
    int commitResults = 0;
    bool committed = false;
    bool pruneFailed = false;
    std::string reportDir;
};

// Prints every call of the enrolment engine as one JSON line.
class EnrollPrintingListener : public AudioEngine::Enroll::EnrollEngineListener, public EventLog<EnrollState> {
public:
    explicit EnrollPrintingListener(std::FILE *out) : EventLog(out) {}

    void OnEvent(int event, int param1, int param2, const char *text, float value) override;
};

// The name of a listener event, "EVENT_<number>" for one the demo does not know.
std::string EventName(int event);
std::string EnrollEventName(int event);

}  // namespace WakeupDemo

#endif
