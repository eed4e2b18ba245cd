/*
 * Drives whole recognitions through the engine with a scripted keyword spotter and checks the
 * delivered result, its JSON report, the log and the engine state. A test initialises the engine,
 * sets parameters, then runs a recognition whose spotter answer was queued beforehand, because the
 * answer is given when the audio is marked as ended. The result comes back through the listener,
 * so tests wait for it before reading it. Later tests skip that helper and write buffers or emit
 * notifications directly to reach the audio checks and the decision without a verification.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kws_script.h"
#include "support/log_capture.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::Notification;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using WakeupTest::DspHead;
using WakeupTest::Event;

const std::string DEFAULT_WORD = "青穗青穗";

// Builds the spotter's JSON answer for a wake-up. The tests vary just the word; the defaults place
// it in frames 40 to 110, a span of 70 frames.
std::string WakeupText(const std::string &word, int start = 40, int end = 110, double score = 0.8)
{
    Json::Value root;
    root["result_type"] = "wakeup";
    root["word"] = word;
    root["pinyin"] = "qing sui qing sui";
    root["score"] = score;
    root["channel"] = 0;
    root["word_extra_info"]["word_start_frame"] = start;
    root["word_extra_info"]["word_end_frame"] = end;
    root["word_extra_info"]["word_score_list"] = Json::Value(Json::arrayValue);
    root["word_extra_info"]["word_score_list"].append(0.9);
    return root.toStyledString();
}

class WakeupEngineRoadTest : public WakeupTest::WakeupEngineFixture {
protected:
    // One recognition: the head in the first buffer, the word's audio, the end of audio, and the
    // keyword answers the end marks give, in order. Returns the wake-up result.
    Event Recognise(const std::vector<std::vector<Notification>> &answers, const DspHead &head = DspHead())
    {
        // The answers must be in the queue before "end_of_pcm" below, since the end mark is what
        // draws them.
        for (const auto &answer : answers) {
            KwsScript::QueueEndMarkAnswer(answer);
        }
        // Earlier results stay in the listener, so the count taken here finds this recognition's
        // own. On the second call in a test it is 1: the wait is for 2 results and results[1] is
        // returned.
        size_t before = mListener->Of(EVENT_WAKEUP_RESULT).size();
        StartRecognition();
        std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
        WakeupTest::WriteHead(audio, head);
        for (int result : Feed(audio)) {
            EXPECT_EQ(result, 0);
        }
        mEngine->SetParameter("end_of_pcm");
        EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, before + 1));
        auto results = mListener->Of(EVENT_WAKEUP_RESULT);
        // After a timeout an empty Event is returned instead of indexing past the end; the failed
        // wait has already been recorded.
        return results.size() > before ? results[before] : Event();
    }

    ScopedKwsScript mScript;
};

// Keyword outcomes and the command-word rules, with the voice print off (it then passes).
TEST_F(WakeupEngineRoadTest, DecisionWithoutVoicePrint)
{
    // One recognition: texts go to SetParameter one by one beforehand, result is the spotter's
    // answer, and the last two members are read from the report.
    struct Case {
        const char *name;
        std::vector<std::string> texts;
        std::string result;
        int arg1;
        int arg2;
        int asrErrCode;
        std::string cmdWords;
    };
    // All rows share one engine, and the loop puts back just the scene, so the row sending
    // "no_hotword" stands last. Spotter failures still arrive with ERR_OK in arg2; the reason
    // shows in AsrErrCode, for instance 8 for text that is not JSON.
    const std::vector<Case> cases = {
        {"default word", {}, WakeupText(DEFAULT_WORD), 1, ERR_OK, 0, ""},
        {"no speech", {}, R"({"result_type": "no_speech"})", 0, ERR_OK, 9, ""},
        {"unconfident", {}, R"({"result_type": "unconfident"})", 0, ERR_OK, 7, ""},
        {"not json", {}, "garbage", 0, ERR_OK, 8, ""},
        {"wrongly typed members", {}, R"({"result_type": 5, "score": "x", "channel": [1]})", 0, ERR_OK, 0, ""},
        {"another word in the normal scene", {}, WakeupText("播放批批替"), 0, ERR_OK, 0, ""},
        {"command word while driving", {"multi_cmds", R"({"WakeupScene": 1})"}, WakeupText("播放批批替"), 1,
            ERR_OK, 0, "播放PPT"},
        {"command word refused", {"multi_cmds", "no_hotword", R"({"WakeupScene": 1})"}, WakeupText("播放批批替"), 0,
            ERR_CMD_WORD_REFUSED, 0, "播放PPT"},
    };
    InitEngine({"no_vpr"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &text : c.texts) {
            mEngine->SetParameter(text);
        }
        // The outer braces list the end marks, the middle ones the notifications for one mark, the
        // inner ones a single notification.
        Event result = Recognise({{{9, 0, 0, c.result}}});
        EXPECT_EQ(result.arg1, c.arg1);
        EXPECT_EQ(result.arg2, c.arg2);
        Json::Value report = WakeupTest::ParseJson(result.text);
        EXPECT_EQ(report["VexEventWakeupInfo"]["AsrErrCode"].asInt(), c.asrErrCode);
        EXPECT_EQ(report["CmdWords"].asString(), c.cmdWords);
        EXPECT_EQ(mEngine->CurrentState(), STATE_RESULT_DONE);
        // Without this the driving scene of one row would carry over into the next.
        mEngine->SetParameter(R"({"WakeupScene": 0})");
    }
    // One stop per recognition, so 8 for the 8 rows.
    EXPECT_EQ(KwsScript::Calls("StopRecognize").size(), cases.size());
}

TEST_F(WakeupEngineRoadTest, AppSceneWakesWithoutReport)
{
    InitEngine({"no_vpr"});
    mEngine->SetParameter(R"({"WakeupScene": 7})");
    Event result = Recognise({{{9, 0, 0, WakeupText(DEFAULT_WORD)}}});
    EXPECT_EQ(result.arg1, 1);
    EXPECT_EQ(result.arg2, ERR_OK);
    // The same word in the table test brings a report; in this scene the result has no text.
    EXPECT_FALSE(result.hasText);
    // The spotter keeps running and the state stays recognising.
    EXPECT_NE(mEngine->CurrentState() & STATE_RECOGNIZING, 0u);
    EXPECT_TRUE(KwsScript::Calls("StopRecognize").empty());
}

// A host that cancels as soon as it hears the result still learns where its report went.
TEST_F(WakeupEngineRoadTest, ReportDirectoryAfterCancelOnTheResult)
{
    InitEngine({"no_vpr"});
    SetReportPath();
    // Set before the recognition so that the cancel happens inside the delivery of the result,
    // ahead of the report directory event.
    mListener->SetHook([this](const Event &event) {
        if (event.event == EVENT_WAKEUP_RESULT) {
            mEngine->Cancel();
        }
    });
    Event result = Recognise({{{9, 0, 0, WakeupText(DEFAULT_WORD)}}});
    EXPECT_EQ(result.arg1, 1);
    ASSERT_TRUE(mListener->WaitFor(EVENT_REPORT_DIR, 1, std::chrono::seconds(2)));
    mListener->SetHook(nullptr);
    EXPECT_EQ(mListener->Of(EVENT_REPORT_DIR)[0].text, mEngine->ReportDir());
    // The cancel came after the decision, so the state ends as cancelled and not as result done.
    EXPECT_EQ(mEngine->CurrentState(), STATE_CANCELLED);
}

// The stand-in voice print rejects every speaker until it is scripted otherwise.
TEST_F(WakeupEngineRoadTest, RejectedVoicePrint)
{
    // Without "no_vpr" the voice print takes part in the decision.
    InitEngine();
    Event result = Recognise({{{9, 0, 0, WakeupText(DEFAULT_WORD)}}});
    EXPECT_EQ(result.arg1, 0);
    EXPECT_EQ(result.arg2, ERR_VPR_REJECTED);
    Json::Value report = WakeupTest::ParseJson(result.text);
    EXPECT_EQ(report["VexEventWakeupInfo"]["Result"].asInt(), 1);
    EXPECT_EQ(report["VprInfo"]["VprConfidence"].asInt(), 0);

    // A command word while driving wakes despite the rejected speaker: arg1 is 1, while arg2 still
    // reports the rejection.
    mEngine->SetParameter("multi_cmds");
    mEngine->SetParameter(R"({"WakeupScene": 1})");
    result = Recognise({{{9, 0, 0, WakeupText("播放批批替")}}});
    EXPECT_EQ(result.arg1, 1);
    EXPECT_EQ(result.arg2, ERR_VPR_REJECTED);
}

// A final result before any verification started decides at once, the speaker not verified.
TEST_F(WakeupEngineRoadTest, FinalResultWithoutVerificationDecidesAtOnce)
{
    InitEngine();
    StartRecognition();
    WakeupTest::LogCapture logs;
    // Emitting directly, with no audio written and no end mark, leaves no verification to wait
    // for.
    KwsScript::Emit({9, 0, 0, WakeupText(DEFAULT_WORD)});
    ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT));
    Event result = mListener->Of(EVENT_WAKEUP_RESULT)[0];
    EXPECT_EQ(result.arg1, 0);
    EXPECT_EQ(result.arg2, ERR_VPR_REJECTED);
    EXPECT_TRUE(logs.Has("no vpr verification runs, decide with vpr rejected"));
    EXPECT_EQ(mEngine->CurrentState(), STATE_RESULT_DONE);
}

TEST_F(WakeupEngineRoadTest, EndOfAudioRules)
{
    InitEngine({"no_vpr"});
    WakeupTest::LogCapture logs;
    mEngine->SetParameter("end_of_pcm");
    EXPECT_TRUE(logs.Has("end of pcm, engine state(4)"));
    StartRecognition();
    std::vector<uint8_t> audio(640, 0);
    // An empty answer brings no result, so the recognition is still open when the second end mark
    // and the late buffer arrive.
    KwsScript::QueueEndMarkAnswer({});
    // One string may hold several settings separated by spaces; the log checks below show that
    // both the sensibility and the end mark were taken from it.
    mEngine->SetParameter("sensibility:3 end_of_pcm skip_frame");
    mEngine->SetParameter("end_of_pcm");
    EXPECT_TRUE(logs.Has("set sensibility 3"));
    EXPECT_TRUE(logs.Has("already set end of pcm"));
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 640), ERR_FAILED);
    EXPECT_TRUE(logs.Has("already set end of pcm, do not accept more data"));
    mEngine->Cancel();
    // A new start lifts the end mark: the same 640 bytes refused above are now accepted.
    StartRecognition();
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 640), 0);
}

TEST_F(WakeupEngineRoadTest, BufferChecks)
{
    InitEngine({"no_vpr"});
    StartRecognition();
    // Large enough for the biggest size tried, 64320 bytes, which is one 320-byte buffer more than
    // the 64000 that are accepted.
    std::vector<uint8_t> audio(64320, 0);
    WakeupTest::LogCapture logs;
    EXPECT_EQ(mEngine->WritePCM(nullptr, 320), ERR_FAILED);
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 0), ERR_FAILED);
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 330), ERR_FAILED);
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 64320), ERR_FAILED);
    EXPECT_TRUE(logs.Has("pcm buffer is null"));
    EXPECT_TRUE(logs.Has("buf size(330) is invalid"));
    EXPECT_TRUE(logs.Has("buf size(64320) is invalid"));
    // Refused buffers store nothing, so the 64000 bytes written next fill the store exactly.
    EXPECT_EQ(mEngine->StoredPcmBytes(), 0u);
    // A full two-second buffer keeps what it holds and still takes the audio.
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 64000), 0);
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 320), 0);
    EXPECT_TRUE(logs.Has("buffer is full: 64000"));
    EXPECT_EQ(mEngine->StoredPcmBytes(), 64000u);
}

// A first buffer too short for the head fields: no head is read, here or by the spotter.
TEST_F(WakeupEngineRoadTest, ShortFirstBufferHasNoHead)
{
    // Set before InitEngine. With 2-byte frames, 18 bytes are 9 whole frames, so the buffer passes
    // the size check and reaches the head check.
    mParams.mFrameBytes = 2;
    InitEngine({"no_vpr"});
    StartRecognition();
    std::vector<uint8_t> audio(18, 0x11);
    WakeupTest::LogCapture logs;
    // Counted after the start, so an unchanged count shows that this buffer caused no further
    // parameter call to the spotter.
    size_t extInfo = KwsScript::Calls("SetParameter").size();
    EXPECT_EQ(mEngine->WritePCM(audio.data(), 18), 0);
    EXPECT_TRUE(logs.Has("first buffer of 18 bytes holds no dsp head"));
    EXPECT_FALSE(logs.Has("begin frame:"));
    EXPECT_EQ(KwsScript::Calls("SetParameter").size(), extInfo);
}

}  // namespace
