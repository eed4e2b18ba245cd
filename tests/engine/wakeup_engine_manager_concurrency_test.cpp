#include <gtest/gtest.h>

#include "wakeup_engine_fixture.h"
#include "wakeup_engine_manager.h"

namespace {
using namespace AudioEngine::Wakeup;

class WakeupEngineManagerConcurrencyTest : public WakeupTest::WakeupEngineFixture {};

// Both workers deliver to one listener at once: the init results of both engines, then results
// of recognitions routed to either engine while the other is cancelled.
TEST_F(WakeupEngineManagerConcurrencyTest, TwoWorkersShareOneListener)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        WakeupEngineParams params = mParams;
        WakeupEngineManager manager;
        ASSERT_EQ(manager.SetListener(listener), 0);
        manager.SetParameter("no_vpr");
        ASSERT_EQ(manager.Init(&params), 0);
        ASSERT_TRUE(listener->WaitFor(EVENT_INIT_RESULT, 2));
        for (uint16_t type : {3, 0, 4}) {
            size_t before = listener->Of(EVENT_WAKEUP_RESULT).size();
            ASSERT_EQ(manager.Start(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both workers take the start
            std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
            WakeupTest::DspHead head;
            head.engineType = type;
            WakeupTest::WriteHead(audio, head);
            for (size_t at = 0; at + 320 <= audio.size(); at += 320) {
                (void)manager.WritePCM(audio.data() + at, 320);
            }
            manager.SetParameter("end_of_pcm");
            ASSERT_TRUE(listener->WaitFor(EVENT_WAKEUP_RESULT, before + 1));
        }
        manager.Release();
        size_t delivered = listener->Events().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(listener->Events().size(), delivered);
    }
}

}  // namespace
