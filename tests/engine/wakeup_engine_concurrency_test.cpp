/*
 * Checks that the engine copes with calls from several host threads and that Release ends its work
 * even when the worker is busy. The first test lets three threads share one engine, waits for a
 * recognition, releases the engine under them and compares the event count before and after a
 * pause. The second parks the worker inside the listener, fills its message queue and releases
 * from another thread. The recording listener's event list shows what the worker delivered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "key_store_utils.h"
#include "kws_script.h"
#include "support/log_capture.h"
#include "utils/xor_cipher.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Speech::Utils::KeyStoreUtils;
using AudioEngine::Speech::Utils::Message;
using WakeupTest::DspHead;

class WakeupEngineConcurrencyTest : public WakeupTest::WakeupEngineFixture {};

// Host threads feed, tune, start and cancel while the worker and both stand-ins run; after
// Release no event reaches the listener.
TEST_F(WakeupEngineConcurrencyTest, HostCallsRaceTheWorker)
{
    InitEngine();
    // With a report root set, the ExecStatus texts sent below can meet the worker while it stores
    // a report.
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
    // EXPECT and not ASSERT: leaving the test here would destroy joinable threads, which
    // terminates the process.
    EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT));
    mEngine->Release();
    EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED) << "right after";
    // Counted once Release has returned, while the host threads go on calling for another 50 ms:
    // none of those calls may add an event or bring the engine back to life.
    size_t delivered = mListener->Events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mListener->Events().size(), delivered);
    EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED);
}

class WakeupEngineReleaseConcurrencyTest : public WakeupTest::WakeupEngineFixture {
protected:
    ScopedKwsScript mScript;
};

TEST_F(WakeupEngineReleaseConcurrencyTest, ReleaseStopsAWorkerWithAFullQueue)
{
    InitEngine();
    auto cipher = std::make_shared<WakeupTest::XorCipher>();
    KeyStoreUtils::CreateInstance(reinterpret_cast<uint64_t>(mEngine.get()), cipher);
    // Shows that the instance exists, so that finding none after Release means something.
    ASSERT_NE(KeyStoreUtils::GetInstance(), nullptr);
    WakeupTest::WorkerHold hold(*mListener);
    ASSERT_TRUE(hold.Hold());
    auto queue = mEngine->Queue();
    // SendMsg returns false once the queue is full, as the held worker takes nothing out. A
    // delivered pass 6 would show up as its own event.
    while (queue->SendMsg(std::make_shared<Message>(static_cast<uint32_t>(KWS2_NOTIFY_PASS_6)))) {
    }
    // Release gets its own thread because the worker stays blocked until this one calls Let; the
    // pause gives Release time to begin first.
    std::thread releaser([&] { mEngine->Release(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hold.Let();
    releaser.join();
    EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED);
    EXPECT_EQ(mEngine->Queue(), nullptr);
    EXPECT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    EXPECT_EQ(mListener->Of(EVENT_KWS2_PASS_6).size(), 0u);
    EXPECT_EQ(KwsScript::Calls("DestroyEngine").size(), 1u);
    // Released once: later calls do nothing.
    WakeupTest::LogCapture logs;
    mEngine->Release();
    mEngine->Cancel();
    EXPECT_TRUE(logs.Has("engine state(512) not need to release"));
    EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED);
}

}  // namespace
