#ifndef WAKEUP_DEMO_LISTENER_H
#define WAKEUP_DEMO_LISTENER_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <json/json.h>

#include "wakeup_engine_listener.h"

namespace WakeupDemo {

// What the demo waits for, taken from the events as they come.
struct ListenerState {
    int initResults = 0;
    int initFailures = 0;
    int initFailureReason = 0;
    int results = 0;  // wake-up results so far; the fields below hold the last one
    bool woken = false;
    std::string resultText;
    int reportDirs = 0;
    std::string reportDir;
};

// Prints every listener call as one JSON line, written whole under a lock (the engines call
// from several threads), and lets the demo wait for the events it needs.
class PrintingListener : public AudioEngine::Wakeup::WakeupEngineListener {
public:
    explicit PrintingListener(std::FILE *out) : mOut(out) {}

    void OnEvent(int event, int param1, int param2, const char *text, float value) override;
    void SetAcceleration(bool on) override;
    void OnReportPcm(int type, const std::string &path, std::shared_ptr<unsigned char> data, int length,
        const AudioEngine::Wakeup::ReportPcmInfo &info) override;

    // Waits until the condition holds on the state or the time is up; returns the state then.
    template <typename Condition>
    bool WaitFor(Condition condition, std::chrono::milliseconds timeout, ListenerState &state)
    {
        std::unique_lock<std::mutex> lock(mLock);
        const bool met = mCond.wait_for(lock, timeout, [&] { return condition(mState); });
        state = mState;
        return met;
    }
    ListenerState State();

private:
    void PrintLine(const std::string &line);

    std::FILE *mOut;
    std::mutex mLock;
    std::condition_variable mCond;
    ListenerState mState;
};

// One compact JSON line (UTF-8 kept as it is).
std::string JsonLine(const Json::Value &value);

// The name of a listener event, "EVENT_<number>" for one the demo does not know.
std::string EventName(int event);

}  // namespace WakeupDemo

#endif
