// One enrolment through the engine: init, utterances, commit.
#include "enroll/enroll_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::Testing::KwsScript;

class EnrollEngineFlowTest : public EnrollEngineFixture {};

TEST_F(EnrollEngineFlowTest, AcceptedUtterancesThenCommitGiveTheirEventsInOrder)
{
    InitReady();
    for (int i = 0; i < 3; ++i) {
        EnrollEvent result = AcceptedUtterance(i == 2);
        EXPECT_EQ(result.param1, 1) << i;
        EXPECT_EQ(result.param2, 0) << i;
        Json::Value debug;
        ASSERT_TRUE(Json::Reader().parse(result.text, debug)) << i;
        EXPECT_EQ(debug["EnrollCounter"].asInt(), i + 1);
        EXPECT_EQ(debug["IsLastEnroll"].asBool(), i == 2);
    }
    EXPECT_EQ(mEngine->Commit(), ERR_OK);
    auto committed = mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].param1, 1);
    EXPECT_EQ(KwsScript::Calls("Prune").size(), 1u);
}

}  // namespace
