// Engines called from several threads, cancelled and destroyed while answers are pending.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vpr/vpr_test_support.h"
#include "vpr_script.h"
#include "wakeup_engine_types.h"

namespace {
using namespace AudioEngine::Vpr;
using namespace AudioEngine::Vpr::Testing;
using AudioEngine::Speech::Utils::MessageQueue;
using WakeupTest::BufferOf;
using WakeupTest::Drain;

class VprEngineConcurrencyTest : public testing::Test {
protected:
    ScopedVprScript mScript;
    // Holds far more than the 100 answers the many-callers test can produce, so none of those is
    // lost to a full queue.
    std::shared_ptr<MessageQueue> mQueue = std::make_shared<MessageQueue>(1000);
};

TEST_F(VprEngineConcurrencyTest, NothingIsPostedAfterTheDestructorReturns)
{
    const VprPcmBufferList word = {BufferOf({1, 2, 3})};
    for (int round = 0; round < 20; ++round) {
        // Even rounds hold answers back, so the engine is destroyed while some may still be
        // pending; odd rounds let them leave at once.
        VprScript::SetWithholdAnswers(round % 2 == 0);
        auto engine = std::make_unique<VprEngine>(mQueue, 2, 0);
        std::atomic<bool> stop{false};
        // Releases and posts without pause while the main thread destroys the engine, so the two
        // meet at varying moments over the 20 rounds.
        std::thread releaser([&] {
            while (!stop) {
                VprScript::ReleaseWithheld();
                (void)VprScript::Post(AudioEngine::Wakeup::VPR_NOTIFY_FINAL_RESULT, 0, "");
            }
        });
        for (int i = 0; i < 10; ++i) {
            engine->Verify(word);
            engine->Learn("{}");
        }
        // Messages posted up to the return of the destructor are allowed and are discarded by the
        // drain that follows. The releaser then runs on for a while, and whatever the second drain
        // finds came too late.
        engine.reset();
        (void)Drain(*mQueue);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // room for a stray post
        stop = true;
        releaser.join();
        EXPECT_TRUE(Drain(*mQueue).empty()) << "posted after destruction";
        EXPECT_EQ(VprScript::LiveEngines(), 0);
    }
}

TEST_F(VprEngineConcurrencyTest, CallsFromManyThreadsEachGetTheirAnswer)
{
    VprEngine engine(mQueue, 1, 0);
    const VprPcmBufferList word = {BufferOf({1, 2, 3})};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                engine.Train(word);
                engine.SetParameter(R"({"set_sensibility": 3})");
                (void)engine.GetParameter("vpr_maintenance_info");
                // A cancel drops pending answers of the other threads too, so the number of
                // answers varies. The thread that cancels last still has 12 trainings to go, which
                // is why at least one answer is expected.
                if (i == 12) {
                    engine.Cancel();
                }
            }
        });
    }
    for (auto &caller : callers) {
        caller.join();
    }
    // Gives up after 10000 waits of a millisecond, so an answer that never leaves cannot hang the
    // test here.
    for (int spin = 0; spin < 10000 && VprScript::PendingAnswers() != 0; ++spin) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto answers = Drain(*mQueue);
    EXPECT_GT(answers.size(), 0u);
    // Four threads with 25 trainings make 100 the upper limit; the parameter calls must add no
    // message.
    EXPECT_LE(answers.size(), 100u);
    for (const auto &answer : answers) {
        EXPECT_EQ(answer->mWhat, AudioEngine::Wakeup::VPR_NOTIFY_ENROLL_COMPLETE);
        EXPECT_EQ(answer->mSource, 1);
    }
    // Calls are recorded whether or not their answers were cancelled, so these counts are exact.
    EXPECT_EQ(VprScript::Calls("Train").size(), 100u);
    EXPECT_EQ(VprScript::Calls("Cancel").size(), 4u);
}

}  // namespace
