#include <gtest/gtest.h>

#include "wakeup_engine_fixture.h"
#include "wakeup_engine_manager.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::DspHead;
using WakeupTest::Event;

// Both stand-ins in their default mode, driven through the manager as a host would.
class WakeupEngineManagerEndToEndTest : public WakeupTest::WakeupEngineFixture {
protected:
    void TearDown() override
    {
        mManager.Release();
        WakeupTest::WakeupEngineFixture::TearDown();
    }

    // One recognition of the synthetic word with the engine type in its head.
    Event Recognise(uint16_t engineType)
    {
        size_t before = mListener->Of(EVENT_WAKEUP_RESULT).size();
        EXPECT_EQ(WakeupTest::StartWhenReady(mManager), 0);
        std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
        DspHead head;
        head.engineType = engineType;
        WakeupTest::WriteHead(audio, head);
        // The first buffer may come before a worker took its start: the host keeps feeding.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t at = 0; at + 320 <= audio.size(); at += 320) {
            EXPECT_EQ(mManager.WritePCM(audio.data() + at, 320), 0);
        }
        mManager.SetParameter("end_of_pcm");
        EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, before + 1));
        // Nothing more comes from the engine the head did not choose.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto results = mListener->Of(EVENT_WAKEUP_RESULT);
        EXPECT_EQ(results.size(), before + 1);
        return results.size() > before ? results[before] : Event();
    }

    WakeupEngineManager mManager;
};

TEST_F(WakeupEngineManagerEndToEndTest, EachEngineWakesForItsType)
{
    ASSERT_EQ(mManager.SetListener(mListener), 0);
    mManager.SetParameter("no_vpr");
    ASSERT_EQ(mManager.Init(&mParams), 0);
    ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, 2));
    // The whisper engine answers once per keyword engine: both engines are ready after three.
    (void)mListener->WaitFor(EVENT_INIT_RESULT, 3, std::chrono::seconds(5));
    for (const auto &init : mListener->Of(EVENT_INIT_RESULT)) {
        EXPECT_EQ(init.arg1, 1);
    }

    Event whisper = Recognise(3);
    EXPECT_EQ(whisper.arg1, 1);
    EXPECT_EQ(whisper.arg2, ERR_OK);
    Json::Value fixed = WakeupTest::ParseJson(whisper.text);
    EXPECT_EQ(fixed["VexEventWakeupInfo"]["Scene"].asInt(), 18);
    EXPECT_EQ(fixed["VprInfo"].asString(), "N/A");

    Event wakeup = Recognise(0);
    EXPECT_EQ(wakeup.arg1, 1);
    EXPECT_EQ(wakeup.arg2, ERR_OK);
    Json::Value report = WakeupTest::ParseJson(wakeup.text);
    EXPECT_EQ(report["VexEventWakeupInfo"]["Scene"].asInt(), 0);
    EXPECT_EQ(report["VexEventWakeupInfo"]["Result"].asInt(), 0);
}

}  // namespace
