/*
 * Runs the path from enrolment to a stored report without scripting the keyword engine. A helper
 * trains a synthetic voice into the data directory that the engine is configured with; the test
 * then feeds the same voice, reads the result event and the report files, and sends an execution
 * status. A second recognition at another pitch is rejected and must leave the first record as it
 * was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "message_queue.h"
#include "vpr_engine.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Utils::MessageQueue;
using AudioEngine::Vpr::VprEngine;
using AudioEngine::Vpr::VprPcmBuffer;
using WakeupTest::DspHead;
using WakeupTest::Event;

// Frames are 10 ms, which is 160 samples or 320 bytes: the tones start at 0.4 s, sample 6400, so
// at frame 40.
constexpr int WORD_BEGIN_FRAME = 40;
// The tones stop at 1.2 s, frame 120, which is also the end given in the head; the report is
// expected to end ten frames later, and enrolment cuts the same longer span.
constexpr int WORD_END_FRAME = 130;

// A file that cannot be opened gives an empty string, which ParseJson turns into a null value.
std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class WakeupEngineEndToEndTest : public WakeupTest::WakeupEngineFixture {
protected:
    // Trains three utterances of the synthetic voice into the data directory through the
    // voice-print stand-in itself, as enrolment would.
    void EnrolSyntheticVoice()
    {
        auto queue = std::make_shared<MessageQueue>(200);
        auto enrolment = std::make_shared<VprEngine>(queue, AudioEngine::Speech::Utils::MSG_SOURCE_VPR_ENROLL, 0);
        AudioEngine::Vpr::VprInitInfo info;
        info.mDataDir = mVprData.Path() + "/";
        info.mModelDir = mVprModel.Path() + "/";
        info.mMode = 1;
        ASSERT_EQ(enrolment->Init(info), 0);
        // The seed changes only the background noise; the 220 Hz tones are the same for the three
        // utterances.
        for (uint32_t seed : {11u, 12u, 13u}) {
            std::vector<uint8_t> audio = WakeupTest::SyntheticWord(220.0, seed);
            auto buffer = std::make_shared<VprPcmBuffer>();
            int count = (WORD_END_FRAME - WORD_BEGIN_FRAME + 1) * 160;
            // The array deleter is needed because a shared_ptr<int16_t> would otherwise call plain
            // delete on an array.
            buffer->mData = std::shared_ptr<int16_t>(new int16_t[count], std::default_delete<int16_t[]>());
            // The span is 91 frames or 14560 samples, so 29120 bytes are copied, starting at byte
            // 12800.
            std::memcpy(buffer->mData.get(), audio.data() + WORD_BEGIN_FRAME * 320, count * 2);
            buffer->mSampleCount = count;
            ASSERT_EQ(enrolment->Train({buffer}), 0);
            auto answer = queue->ReceiveMsg();
            ASSERT_EQ(answer->mWhat, VPR_NOTIFY_ENROLL_COMPLETE);
            ASSERT_EQ(answer->mArg1, 0);
        }
        ASSERT_EQ(enrolment->Commit(""), 0);
        auto committed = queue->ReceiveMsg();
        ASSERT_EQ(committed->mWhat, VPR_NOTIFY_COMMIT_COMPLETE);
        ASSERT_EQ(committed->mArg1, 0);
    }
};

// Both stand-ins in their default mode: an enrolled voice wakes the engine, the report holds the
// audio and the record, and the host's execution status rewrites the record.
TEST_F(WakeupEngineEndToEndTest, EnrolledVoiceWakesAndIsReported)
{
    EnrolSyntheticVoice();
    InitEngine();
    auto inits = mListener->Of(EVENT_INIT_RESULT);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].arg2, ERR_OK);
    SetReportPath();
    StartRecognition();
    std::vector<uint8_t> audio = WakeupTest::SyntheticWord(220.0, 14);
    DspHead head;
    head.start = WORD_BEGIN_FRAME;
    head.end = 120;
    WakeupTest::WriteHead(audio, head);
    // Copied after the head was written, because the stored PCM has to match the fed bytes, head
    // included.
    const std::vector<uint8_t> fed = audio;
    for (int result : Feed(audio)) {
        ASSERT_EQ(result, 0);
    }
    mEngine->SetParameter("end_of_pcm");
    // The report directory is announced after the result, so once it is here the result is
    // recorded too.
    ASSERT_TRUE(mListener->WaitFor(EVENT_REPORT_DIR));
    auto results = mListener->Of(EVENT_WAKEUP_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].arg1, 1);
    EXPECT_EQ(results[0].arg2, ERR_OK);
    Json::Value report = WakeupTest::ParseJson(results[0].text);
    EXPECT_EQ(report["VexEventWakeupInfo"]["Result"].asInt(), 0);
    EXPECT_EQ(report["VprInfo"]["BeginFrame"].asInt(), WORD_BEGIN_FRAME);
    EXPECT_EQ(report["VprInfo"]["EndFrame"].asInt(), WORD_END_FRAME);
    EXPECT_NE(report["VprInfo"]["Energy"].asString(), "N/A");
    EXPECT_NE(report["VprInfo"]["SNR"].asString(), "N/A");
    EXPECT_GE(report["VprInfo"]["VprConfidence"].asInt(), 1);
    EXPECT_TRUE(report["VexEventWakeupInfo"]["score"].isString());
    EXPECT_EQ(mListener->Events().back().event, EVENT_REPORT_DIR);

    std::string dir = mListener->Of(EVENT_REPORT_DIR)[0].text;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(dir.rfind(mReports.Path(), 0), 0u) << dir;
    EXPECT_EQ(ReadFile(dir + "/wakeup.pcm"), std::string(fed.begin(), fed.end()));
    Json::Value stored = WakeupTest::ParseJson(ReadFile(dir + "/wakeup.json"));
    EXPECT_EQ(stored["wakeups"][0]["execResult"].asString(), "false");
    EXPECT_EQ(stored["wakeups"][0]["asrResult"].asString(), "true");
    EXPECT_EQ(stored["wakeups"][0]["vprResult"].asString(), "true");

    mEngine->SetParameter(R"({"ExecStatus": true})");
    Json::Value rewritten = WakeupTest::ParseJson(ReadFile(dir + "/wakeup.json"));
    // The asString check above would accept a boolean as well; isBool shows that the record now
    // holds a real one. The file is read right after SetParameter, so the rewrite has to be
    // finished when that call returns.
    EXPECT_TRUE(rewritten["wakeups"][0]["execResult"].isBool());
    EXPECT_TRUE(rewritten["wakeups"][0]["execResult"].asBool());

    // A different voice is not verified, and its report is not stored without a new root.
    std::vector<uint8_t> other = WakeupTest::SyntheticWord(520.0, 15);
    WakeupTest::WriteHead(other, head);
    StartRecognition();
    Feed(other);
    mEngine->SetParameter("end_of_pcm");
    // The count runs from the start of the test, so this recognition's result is the second one.
    ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, 2));
    Event rejected = mListener->Of(EVENT_WAKEUP_RESULT)[1];
    EXPECT_EQ(rejected.arg1, 0);
    EXPECT_EQ(rejected.arg2, ERR_VPR_REJECTED);
    // This status follows a recognition without a stored report, so the first record must keep its
    // true.
    mEngine->SetParameter(R"({"ExecStatus": false})");
    EXPECT_TRUE(WakeupTest::ParseJson(ReadFile(dir + "/wakeup.json"))["wakeups"][0]["execResult"].asBool());
}

}  // namespace
