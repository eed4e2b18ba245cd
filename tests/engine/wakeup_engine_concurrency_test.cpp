#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::DspHead;

class WakeupEngineConcurrencyTest : public WakeupTest::WakeupEngineFixture {};

// Host threads feed, tune, start and cancel while the worker and both stand-ins run; after
// Release no event reaches the listener.
TEST_F(WakeupEngineConcurrencyTest, HostCallsRaceTheWorker)
{
    InitEngine();
    SetReportPath();
    std::atomic<bool> stop {false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        std::vector<uint8_t> word = WakeupTest::SyntheticWord();
        WakeupTest::WriteHead(word, DspHead());
        while (!stop) {
            (void)mEngine->Start();
            std::vector<uint8_t> audio = word;
            for (size_t at = 0; at + 320 <= audio.size() && !stop; at += 320) {
                (void)mEngine->WritePCM(audio.data() + at, 320);
            }
            mEngine->SetParameter("end_of_pcm");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            mEngine->SetParameter("sensibility:3");
            mEngine->SetParameter(R"({"WakeupScene": 0, "ExecStatus": true, "location": 1})");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            mEngine->Cancel();
            (void)mEngine->Start();
        }
    });
    // Race for a while, and at least until one recognition got through (slow under sanitizers).
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT));
    mEngine->Release();
    EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED) << "right after";
    size_t delivered = mListener->Events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mListener->Events().size(), delivered);
    EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED);
}

}  // namespace
