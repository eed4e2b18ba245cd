/*
 * Collects what an engine reports under one mutex, so that a test thread can wait for it and read
 * copies while the engine may still be sending. A notification wakes waiting readers; an
 * acceleration change is only stored, so a test should first wait for a notification that follows
 * it. A separate helper turns the JSON text of a notification into a value to inspect.
 */
#ifndef TESTS_PLATFORM_KWS_RECORDING_LISTENER_H
#define TESTS_PLATFORM_KWS_RECORDING_LISTENER_H

#include <json/json.h>

#include <condition_variable>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kws_script.h"
#include "local_asr_engine.h"

namespace WakeupTest {

// Keeps what the stand-in engine sends, for tests that talk to the engine directly.
class RecordingListener : public AudioEngine::Speech::Asr::AsrEngineListener {
public:
    void Notify(int type, int first, int second, const std::string &text) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mNotifications.push_back({type, first, second, text});
        mCond.notify_all();
    }
    void SetAcceleration(bool on) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mAccelerations.push_back(on);
    }

    // Waits for at least count notifications (ten seconds at most) and returns all of them.
    std::vector<AudioEngine::Speech::Asr::Testing::Notification> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The condition is also tested before the first sleep, so notifications that came earlier
        // count. A timeout shows only as a result with fewer than count entries.
        mCond.wait_for(lock, std::chrono::seconds(10), [&]() { return mNotifications.size() >= count; });
        return mNotifications;
    }
    std::vector<AudioEngine::Speech::Asr::Testing::Notification> Received()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mNotifications;
    }
    std::vector<bool> Accelerations()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mAccelerations;
    }

private:
    std::mutex mLock;
    std::condition_variable mCond;
    std::vector<AudioEngine::Speech::Asr::Testing::Notification> mNotifications;
    std::vector<bool> mAccelerations;
};

inline Json::Value ParseResult(const std::string &text)
{
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream stream(text);
    Json::parseFromStream(builder, stream, &root, &errors);
    return root;
}

}  // namespace WakeupTest

#endif
