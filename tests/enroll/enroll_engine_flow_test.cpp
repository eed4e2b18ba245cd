// One enrolment through the engine: init, utterances, commit.
#include "enroll/enroll_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;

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

TEST_F(EnrollEngineFlowTest, TrainingGetsTheWordsFramesAndTheEventWaitsForTheVerdict)
{
    InitReady();
    VprScript::SetWithholdAnswers(true);
    Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (VprScript::Calls("Train").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto trains = VprScript::Calls("Train");
    ASSERT_EQ(trains.size(), 1u);
    ASSERT_EQ(trains[0].buffers.size(), 1u);
    const auto &buffer = trains[0].buffers[0];
    std::vector<uint8_t> audio = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
    const auto *samples = reinterpret_cast<const int16_t *>(audio.data());
    std::vector<int16_t> word(samples + WORD_BEGIN * SAMPLES_PER_FRAME, samples + (WORD_END + 1) * SAMPLES_PER_FRAME);
    EXPECT_EQ(buffer.samples, word);
    EXPECT_EQ(buffer.sampleRate, 16000.0f);
    EXPECT_TRUE(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 0).empty());
    VprScript::ReleaseWithheld();
    auto results = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].param1, 1);
}

TEST_F(EnrollEngineFlowTest, VoicePrintRejectionPassesItsCodeOn)
{
    VprScript::QueueTrainCodes({3});
    InitReady();
    EnrollEvent rejected = AcceptedUtterance();
    EXPECT_EQ(rejected.param1, 0);
    EXPECT_EQ(rejected.param2, 3);
    EXPECT_EQ(AcceptedUtterance().param1, 1);
}

}  // namespace
