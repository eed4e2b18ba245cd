// What every engine may rely on, scripted or not: one answer per answered call, stamped with
// the engine's source, from the engine's own thread.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vpr/vpr_test_support.h"
#include "support/temp_dir.h"
#include "vpr_script.h"
#include "wakeup_engine_types.h"

namespace {
using namespace AudioEngine::Vpr;
using namespace AudioEngine::Vpr::Testing;
using AudioEngine::Speech::Utils::MessageQueue;
using namespace AudioEngine::Wakeup;
using WakeupTest::BufferOf;
using WakeupTest::Drain;
using WakeupTest::SpeakWord;
using WakeupTest::WaitForMessages;

constexpr int32_t SOURCES[] = {1, 2};

// One row for a call that gets an answer: how to make it, which message it posts, and the code
// expected in mArg1 with and without a script.
struct AnsweredCall {
    // Also the key for VprScript::Calls, so it has to equal the operation name the script records.
    const char *name;
    std::function<int(IVprEngine &)> call;
    uint32_t what;
    int32_t scriptedArg1;  // with the script below
    int32_t defaultArg1;   // without a script, on a fresh engine
};

// Built on first use and then shared by all calls. The lambdas in the table reach it only when
// they run, so the table does not depend on the order in which statics are initialised.
const VprPcmBufferList &Word()
{
    static const VprPcmBufferList word = {BufferOf(SpeakWord({120.0, 1.0}, 1))};
    return word;
}

// The scripted codes repeat what Script() sets and differ from the default code in the same row,
// so a mix-up of the two modes is noticed. A default commit answers 2 because a fresh engine has
// no trained word to store.
const std::vector<AnsweredCall> ANSWERED_CALLS = {
    {"Train", [](IVprEngine &e) { return e.Train(Word()); }, VPR_NOTIFY_ENROLL_COMPLETE, 7, 0},
    {"Commit", [](IVprEngine &e) { return e.Commit(""); }, VPR_NOTIFY_COMMIT_COMPLETE, 8, 2},
    {"Verify", [](IVprEngine &e) { return e.Verify(Word()); }, VPR_NOTIFY_VERIFY_RESULT, 1, 0},
    {"Learn", [](IVprEngine &e) { return e.Learn(R"({"set_relearn": true})"); }, VPR_NOTIFY_FINAL_RESULT, 9, 0},
};

class VprEngineContractTest : public testing::Test {
protected:
    // Gives one code to each of the three queued operations and a standing verdict for
    // verifications. It is not part of the set-up, since some tests run without a script or begin
    // one with other answers.
    void Script()
    {
        VprScript::Begin();
        VprScript::QueueTrainCodes({7});
        VprScript::QueueCommitCodes({8});
        VprScript::QueueLearnCodes({9});
        VprScript::SetVerdict(true, 0.75f, true);
    }
    // Ends the script even when a failed ASSERT has left the test early; otherwise its answers
    // would reach the next test. It also runs when no script is active or the test has ended its
    // own.
    void TearDown() override { VprScript::End(); }

    std::shared_ptr<MessageQueue> mQueue = std::make_shared<MessageQueue>(20);
    WakeupTest::TempDir mDataDir;
};

TEST_F(VprEngineContractTest, EachAnsweredCallPostsOneMessageWithTheSourceFromItsOwnThread)
{
    for (bool scripted : {true, false}) {
        for (int32_t source : SOURCES) {
            // Every row gets a fresh engine and, if scripted, a fresh script. With 2 modes, 2
            // sources and 4 calls that makes 16 rounds; a shared engine would already be trained
            // when the default commit expects 2.
            for (const auto &row : ANSWERED_CALLS) {
                SCOPED_TRACE(std::string(row.name) + (scripted ? " scripted" : " default") + " source " +
                             std::to_string(source));
                if (scripted) {
                    // The script begins before the engine is made, so construction and Init fall
                    // under it as well.
                    Script();
                }
                auto engine = std::make_unique<VprEngine>(mQueue, source, 0);
                VprInitInfo info;
                info.mDataDir = mDataDir.Path();
                ASSERT_EQ(engine->Init(info), 0);
                EXPECT_EQ(row.call(*engine), 0);
                auto messages = WaitForMessages(*mQueue, 1);
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0]->mWhat, row.what);
                EXPECT_EQ(messages[0]->mSource, source);
                EXPECT_EQ(messages[0]->mArg1, scripted ? row.scriptedArg1 : row.defaultArg1);
                if (row.what == VPR_NOTIFY_VERIFY_RESULT) {
                    const Json::Value text = WakeupTest::ParseJsonText(messages[0]->mStrArg);
                    // Without a script and with no voice print in the data directory there is
                    // nothing to compare with, so the score is 0 and marked invalid.
                    EXPECT_EQ(text["IsConfidenceScoreValid"].asBool(), scripted);
                    EXPECT_FLOAT_EQ(text["ConfidenceScore"].asFloat(), scripted ? 0.75f : 0.0f);
                }
                if (scripted) {
                    const auto calls = VprScript::Calls(row.name);
                    // Init is recorded too, but the lookup by name leaves it out.
                    ASSERT_EQ(calls.size(), 1u);
                    EXPECT_EQ(calls[0].source, source);
                    // The call itself runs on the caller's thread; only its answer is posted from
                    // elsewhere.
                    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
                }
                // Destroying the engine first settles the count: no message can follow, so the
                // drain needs no waiting time.
                engine.reset();
                EXPECT_TRUE(Drain(*mQueue).empty()) << "a second answer";
                VprScript::End();
            }
        }
    }
}

// A scripted verification text is answered as it stands, until a verdict is set again.
TEST_F(VprEngineContractTest, ScriptedVerdictText)
{
    VprScript::Begin();
    VprEngine engine(mQueue, 2, 0);
    ASSERT_EQ(engine.Init(VprInitInfo()), 0);
    VprScript::SetVerdictText(false, "not json");
    ASSERT_EQ(engine.Verify(Word()), 0);
    // The first answer may still be on its way here. It must keep the text that was set when its
    // call was made, so this change may affect only the second verification.
    VprScript::SetVerdict(true, 0.5f, true);
    ASSERT_EQ(engine.Verify(Word()), 0);
    auto messages = WaitForMessages(*mQueue, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->mArg1, 0);
    EXPECT_EQ(messages[0]->mStrArg, "not json");
    EXPECT_EQ(messages[1]->mArg1, 1);
    EXPECT_FLOAT_EQ(WakeupTest::ParseJsonText(messages[1]->mStrArg)["ConfidenceScore"].asFloat(), 0.5f);
}

// Queued verdicts answer the next verifications in call order, then SetVerdict's again; each
// call is recorded with the answer it got, and a reader can take the calls from an index on.
TEST_F(VprEngineContractTest, QueuedVerdictsAndTheAnswerOfEachCall)
{
    VprScript::Begin();
    VprScript::SetVerdict(true, 0.9f, true);
    // The values are verdict, score and validity. The first two verifications use up this queue,
    // and the third falls back to the standing verdict with 0.9.
    VprScript::QueueVerdicts({{false, 0.2f, true}, {true, 0.4f, false}});
    VprScript::QueueTrainCodes({3});
    VprEngine engine(mQueue, 2, 0);
    ASSERT_EQ(engine.Init(VprInitInfo()), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(engine.Verify(Word()), 0);
    }
    ASSERT_EQ(engine.Train(Word()), 0);
    auto messages = WaitForMessages(*mQueue, 4);
    ASSERT_EQ(messages.size(), 4u);
    const std::vector<int32_t> verdicts = {0, 1, 1};
    const std::vector<float> scores = {0.2f, 0.4f, 0.9f};
    const std::vector<bool> valid = {true, false, true};
    auto calls = VprScript::Calls("Verify");
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i]->mArg1, verdicts[i]);
        Json::Value text = WakeupTest::ParseJsonText(messages[i]->mStrArg);
        EXPECT_FLOAT_EQ(text["ConfidenceScore"].asFloat(), scores[i]);
        EXPECT_EQ(text["IsConfidenceScoreValid"].asBool(), valid[i]);
        EXPECT_EQ(calls[i].answerArg, verdicts[i]);
        // The record holds the very text that was posted, so a test can look up an answer without
        // reading the queue.
        EXPECT_EQ(calls[i].answerText, messages[i]->mStrArg);
    }
    EXPECT_EQ(VprScript::Calls("Train").at(0).answerArg, 3);
    const auto all = VprScript::Calls();
    // Five calls are recorded: Init, three times Verify, and Train. Reading from index 5 - 2 = 3
    // gives the last Verify and the Train; reading from 5, just past the end, gives an empty list.
    const auto tail = VprScript::CallsSince(all.size() - 2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].operation, "Verify");
    EXPECT_EQ(tail[1].operation, "Train");
    EXPECT_TRUE(VprScript::CallsSince(all.size()).empty());
}

// One held answer at a time, the newest or the oldest: released newest first, answers leave out
// of their call order.
TEST_F(VprEngineContractTest, ReleasingOneHeldAnswerAtATime)
{
    Script();
    VprScript::SetWithholdAnswers(true);
    VprEngine engine(mQueue, 1, 0);
    // With nothing held there is nothing to release, which is reported as false and not treated as
    // an error.
    EXPECT_FALSE(VprScript::ReleaseOneHeld(true));
    engine.Train(Word());
    engine.Commit("");
    engine.Learn("{}");
    // True picks the newest held answer, here that of Learn, and false the oldest, that of Train.
    // Commit, the middle call, is then the only one left.
    ASSERT_TRUE(VprScript::ReleaseOneHeld(true));
    // Waiting for the message before the next release ties it to this one. Should none arrive,
    // at(0) throws and the test fails instead of reading past the end.
    ASSERT_EQ(WaitForMessages(*mQueue, 1).at(0)->mWhat, VPR_NOTIFY_FINAL_RESULT);
    ASSERT_TRUE(VprScript::ReleaseOneHeld(false));
    ASSERT_EQ(WaitForMessages(*mQueue, 1).at(0)->mWhat, VPR_NOTIFY_ENROLL_COMPLETE);
    EXPECT_EQ(VprScript::PendingAnswers(), 1u);
    // With a single answer left, newest and oldest mean the same one.
    ASSERT_TRUE(VprScript::ReleaseOneHeld(true));
    ASSERT_EQ(WaitForMessages(*mQueue, 1).at(0)->mWhat, VPR_NOTIFY_COMMIT_COMPLETE);
    EXPECT_FALSE(VprScript::ReleaseOneHeld(false));
}

TEST_F(VprEngineContractTest, OtherCallsAndListsWithoutABufferAreNotAnswered)
{
    for (bool scripted : {true, false}) {
        SCOPED_TRACE(scripted ? "scripted" : "default");
        if (scripted) {
            Script();
        }
        VprEngine engine(mQueue, 2, 0);
        EXPECT_EQ(engine.Init(VprInitInfo()), 0);
        engine.SetParameter(R"({"set_sensibility": 2})");
        engine.Prepare();
        (void)engine.GetParameter("alg_type");
        // An empty list and a list holding only a null entry are refused through the return value,
        // so the caller must not wait for a message.
        EXPECT_NE(engine.Train({}), 0);
        EXPECT_NE(engine.Verify({nullptr}), 0);
        engine.Cancel();
        // The marker travels the same way as answers do. A stray message posted before it would
        // come out first and fail the checks below, so no waiting time is needed to show that the
        // queue was silent.
        ASSERT_TRUE(VprScript::Post(VPR_NOTIFY_FINAL_RESULT, 5, "marker"));  // answers keep their order
        auto messages = WaitForMessages(*mQueue, 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]->mArg1, 5);
        EXPECT_EQ(messages[0]->mStrArg, "marker");
        // Post is given no source; the engine adds its own.
        EXPECT_EQ(messages[0]->mSource, 2);
        VprScript::End();
    }
}

TEST_F(VprEngineContractTest, CancelDropsPendingAnswersAndTheEngineAnswersAgainAfterwards)
{
    Script();
    // The codes now stand as 7, 1, 2, one for each training.
    VprScript::QueueTrainCodes({1, 2});  // after the 7 queued by Script
    VprScript::SetWithholdAnswers(true);
    VprEngine engine(mQueue, 1, 0);
    engine.Train(Word());
    engine.Commit("");
    // Train and Commit are both waiting; Cancel must remove them together, whatever their kind.
    EXPECT_EQ(VprScript::PendingAnswers(), 2u);
    EXPECT_TRUE(Drain(*mQueue).empty()) << "withheld answers must not be posted by the caller";
    engine.Cancel();
    EXPECT_EQ(VprScript::PendingAnswers(), 0u);
    // Withholding outlasts the cancel, so it has to be switched off before the next answer can
    // leave by itself.
    VprScript::SetWithholdAnswers(false);
    engine.Train(Word());
    auto messages = WaitForMessages(*mQueue, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->mWhat, VPR_NOTIFY_ENROLL_COMPLETE);
    // The cancelled training has used up the 7, so this one takes the 1. A code belongs to the
    // call, not to the delivery of its answer.
    EXPECT_EQ(messages[0]->mArg1, 1);
}

TEST_F(VprEngineContractTest, WithheldAnswersLeaveOnReleaseInCallOrder)
{
    Script();
    VprScript::SetWithholdAnswers(true);
    VprEngine engine(mQueue, 1, 0);
    engine.Train(Word());
    engine.Learn("{}");
    // One release lets everything held go, oldest first, in contrast to the single steps of
    // ReleaseOneHeld.
    VprScript::ReleaseWithheld();
    auto messages = WaitForMessages(*mQueue, 2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->mWhat, VPR_NOTIFY_ENROLL_COMPLETE);
    EXPECT_EQ(messages[1]->mWhat, VPR_NOTIFY_FINAL_RESULT);
}

TEST_F(VprEngineContractTest, AFullQueueLosesTheAnswerAndLaterAnswersStillArrive)
{
    auto queue = std::make_shared<MessageQueue>(1);
    // The queue has room for one message and this one fills it, so the next two answers find no
    // place.
    ASSERT_TRUE(queue->SendMsg(std::make_shared<AudioEngine::Speech::Utils::Message>(99)));
    Script();
    VprEngine engine(queue, 1, 0);
    engine.Train(Word());
    engine.Learn("{}");
    // Both answers must have been tried and lost before the old message is taken out. Taking it
    // earlier would make room, and one of them could still arrive.
    while (VprScript::PendingAnswers() != 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(queue->ReceiveMsg()->mWhat, 99u);
    // A lost answer must not stop the engine: once there is room, the next one gets through.
    engine.Commit("");
    auto messages = WaitForMessages(*queue, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->mWhat, VPR_NOTIFY_COMMIT_COMPLETE);
}

TEST_F(VprEngineContractTest, ScriptRecordsEachCallWithItsArguments)
{
    Script();
    VprScript::SetParameterAnswer("filter_info", R"({"filter_enable": "true"})");
    VprEngine engine(mQueue, 1, 0);
    VprInitInfo info;
    info.mDataDir = "/data/";
    info.mWakeupWord = "Default";
    info.mMode = 1;
    engine.Init(info);
    // Line breaks and tabs inside the text are deliberate: the record must still hold it as parsed
    // JSON.
    engine.SetParameter("{\n\t\"set_bypass\" : true\n}\n");
    // A value set in the script is returned unchanged. Names without one get the engine's default,
    // "Xvector" for alg_type and an empty text for autolearn_maintenance_info.
    EXPECT_EQ(engine.GetParameter("filter_info"), R"({"filter_enable": "true"})");
    EXPECT_EQ(engine.GetParameter("alg_type"), "Xvector");
    EXPECT_EQ(engine.GetParameter("autolearn_maintenance_info"), "");
    auto buffer = BufferOf({5, -6, 7});
    buffer->mSnr = 12.5f;
    buffer->mLowVolume = true;
    buffer->mFilterEnable = true;
    buffer->mFilterCutoffFreq = 300.0f;
    buffer->mSampleRate = 0.0f;
    // One usable buffer is enough for the list to be accepted; the null entry beside it is
    // recorded as well.
    engine.Train({buffer, nullptr});

    const auto calls = VprScript::Calls();
    // Init, SetParameter, three times GetParameter and Train, in call order, which makes the
    // training index 5.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].operation, "Init");
    EXPECT_EQ(calls[0].engine, 1u);
    EXPECT_EQ(calls[0].init.mDataDir, "/data/");
    EXPECT_EQ(calls[0].init.mWakeupWord, "Default");
    EXPECT_EQ(calls[0].init.mMode, 1);
    EXPECT_TRUE(calls[1].json["set_bypass"].asBool());
    EXPECT_EQ(calls[2].text, "filter_info");
    const auto &train = calls[5];
    ASSERT_EQ(train.buffers.size(), 2u);
    EXPECT_EQ(train.buffers[0].samples, (std::vector<int16_t>{5, -6, 7}));
    EXPECT_EQ(train.buffers[0].sampleCount, 3);
    EXPECT_FLOAT_EQ(train.buffers[0].snr, 12.5f);
    EXPECT_TRUE(train.buffers[0].lowVolume);
    EXPECT_TRUE(train.buffers[0].filterEnable);
    EXPECT_FLOAT_EQ(train.buffers[0].filterCutoffFreq, 300.0f);
    // A null entry keeps its place in the record, so indexes match those of the list passed in.
    EXPECT_FALSE(train.buffers[1].hasData);
}

TEST_F(VprEngineContractTest, ABufferIsMadeWithEveryByteZeroButTheUnsetLevel)
{
    const VprPcmBuffer buffer;
    uint8_t bytes[sizeof(VprPcmBuffer)];
    // Copying the raw bytes brings in the padding between members, which a comparison member by
    // member would miss.
    std::memcpy(bytes, static_cast<const void *>(&buffer), sizeof(bytes));
    // Unlike 0.0f, this value is not made of zero bytes, so the level needs an exception in the
    // loop below.
    const float unset = -FLT_MAX;
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        const bool inSnr = i >= offsetof(VprPcmBuffer, mSnr) && i < offsetof(VprPcmBuffer, mSnr) + sizeof(float);
        // Inside mSnr the byte at the same distance from the member's start is taken from unset,
        // so the check holds for either byte order.
        const uint8_t expected = inSnr ? reinterpret_cast<const uint8_t *>(&unset)[i - offsetof(VprPcmBuffer, mSnr)] : 0;
        EXPECT_EQ(bytes[i], expected) << "byte " << i;
    }
}

TEST_F(VprEngineContractTest, DefaultVersionIsTheFirstLineOfTheVersionFile)
{
    // A missing file and an empty one give the same empty version. The line end is removed in both
    // its forms, and a last line without one still counts.
    const struct {
        const char *content;  // nullptr: no file
        const char *version;
    } cases[] = {
        {nullptr, ""},
        {"", ""},
        {"2.1.0\nlater line\n", "2.1.0"},
        {"2.1.0\r\n", "2.1.0"},
        {"no newline", "no newline"},
    };
    for (const auto &c : cases) {
        // A new directory for each case keeps the file of one from being read by the next.
        WakeupTest::TempDir dir;
        if (c.content != nullptr) {
            dir.Write("vpr/vpr_version.txt", c.content);
        }
        EXPECT_EQ(VprEngine::GetDefaultVersion(dir.Path()), c.version) << (c.content ? c.content : "(none)");
    }
}

}  // namespace
