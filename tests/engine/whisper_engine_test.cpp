/*
 * Drives the whisper wake-up engine against a scripted keyword engine and checks what it passes
 * down, what it reports and how its state moves from initialisation to release. Work is done on a
 * worker thread and Start returns before the recognition runs, so the tests wait for a state bit,
 * an event or a log line before they look. A recognition goes from StartWhisper through WritePCM
 * to the end_of_pcm text, at which the queued answer comes back as the result. Initialisation has
 * to succeed first, and a released engine refuses any further start.
 */
#include "whisper_engine.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "kws_script.h"
#include "support/log_capture.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::RecordedCall;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using WakeupTest::Event;

const std::string DEFAULT_WORD = "青穗青穗";

class TestWhisperEngine : public WhisperEngine {
public:
    uint32_t CurrentState() const { return State(); }
    uint32_t StoredPcmBytes() const { return mWritePcmLen; }
    // Takes the engine lock and drops it at once, so a test that has just seen a new state or
    // event waits until a thread still holding the lock is done.
    void Sync() { AudioEngine::Speech::Utils::AutoLock lock(&mEngineLock); }
};

std::string Result(const std::string &type, const std::string &word = DEFAULT_WORD)
{
    Json::Value root;
    root["result_type"] = type;
    root["word"] = word;
    root["score"] = 0.7;
    root["channel"] = 1;
    return root.toStyledString();
}

class WhisperEngineTest : public WakeupTest::WakeupEngineFixture {
protected:
    void TearDown() override
    {
        mWhisper->Release();
        WakeupTest::WakeupEngineFixture::TearDown();
    }

    // Listener, texts, Init and its init results: one per keyword engine made, unless the first
    // engine, replaced on the worker, went before it answered (then its notice is lost for good).
    void InitWhisper(const std::vector<std::string> &texts = {})
    {
        ASSERT_EQ(mWhisper->SetListener(mListener), 0);
        for (const auto &text : texts) {
            mWhisper->SetParameter(text);
        }
        ASSERT_EQ(mWhisper->Init(&mParams), 0);
        // One init result is required. The second gets 300 ms and may stay away, so its wait is
        // not checked; waiting at all keeps it from landing in the middle of a test that counts
        // events.
        ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, 1));
        (void)mListener->WaitFor(EVENT_INIT_RESULT, 2, std::chrono::milliseconds(300));
        mWhisper->Sync();
    }

    // States are bits, so the argument may name several and any one of them ends the wait. The
    // closing Sync lets the thread that set the state finish its locked work.
    void WaitForWhisperState(uint32_t bits)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((mWhisper->CurrentState() & bits) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(mWhisper->CurrentState() & bits, 0u) << "state " << mWhisper->CurrentState();
        mWhisper->Sync();
    }

    void StartWhisper()
    {
        ASSERT_EQ(mWhisper->Start(), 0);
        WaitForWhisperState(STATE_RECOGNIZING);
    }

    // A recognition with a scripted final result; returns the wake-up result.
    Event Recognise(const std::string &result)
    {
        KwsScript::QueueEndMarkAnswer({{9, 0, 0, result}});
        size_t before = mListener->Of(EVENT_WAKEUP_RESULT).size();
        StartWhisper();
        std::vector<uint8_t> audio(3200, 1);
        EXPECT_EQ(mWhisper->WritePCM(audio.data(), 3200), 0);
        mWhisper->SetParameter("end_of_pcm");
        EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, before + 1));
        auto results = mListener->Of(EVENT_WAKEUP_RESULT);
        return results.size() > before ? results[before] : Event();
    }

    // Declared before the engine, so it is built first and destroyed last, and the engine has its
    // script for as long as it lives.
    ScopedKwsScript mScript;
    std::unique_ptr<TestWhisperEngine> mWhisper = std::make_unique<TestWhisperEngine>();
};

TEST_F(WhisperEngineTest, InitCreatesTheKeywordEngineTwice)
{
    InitWhisper();
    auto inits = KwsScript::Calls("Init");
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_GE(mListener->Of(EVENT_INIT_RESULT).size(), 1u);
    for (const auto &init : inits) {
        EXPECT_EQ(init.json["scenario_type"].asInt(), 419);
        EXPECT_EQ(init.json["DecoderType"].asInt(), 8);
        EXPECT_EQ(init.json["res_path"].asString(), mRes.Path() + "/");
        EXPECT_EQ(init.json["data_path"].asString(), mWork.Path() + "/");
    }
    for (const auto &event : mListener->Of(EVENT_INIT_RESULT)) {
        EXPECT_EQ(event.arg1, 1);
        EXPECT_EQ(event.arg2, ERR_OK);
    }
    EXPECT_EQ(mWhisper->CurrentState(), STATE_INITIALIZED);
    EXPECT_EQ(mWhisper->GetModelVersion(&mParams), "");
    EXPECT_EQ(mWhisper->SetWakeupWord("x"), 1);
    EXPECT_EQ(mWhisper->GetParameter(R"({"other": 1})"), "null\n");
    EXPECT_EQ(mWhisper->GetParameter("not json"), "");
    EXPECT_TRUE(mWhisper->CheckResValid());
}

TEST_F(WhisperEngineTest, InitFailures)
{
    {
        // There are two ways to fail. Here Init is accepted and the failure comes with the init
        // event; further down the script refuses at once, Init itself returns the error, and a
        // second Init on the failed engine is refused too.
        KwsScript::SetInitComplete(3);
        InitWhisper();
        for (const auto &event : mListener->Of(EVENT_INIT_RESULT)) {
            EXPECT_EQ(event.arg1, 0);
            EXPECT_EQ(event.arg2, ERR_KWS2_INIT_FAILED);
        }
        EXPECT_EQ(mWhisper->CurrentState(), STATE_FAILED);
        EXPECT_EQ(mWhisper->Start(), ERR_INVALID_STATE);
    }
    KwsScript::Begin();
    KwsScript::SetInitResult(-1);
    TestWhisperEngine refused;
    ASSERT_EQ(refused.SetListener(mListener), 0);
    EXPECT_EQ(refused.Init(&mParams), ERR_INIT_FAILED);
    EXPECT_EQ(refused.CurrentState(), STATE_FAILED);
    EXPECT_EQ(refused.Init(&mParams), ERR_INIT_FAILED);
}

TEST_F(WhisperEngineTest, StartText)
{
    InitWhisper();
    StartWhisper();
    auto starts = KwsScript::Calls("StartRecognize");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].json["scenario_type"].asInt(), 419);
    EXPECT_EQ(starts[0].json["language_type"].asInt(), 0);
    std::vector<std::string> parameters;
    for (const auto &call : KwsScript::Calls("SetParameter")) {
        parameters.push_back(WakeupTest::ParseJson(call.text).toStyledString());
    }
    // The last two texts are read by position. The size is checked first because taking 2 from a
    // smaller unsigned size would wrap around.
    ASSERT_GE(parameters.size(), 2u);
    EXPECT_EQ(WakeupTest::ParseJson(parameters[parameters.size() - 2])["enable_dbnorm"].asInt(), 0);
    EXPECT_TRUE(WakeupTest::ParseJson(parameters.back())["skip_frame"].asBool());
}

TEST_F(WhisperEngineTest, DecisionTable)
{
    struct Case {
        const char *name;
        std::string phrase;
        std::vector<std::string> texts;
        std::string result;
        int arg1;
        int arg2;
    };
    // Phrase, texts and spotted word decide together. With the default phrase, another word is a
    // miss without an error. With an own phrase and scene 2 the same word wakes, unless no_hotword
    // was sent, which makes it ERR_CMD_WORD_REFUSED. A result that can't be used, such as a word
    // given as the number 3, also ends as a miss.
    const std::vector<Case> cases = {
        {"default word", DEFAULT_WORD, {}, Result("wakeup"), 1, ERR_OK},
        {"another word for the default phrase", DEFAULT_WORD, {}, Result("wakeup", "别的"), 0, ERR_OK},
        {"own phrase, command word, hot words refused", "你好", {R"({"WakeupScene": 2})", "no_hotword"},
            Result("wakeup", "别的"), 0, ERR_CMD_WORD_REFUSED},
        {"own phrase, command word", "你好", {R"({"WakeupScene": 2})"}, Result("wakeup", "别的"), 1, ERR_OK},
        {"failure", DEFAULT_WORD, {}, Result("failure"), 0, ERR_OK},
        {"not json", DEFAULT_WORD, {}, "{", 0, ERR_OK},
        {"wrongly typed fields", DEFAULT_WORD, {}, R"({"result_type": "wakeup", "word": 3, "score": "x"})", 0,
            ERR_OK},
    };
    // The report is the same for each case, even where phrase or word differ. Whole strings can be
    // compared because jsoncpp writes object members sorted by name, whatever order they were set
    // in.
    const std::string fixedReport = [] {
        Json::Value report;
        report["CmdWords"] = "";
        report["VprInfo"] = "N/A";
        report["VexEventLearnInfo"] = "N/A";
        report["VexEventVprInfo"] = "N/A";
        report["KeyWords"] = DEFAULT_WORD;
        report["VexEventWakeupInfo"]["Result"] = 0;
        report["VexEventWakeupInfo"]["KeyWords"] = DEFAULT_WORD;
        report["VexEventWakeupInfo"]["Scene"] = 18;
        return report.toStyledString();
    }();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KwsScript::Begin();
        // InitWhisper waits for a first init result, which the listener of the case before would
        // already hold, so each case gets its own.
        mListener = std::make_shared<WakeupTest::RecordingListener>();
        mWhisper = std::make_unique<TestWhisperEngine>();
        mParams.mPhrase = c.phrase;
        InitWhisper(c.texts);
        Event result = Recognise(c.result);
        EXPECT_EQ(result.arg1, c.arg1);
        EXPECT_EQ(result.arg2, c.arg2);
        EXPECT_EQ(result.text, fixedReport);
        EXPECT_EQ(mWhisper->CurrentState(), STATE_RESULT_DONE);
        // Released before the next round restarts the script, so that this engine adds no calls to
        // the next case. TearDown releases the last one again, which is just logged.
        mWhisper->Release();
    }
}

TEST_F(WhisperEngineTest, AudioAndEndOfAudioRules)
{
    InitWhisper();
    WakeupTest::LogCapture logs;
    // Before a start the text is logged with the state, here 4 for initialised, and ends nothing.
    mWhisper->SetParameter("end_of_pcm");
    EXPECT_TRUE(logs.Has("end of pcm, engine state(4)"));
    StartWhisper();
    // 64320 is 201 blocks of 320, so it is refused for its size alone; 330 would fit but is not a
    // whole number of blocks. 64000, exactly 200 blocks, is the largest buffer taken here.
    std::vector<uint8_t> audio(64320, 2);
    EXPECT_EQ(mWhisper->WritePCM(nullptr, 320), ERR_FAILED);
    EXPECT_EQ(mWhisper->WritePCM(audio.data(), 330), ERR_FAILED);
    EXPECT_EQ(mWhisper->WritePCM(audio.data(), 64320), ERR_FAILED);
    EXPECT_TRUE(logs.Has("buf size(330) is invalid"));
    EXPECT_EQ(mWhisper->WritePCM(audio.data(), 64000), 0);
    EXPECT_EQ(mWhisper->WritePCM(audio.data(), 320), 0);
    EXPECT_TRUE(logs.Has("buffer is full: 64000"));
    EXPECT_EQ(mWhisper->StoredPcmBytes(), 64000u);
    // Every buffer reaches the keyword engine whole, even past the full copy.
    auto writes = KwsScript::Calls("WriteAudio");
    // Two writes from five calls: the three refused buffers did not reach the keyword engine.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].count, 320);
    EXPECT_EQ(writes[1].bytes, std::vector<uint8_t>(320, 2));
    // With an empty answer the end mark brings no result, so the recognition is still open for the
    // checks on a repeated end.
    KwsScript::QueueEndMarkAnswer({});
    // end_of_pcm counts even as a value inside a JSON text. The scene beside it is not applied,
    // and the plain end_of_pcm that follows is already the second one.
    mWhisper->SetParameter(R"({"WakeupScene": 3, "x": "end_of_pcm"})");
    mWhisper->SetParameter("end_of_pcm");
    EXPECT_TRUE(logs.Has("already set end of pcm"));
    EXPECT_FALSE(logs.Has("setScene exit 3"));
    EXPECT_EQ(mWhisper->WritePCM(audio.data(), 320), ERR_FAILED);
    EXPECT_TRUE(logs.Has("already set end of pcm, do not accept more data"));
    size_t endMarks = 0;
    for (const auto &call : KwsScript::Calls("WriteAudio")) {
        // A write of 0 bytes is the end mark, and the repeated end_of_pcm must not send another.
        endMarks += call.count == 0 ? 1 : 0;
    }
    EXPECT_EQ(endMarks, 1u);
    mWhisper->Cancel();
    mWhisper->SetParameter(R"({"WakeupScene": 3})");
    EXPECT_TRUE(logs.Has("setScene exit 3"));
    StartWhisper();
    EXPECT_EQ(mWhisper->WritePCM(audio.data(), 320), 0);
    // With scene 3 set, audio is accepted but not copied, so the stored length is 0 after a write
    // of 320 bytes.
    EXPECT_EQ(mWhisper->StoredPcmBytes(), 0u);
    WakeupTest::LogCapture more;
    ASSERT_EQ(mWhisper->Start(), 0);
    EXPECT_TRUE(more.Has("has been started, engine state(20)"));
    mWhisper->SetParameter(R"({"WakeupScene": "three"})");
    EXPECT_TRUE(more.Has("parameter WakeupScene has a wrong type, skipped"));
}

TEST_F(WhisperEngineTest, ResultWhileCancelledIsIgnored)
{
    InitWhisper();
    StartWhisper();
    mWhisper->Cancel();
    WakeupTest::LogCapture logs;
    KwsScript::Emit({9, 0, 0, Result("wakeup")});
    KwsScript::Emit({13, 0, 0, ""});
    KwsScript::Emit({3, 0, 0, ""});
    // Message 3 was sent last, so its line also shows that the two before it are done; this relies
    // on messages being handled in the order they were sent.
    EXPECT_TRUE(WakeupTest::WaitForLog(logs, "in state:256, no need to send msg:3"));
    EXPECT_TRUE(logs.Has("canceled, ignore kws2 result"));
    EXPECT_TRUE(logs.Has("undefined msg:13"));
    EXPECT_TRUE(mListener->Of(EVENT_WAKEUP_RESULT).empty());
}

// A late init notice still reaches the host but leaves a running recognition alone.
TEST_F(WhisperEngineTest, StaleInitCompleteLeavesTheState)
{
    InitWhisper();
    StartWhisper();
    size_t before = mListener->Of(EVENT_INIT_RESULT).size();
    // Message 1 is the init notice and the 5 a failing code, which would mark an engine that is
    // still initialising as failed.
    KwsScript::Emit({1, 0, 5, ""});
    ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, before + 1));
    mWhisper->Sync();
    EXPECT_EQ(mListener->Of(EVENT_INIT_RESULT).back().arg2, ERR_KWS2_INIT_FAILED);
    EXPECT_EQ(mWhisper->CurrentState(), STATE_RECOGNIZING);
}

// Start, then Cancel, while the worker is held inside the listener: the start posted before the
// cancel starts nothing, and the next Start posts as usual.
TEST_F(WhisperEngineTest, LateStartAfterCancelStartsNothing)
{
    InitWhisper();
    WakeupTest::WorkerHold hold(*mListener);
    ASSERT_TRUE(hold.Hold());
    WakeupTest::LogCapture logs;
    EXPECT_EQ(mWhisper->Start(), 0);
    mWhisper->Cancel();
    hold.Let();
    // This line prints the state in hexadecimal: 100 is the 256 that the line for message 3 shows
    // in decimal after a cancel.
    EXPECT_TRUE(WakeupTest::WaitForLog(logs, "start cancelled before it was handled, engine state(100)"));
    EXPECT_EQ(mWhisper->CurrentState(), STATE_CANCELLED);
    EXPECT_TRUE(KwsScript::Calls("StartRecognize").empty());
    StartWhisper();
    EXPECT_EQ(KwsScript::Calls("StartRecognize").size(), 1u);
}

TEST_F(WhisperEngineTest, ReleasedEngineIgnoresCancelAndStart)
{
    InitWhisper();
    mWhisper->Release();
    // Release is final: a cancel leaves the state as it is, a start is refused and a second
    // release does nothing but log.
    mWhisper->Cancel();
    EXPECT_EQ(mWhisper->CurrentState(), STATE_RELEASED);
    EXPECT_EQ(mWhisper->Start(), ERR_INVALID_STATE);
    WakeupTest::LogCapture logs;
    mWhisper->Release();
    EXPECT_TRUE(logs.Has("engine state(512) not need to release"));
    EXPECT_EQ(KwsScript::Calls("DestroyEngine").size(), 0u);
    size_t parameters = KwsScript::Calls("SetParameter").size();
    mWhisper->SetKws1WakeupType(3);
    EXPECT_EQ(KwsScript::Calls("SetParameter").size(), parameters);
    EXPECT_TRUE(logs.Has("engine released, wakeup type 3 not passed on"));
}

}  // namespace
