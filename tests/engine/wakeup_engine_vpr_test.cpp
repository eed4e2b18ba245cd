/*
 * Runs the wake-up engine against scripted doubles of the keyword spotter and the voice print, and
 * checks how a speaker verdict shapes the wake-up event the listener gets. Verdicts and spotter
 * answers are set up before the audio goes in, since the engine asks for them once the audio has
 * ended. Recognise ties the steps together and returns the one new event; the tests then read the
 * recorded calls to see what the engine asked for. The scripts keep counting over all recognitions
 * of a test, so later checks compare with a count taken earlier.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kws_script.h"
#include "support/log_capture.h"
#include "vpr_script.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::Notification;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Vpr::Testing::ScopedVprScript;
using AudioEngine::Vpr::Testing::VprScript;
using WakeupTest::DspHead;
using WakeupTest::Event;

const std::string DEFAULT_WORD = "青穗青穗";

std::string WakeupText(int start = 40, int end = 110)
{
    Json::Value root;
    root["result_type"] = "wakeup";
    root["word"] = DEFAULT_WORD;
    root["pinyin"] = "qing sui qing sui";
    root["score"] = 0.8;
    root["word_extra_info"]["word_start_frame"] = start;
    root["word_extra_info"]["word_end_frame"] = end;
    return root.toStyledString();
}

class WakeupEngineVprTest : public WakeupTest::WakeupEngineFixture {
protected:
    // Start, the head and the word's audio, then the end of audio.
    void SpeakWord(const DspHead &head = DspHead(), std::vector<uint8_t> audio = WakeupTest::SyntheticWord())
    {
        StartRecognition();
        WakeupTest::WriteHead(audio, head);
        for (int result : Feed(audio)) {
            EXPECT_EQ(result, 0);
        }
        mEngine->SetParameter("end_of_pcm");
    }

    // Queues one answer per expected end mark, speaks the word and hands back the event that
    // results. It checks with EXPECT because gtest's ASSERT macros need a void function; after a
    // timeout the caller gets a default Event and its own checks run on that.
    Event Recognise(const std::vector<std::vector<Notification>> &answers, const DspHead &head = DspHead(),
        std::vector<uint8_t> audio = WakeupTest::SyntheticWord())
    {
        for (const auto &answer : answers) {
            KwsScript::QueueEndMarkAnswer(answer);
        }
        // The listener keeps the events of earlier recognitions: with two already there, this call
        // waits for a third and returns index 2.
        size_t before = mListener->Of(EVENT_WAKEUP_RESULT).size();
        SpeakWord(head, std::move(audio));
        EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, before + 1));
        auto results = mListener->Of(EVENT_WAKEUP_RESULT);
        return results.size() > before ? results[before] : Event();
    }

    // The voice-print texts sent with the key, parsed, in order.
    static std::vector<Json::Value> VprTexts(const std::string &operation, const std::string &key)
    {
        std::vector<Json::Value> out;
        for (const auto &call : VprScript::Calls(operation)) {
            if (call.json.isMember(key)) {
                out.push_back(call.json[key]);
            }
        }
        return out;
    }

    ScopedKwsScript mKwsScript;
    ScopedVprScript mVprScript;
};

TEST_F(WakeupEngineVprTest, VerifiedSpeakerWakesWithItsGrade)
{
    struct Case {
        float score;
        int grade;
    };
    InitEngine();
    // One engine serves the three scores, with the low one between two higher ones, so a grade
    // kept from the recognition before would show.
    for (const Case &c : std::vector<Case> {{0.6f, 4}, {0.05f, 1}, {0.7f, 5}}) {
        SCOPED_TRACE(c.score);
        VprScript::SetVerdict(true, c.score, true);
        Event result = Recognise({{{9, 0, 0, WakeupText()}}});
        EXPECT_EQ(result.arg1, 1);
        EXPECT_EQ(result.arg2, ERR_OK);
        EXPECT_EQ(WakeupTest::ParseJson(result.text)["VprInfo"]["VprConfidence"].asInt(), c.grade);
    }
    // Init, Prepare, then per recognition: start model, verification, answer model, finish.
    EXPECT_EQ(VprScript::Calls("Init").size(), 1u);
    EXPECT_EQ(VprScript::Calls("Init")[0].init.mWakeupWord, DEFAULT_WORD);
    EXPECT_EQ(VprScript::Calls("Prepare").size(), 1u);
    EXPECT_EQ(VprScript::Calls("Verify").size(), 3u);
    auto models = VprTexts("SetParameter", "proc_nnet_model");
    ASSERT_EQ(models.size(), 6u);
    EXPECT_EQ(models[0].asInt(), 0);
    EXPECT_EQ(models[1].asInt(), 1);
    EXPECT_EQ(VprTexts("SetParameter", "set_wakeup_finish_result").size(), 3u);
    EXPECT_TRUE(VprScript::Calls("Learn").empty());
}

// A rejected speaker is learnt from as low confidence, unless the word came through the echo
// path or a re-enrolment runs.
TEST_F(WakeupEngineVprTest, RejectedSpeakerAndItsLearnRules)
{
    struct Case {
        const char *name;
        std::string text;
        uint16_t source;
        bool learnt;
        const char *log;
    };
    // Re-enrolment comes last because its text goes to the engine all cases share, and nothing in
    // the loop takes it back.
    const std::vector<Case> cases = {
        {"plain", "", 0, true, "vpr verify failed"},
        {"echo path", "", 1, false, "skip local train, dsp type 1"},
        {"re-enrolment", R"({"ReenrollState": 1})", 0, false, "skip local train, re-enroll is processing"},
    };
    InitEngine();
    VprScript::SetVerdict(false, 0.2f, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) {
            mEngine->SetParameter(c.text);
        }
        size_t learns = VprScript::Calls("Learn").size();
        WakeupTest::LogCapture logs;
        DspHead head;
        head.source = c.source;
        Event result = Recognise({{{9, 0, 0, WakeupText()}}}, head);
        EXPECT_EQ(result.arg1, 0);
        EXPECT_EQ(result.arg2, ERR_VPR_REJECTED);
        EXPECT_EQ(WakeupTest::ParseJson(result.text)["VprInfo"]["VprConfidence"].asInt(), 0);
        EXPECT_TRUE(logs.Has(c.log));
        // Read without a wait, so learning has to be requested before the wake-up result reaches
        // the listener. The plain case adds one call, the other two add none.
        auto calls = VprScript::Calls("Learn");
        ASSERT_EQ(calls.size(), learns + (c.learnt ? 1 : 0));
        if (c.learnt) {
            EXPECT_FALSE(calls.back().json["set_is_high_pcm_confidence"].asBool());
        }
    }
    EXPECT_EQ(VprTexts("SetParameter", "set_reenroll_state_flag").size(), 1u);
}

TEST_F(WakeupEngineVprTest, SnrCheckRefusesAWordLostInNoise)
{
    InitEngine({"snr_check"});
    Event loud = Recognise({{{9, 0, 0, WakeupText()}}});
    EXPECT_EQ(loud.arg1, 1);
    // As long as the normal word, but at one level throughout: the samples repeat 0, 600, 1200,
    // 1800, 300, 900, 1500, so no part stands out from the rest.
    std::vector<uint8_t> flat(WakeupTest::SyntheticWord().size(), 0);
    for (size_t i = 0; i + 1 < flat.size(); i += 2) {
        WakeupTest::PutSample(flat, i / 2, static_cast<int16_t>((i % 7) * 300));
    }
    WakeupTest::LogCapture logs;
    Event quiet = Recognise({{{9, 0, 0, WakeupText()}}}, DspHead(), flat);
    EXPECT_EQ(quiet.arg1, 0);
    // Unlike a voice-print rejection, this refusal carries no error code; arg1 alone says that
    // nothing woke.
    EXPECT_EQ(quiet.arg2, ERR_OK);
    EXPECT_TRUE(logs.Has("kws2 recognize fail, channel:0, score:0.800000"));
}

// End-to-end decoding: the spotter's border pass finds the word, the voice print verifies that
// border once, and the spotter's second pass reads the window from just before the word.
TEST_F(WakeupEngineVprTest, BorderPassSetsTheVerifiedSegment)
{
    struct Case {
        std::string algType;
        int samples;
    };
    InitEngine({"wakeup_features=4"});
    // The text puts the word at frames 30 to 100. The start moves to 34, the end to 114 for
    // Xvector and to 104 for Gmm. With both ends counted that is 81 frames of 160 samples, 12960,
    // or 71 frames, 11360.
    for (const Case &c : std::vector<Case> {{"Xvector", (114 - 34 + 1) * 160}, {"Gmm", (104 - 34 + 1) * 160}}) {
        SCOPED_TRACE(c.algType);
        VprScript::SetParameterAnswer("alg_type", c.algType);
        size_t verifies = VprScript::Calls("Verify").size();
        // Both cases expect the same window, so the search has to begin here or the first case's
        // write would satisfy the second.
        size_t mark = KwsScript::Calls("WriteAudio").size();
        DspHead noBorder;
        noBorder.start = 0;
        noBorder.end = 0;
        // The first end mark is answered with message 13, the border, and the second with message
        // 9, the final result.
        Event result = Recognise({{{13, 0, 0, WakeupText(30, 100)}}, {{9, 0, 0, WakeupText(30, 100)}}}, noBorder);
        EXPECT_EQ(result.arg1, 1);
        auto verifyCalls = VprScript::Calls("Verify");
        ASSERT_EQ(verifyCalls.size(), verifies + 1);
        EXPECT_EQ(verifyCalls.back().buffers[0].sampleCount, c.samples);
        Json::Value report = WakeupTest::ParseJson(result.text);
        EXPECT_EQ(report["VprInfo"]["BeginFrame"].asInt(), 34);
        // The second pass: from 7 frames before the word to the end of what was stored.
        auto writes = KwsScript::Calls("WriteAudio");
        bool windowWritten = false;
        for (size_t i = mark; i < writes.size(); ++i) {
            // Offset and count are bytes, 320 to a frame. The window starts at frame 27, which is
            // 34 less 7, at byte 8640, and its 42560 bytes run to the end of the 51200 stored.
            windowWritten = windowWritten || (writes[i].offset == 27 * 320 && writes[i].count == 51200 - 27 * 320);
        }
        EXPECT_TRUE(windowWritten);
    }
}

// Frames of any size in a border text: past the border range they are read as its last frame.
TEST_F(WakeupEngineVprTest, BorderTextFramesAreHeldToTheBorderRange)
{
    InitEngine({"wakeup_features=4"});
    DspHead noBorder;
    noBorder.start = 0;
    noBorder.end = 0;
    std::vector<int> samples;
    // 2147483647 is the largest int, so the end has to be limited before frames are added to it,
    // or the sum would overflow.
    for (int end : {195, 1000, 2147483647}) {
        SCOPED_TRACE(end);
        Event result = Recognise({{{13, 0, 0, WakeupText(30, end)}}, {{9, 0, 0, WakeupText(30, 100)}}}, noBorder);
        EXPECT_EQ(result.arg1, 1);
        auto verifyCalls = VprScript::Calls("Verify");
        ASSERT_FALSE(verifyCalls.empty());
        samples.push_back(verifyCalls.back().buffers[0].sampleCount);
    }
    // The counts are compared with each other, not with a fixed number; they agree only if 195 is
    // already at or past the last border frame.
    EXPECT_EQ(samples, std::vector<int>(3, samples[0]));
}

TEST_F(WakeupEngineVprTest, VoicePrintInitFailure)
{
    VprScript::SetInitResult(7);
    ASSERT_EQ(mEngine->SetListener(mListener), 0);
    // Init returns 0 even so: the voice print's failure arrives later, through the init event and
    // the failed state.
    ASSERT_EQ(mEngine->Init(&mParams), 0);
    ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT));
    Event result = mListener->Of(EVENT_INIT_RESULT)[0];
    EXPECT_EQ(result.arg1, 0);
    EXPECT_EQ(result.arg2, ERR_VPR_INIT_FAILED);
    EXPECT_EQ(mEngine->CurrentState(), STATE_FAILED);
}

// An answer for a verification that a cancel ended is dropped; the next recognition decides on
// its own answer.
TEST_F(WakeupEngineVprTest, StaleAnswerIsDropped)
{
    InitEngine();
    VprScript::SetWithholdAnswers(true);
    VprScript::SetVerdict(false, 0.0f, false);
    KwsScript::QueueEndMarkAnswer({{9, 0, 0, WakeupText()}});
    // Recognise would wait for an event that the withheld answer keeps back, so the word is spoken
    // without waiting for one.
    SpeakWord();
    ASSERT_TRUE(KwsScript::WaitForCallbacks());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A cancel before the verification is under way would leave no answer to go stale. The
    // deadline keeps a lost verification from hanging the run.
    while (VprScript::PendingAnswers() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mEngine->Cancel();
    StartRecognition();
    WakeupTest::LogCapture logs;
    VprScript::SetVerdict(true, 1.0f, true);
    VprScript::SetWithholdAnswers(false);
    VprScript::ReleaseWithheld();
    // This line proves that the old answer was handled; without it the empty event list below
    // would prove nothing.
    EXPECT_TRUE(WakeupTest::WaitForLog(logs, "vpr answer of an ended recognition, dropped"));
    EXPECT_TRUE(mListener->Of(EVENT_WAKEUP_RESULT).empty());
    KwsScript::QueueEndMarkAnswer({{9, 0, 0, WakeupText()}});
    std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
    WakeupTest::WriteHead(audio, DspHead());
    Feed(audio);
    mEngine->SetParameter("end_of_pcm");
    ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT));
    EXPECT_EQ(mListener->Of(EVENT_WAKEUP_RESULT)[0].arg1, 1);
    EXPECT_EQ(mListener->Of(EVENT_WAKEUP_RESULT).size(), 1u);
}

TEST_F(WakeupEngineVprTest, ReleaseCancelsTheVoicePrint)
{
    InitEngine();
    mEngine->Release();
    EXPECT_EQ(VprScript::Calls("Cancel").size(), 1u);
    EXPECT_EQ(VprScript::LiveEngines(), 0);
}

}  // namespace
