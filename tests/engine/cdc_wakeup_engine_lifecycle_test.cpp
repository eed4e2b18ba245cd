#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cdc_wakeup_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::RecordedCall;
using WakeupTest::Event;
using WakeupTest::LogCapture;

const std::string DETECTION = R"({"result_type": "wakeup", "Word": "你好小青", "pinyin": "ni hao", "score": 0.5,)"
                              R"( "energy": 61.2, "channel": 2, "ResultInfo": {"Word": "x"}})";

class CdcLifecycleTest : public WakeupTest::CdcEngineFixture {
protected:
    void SetUp() override
    {
        CdcEngineFixture::SetUp();
        // The in-car lexicon is built from the command words of this file and the user's word.
        mParams.mDictPath = mWork.Path();
        mWork.Write("multicmd_conf.json", R"({"cmd_word_list": ["打开空调"]})");
        // Outside scene 6 the lexicon goes below the work path, which must exist.
        mWork.Write("tmp/.keep", "");
    }

    static size_t Count(const std::string &operation) { return KwsScript::Calls(operation).size(); }

    // The host marks the end of the audio; the keyword library answers with this final result.
    void EndAudio(const std::string &result)
    {
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, result}});
        mEngine->SetParameter("end_of_pcm");
    }

    static size_t EndMarks()
    {
        size_t marks = 0;
        for (const auto &call : KwsScript::Calls("WriteAudio")) {
            marks += call.count == 0 ? 1 : 0;
        }
        return marks;
    }

public:
    // Steps of the tables, named by member pointer.
    // Init held before the keyword library reports it complete.
    void BeginInit()
    {
        KwsScript::SetInitComplete(std::nullopt);
        ASSERT_EQ(mEngine->SetListener(mListener), 0);
        mEngine->SetParameter("no_vpr");
        ASSERT_EQ(mEngine->Init(&mParams), 0);
    }

    void CompleteInit()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!KwsScript::Emit({KWS2_NOTIFY_INIT_COMPLETE, 0, 0, ""})) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT));
        ASSERT_EQ(mListener->Of(EVENT_INIT_RESULT)[0].arg1, 1);
        WaitForState(STATE_INITIALIZED);
    }

    void FailInit()
    {
        KwsScript::SetInitComplete(1);
        ASSERT_EQ(mEngine->SetListener(mListener), 0);
        mEngine->SetParameter("no_vpr");
        ASSERT_EQ(mEngine->Init(&mParams), 0);
        ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT));
        mEngine->Sync();
    }

    void InitEngineDefault() { InitEngine(); }

    void InitAndStart()
    {
        InitEngine();
        StartRecognition();
    }

    // The final result of scene 0 ends the recognition.
    void InitStartAndEnd()
    {
        InitAndStart();
        EndAudio(R"({"result_type": "failure"})");
        ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT));
        mEngine->Sync();
    }

    void InitAsResultDone()
    {
        InitEngine();
        mEngine->ForceState(STATE_RESULT_DONE);
    }

    void InitStartAndCancel()
    {
        InitAndStart();
        mEngine->Cancel();
    }

    void InitAndRelease()
    {
        InitEngine();
        mEngine->Release();
    }

    void PauseForSilence()
    {
        InitEngine({"vad_enable", R"({"WakeupScene": 4})"});
        StartRecognition();
        mEngine->SetParameter("vad_silence");
        Flush();
    }

    void BeginWithStart()
    {
        ASSERT_EQ(mEngine->Start(), 0);
        WaitForState(STATE_RECOGNIZING);
    }

    void BeginWithCancelAndStart()
    {
        mEngine->Cancel();
        BeginWithStart();
    }

    void BeginWithSpeech()
    {
        mEngine->SetParameter("vad_speech");
        Flush();
        ASSERT_NE(mEngine->CurrentState() & STATE_RECOGNIZING, 0u);
    }
};

// Where the setting reached the keyword library, among all recorded calls; nullopt when never.
std::optional<size_t> SettingAt(const std::vector<RecordedCall> &calls, size_t from, bool shortWords)
{
    for (size_t i = from; i < calls.size(); ++i) {
        const bool match = shortWords ?
            calls[i].operation == "SetParameter" && calls[i].json.isMember("ShortWordsParams") &&
                calls[i].json["ShortWordsParams"] == true :
            calls[i].operation == "UpdateLexiconSync";
        if (match) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> LastStart(const std::vector<RecordedCall> &calls)
{
    for (size_t i = calls.size(); i > 0; --i) {
        if (calls[i - 1].operation == "StartRecognize") {
            return i - 1;
        }
    }
    return std::nullopt;
}

// Each setter in each state: only a running recognition is cancelled and restarted; elsewhere
// the setting is kept for the next recognition and the state stays; a released engine refuses.
// Init and Release afterwards behave as they do for an engine nobody set anything on.
TEST_F(CdcLifecycleTest, SettersFollowTheLifecycle)
{
    using Step = void (CdcLifecycleTest::*)();
    struct Row {
        const char *state;
        Step setUp;
        std::optional<uint32_t> stateBefore;  // nullopt: the row forces it below
        bool runs;
        Step begin;  // how the host begins the next recognition; nullptr: it cannot
    };
    const std::vector<Row> rows = {
        {"created", nullptr, STATE_CREATED, false, nullptr},
        {"initialising", &CdcLifecycleTest::BeginInit, STATE_INITIALIZING, false, nullptr},
        {"initialised", &CdcLifecycleTest::InitEngineDefault, STATE_INITIALIZED, false,
            &CdcLifecycleTest::BeginWithStart},
        {"recognising", &CdcLifecycleTest::InitAndStart, STATE_RECOGNIZING, true, nullptr},
        {"keyword done", &CdcLifecycleTest::InitStartAndEnd, STATE_KWS2_DONE, false,
            &CdcLifecycleTest::BeginWithCancelAndStart},
        {"keyword done, speech paused", &CdcLifecycleTest::PauseForSilence, STATE_KWS2_DONE, false,
            &CdcLifecycleTest::BeginWithSpeech},
        {"result done", &CdcLifecycleTest::InitAsResultDone, STATE_RESULT_DONE, false,
            &CdcLifecycleTest::BeginWithStart},
        {"cancelled", &CdcLifecycleTest::InitStartAndCancel, STATE_CANCELLED, false,
            &CdcLifecycleTest::BeginWithStart},
        {"failed", &CdcLifecycleTest::FailInit, STATE_FAILED, false, nullptr},
        {"released", &CdcLifecycleTest::InitAndRelease, STATE_RELEASED, false, nullptr},
    };
    for (const bool shortWords : {true, false}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(shortWords ? "short words, " : "wake-up word, ") + row.state);
            Renew();
            if (row.setUp != nullptr) {
                (this->*row.setUp)();
            }
            ASSERT_EQ(mEngine->CurrentState(), row.stateBefore.value());
            const bool released = row.stateBefore == STATE_RELEASED;
            LogCapture logs;
            const size_t callsBefore = KwsScript::Calls().size();
            const size_t cancels = Count("CancelRecognize");
            const size_t starts = Count("StartRecognize");
            if (shortWords) {
                mEngine->SetParameter(R"({"ShortWakeupWord": "[\"小青\"]"})");
            } else {
                EXPECT_EQ(mEngine->SetWakeupWord(R"({"wakeup_word": "你好小青"})"),
                    released ? ERR_INVALID_STATE : 1);
            }
            if (row.runs) {
                WaitForState(STATE_RECOGNIZING);
            }
            mEngine->Sync();
            EXPECT_EQ(mEngine->CurrentState(), row.runs ? static_cast<uint32_t>(STATE_RECOGNIZING) : *row.stateBefore);
            EXPECT_EQ(Count("CancelRecognize") - cancels, row.runs ? 1u : 0u);
            EXPECT_EQ(Count("StartRecognize") - starts, row.runs ? 1u : 0u);
            EXPECT_EQ(logs.Count(shortWords ? "engine released, short words params refused" :
                                              "engine released, wakeup word refused"),
                released ? 1u : 0u);

            // Init completes as in a fresh engine; the setting waits for the next recognition.
            if (row.stateBefore == STATE_CREATED) {
                InitEngine();
            } else if (row.stateBefore == STATE_INITIALIZING) {
                CompleteInit();
            }
            Step begin = row.begin;
            if (row.stateBefore == STATE_CREATED || row.stateBefore == STATE_INITIALIZING) {
                begin = &CdcLifecycleTest::BeginWithStart;
            }
            if (!row.runs) {
                EXPECT_FALSE(SettingAt(KwsScript::Calls(), callsBefore, shortWords).has_value());
            }
            if (begin != nullptr) {
                (this->*begin)();
            }
            auto calls = KwsScript::Calls();
            auto setting = SettingAt(calls, callsBefore, shortWords);
            if (row.runs || begin != nullptr) {
                ASSERT_TRUE(setting.has_value());
                ASSERT_TRUE(LastStart(calls).has_value());
                EXPECT_LT(*setting, *LastStart(calls)) << "the recognition began before the setting";
            } else {
                EXPECT_FALSE(setting.has_value());
            }

            // Release runs once, as for any engine; a second one finds nothing to do.
            const size_t destroys = Count("DestroyEngine");
            mEngine->Release();
            EXPECT_EQ(mEngine->CurrentState(), static_cast<uint32_t>(STATE_RELEASED));
            EXPECT_EQ(Count("DestroyEngine") - destroys, released ? 0u : 1u);
            logs.Reset();
            mEngine->Release();
            EXPECT_TRUE(logs.Has("not need to release"));
            EXPECT_EQ(Count("DestroyEngine") - destroys, released ? 0u : 1u);
        }
    }
}

// Per scene, the end of audio followed by each kind of result: where the final result ends the
// recognition, a non-detection is told to the host as one event with no channel and leaves the
// state a detection leaves; the continuous scenes keep listening and stay silent on it. Either
// way the host's Cancel and Start begin a recognition that takes its own end of audio.
TEST_F(CdcLifecycleTest, EveryEndedRecognitionIsTold)
{
    struct Kind {
        const char *name;
        std::string text;
        bool detection;
    };
    const std::vector<Kind> kinds = {
        {"detection", DETECTION, true},
        {"failure", R"({"result_type": "failure", "channel": 1})", false},
        {"no speech", R"({"result_type": "no_speech"})", false},
        {"another kind", R"({"result_type": "unconfident", "score": 0.1})", false},
        {"not JSON", "garbage", false},
    };
    const std::string info = WakeupTest::ParseJson(R"({"Word": "x"})").toStyledString();
    for (int scene : {0, 1, 2, 3, 5, 4, 6, 7}) {
        const bool continuous = scene == 4 || scene == 6 || scene == 7;
        std::optional<uint32_t> afterDetection;
        for (const auto &kind : kinds) {
            SCOPED_TRACE("scene " + std::to_string(scene) + ", " + kind.name);
            Renew();
            InitEngine({"multi_cmds"});
            mEngine->SetParameter(R"({"WakeupScene": )" + std::to_string(scene) + "}");
            StartRecognition();
            EndAudio(kind.text);
            Flush();
            auto results = mListener->Of(EVENT_WAKEUP_RESULT);
            if (kind.detection) {
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0].arg1, 2);
                EXPECT_EQ(results[0].arg2, 16383);
                EXPECT_FLOAT_EQ(results[0].value, 61.2f);
                EXPECT_EQ(results[0].text, info);
                afterDetection = mEngine->CurrentState();
            } else if (continuous) {
                EXPECT_TRUE(results.empty());
            } else {
                ASSERT_EQ(results.size(), 1u);
                EXPECT_EQ(results[0].arg1, -1);
                EXPECT_EQ(results[0].arg2, 0);
                EXPECT_FLOAT_EQ(results[0].value, 0.0f);
                EXPECT_EQ(results[0].hasText, kind.text != "garbage");
                EXPECT_EQ(results[0].text, kind.text == "garbage" ? std::string() : kind.text);
            }
            EXPECT_EQ(HostEvents().size(), mListener->Of(EVENT_INIT_RESULT).size() + results.size());
            ASSERT_TRUE(afterDetection.has_value());
            EXPECT_EQ(mEngine->CurrentState(), *afterDetection);
            if (continuous) {
                EXPECT_NE(*afterDetection & STATE_RECOGNIZING, 0u) << "spotting goes on";
            } else {
                EXPECT_EQ(*afterDetection, static_cast<uint32_t>(STATE_KWS2_DONE));
                EXPECT_EQ(mEngine->Start(), ERR_INVALID_STATE) << "Start before Cancel";
            }

            // The next recognition takes its own end of audio and ends with its own event.
            mEngine->Cancel();
            StartRecognition();
            EndAudio(DETECTION);
            ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, results.size() + 1));
            Flush();
            EXPECT_EQ(EndMarks(), 2u);
            auto next = mListener->Of(EVENT_WAKEUP_RESULT);
            ASSERT_EQ(next.size(), results.size() + 1);
            EXPECT_EQ(next.back().arg1, 2);
            EXPECT_EQ(mEngine->CurrentState(), *afterDetection);
        }
    }
}

// A word kept outside a recognition is built once when the next one begins: the last word
// given counts, no word at all builds nothing, and a failed build leaves the start standing.
TEST_F(CdcLifecycleTest, KeptWordIsBuiltAtTheNextStart)
{
    using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
    struct Case {
        const char *name;
        std::vector<std::string> texts;
        std::vector<int> results;
        LexiconOutcome outcome;
        std::optional<std::string> built;
    };
    // The first case runs while no word was ever stored.
    const std::vector<Case> cases = {
        {"no word now and none stored", {R"({"wakeup_word": ""})"}, {1}, LexiconOutcome::SUCCEED, std::nullopt},
        {"a word", {R"({"wakeup_word": "你好小青"})"}, {1}, LexiconOutcome::SUCCEED, "你好小青"},
        {"the last of two", {R"({"wakeup_word": "你好小青"})", R"({"wakeup_word": "你好小白"})"}, {1, 1},
            LexiconOutcome::SUCCEED, "你好小白"},
        {"not JSON", {"not json"}, {0}, LexiconOutcome::SUCCEED, std::nullopt},
        {"a failing build", {R"({"wakeup_word": "你好小青"})"}, {1}, LexiconOutcome::FAIL, "你好小青"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        Renew();
        KwsScript::SetLexiconOutcome(test.outcome);
        InitEngine();
        for (size_t i = 0; i < test.texts.size(); ++i) {
            EXPECT_EQ(mEngine->SetWakeupWord(test.texts[i]), test.results[i]);
        }
        EXPECT_TRUE(KwsScript::Calls("UpdateLexiconSync").empty());
        LogCapture logs;
        StartRecognition();
        auto builds = KwsScript::Calls("UpdateLexiconSync");
        ASSERT_EQ(builds.size(), test.built.has_value() ? 1u : 0u);
        if (test.built.has_value()) {
            EXPECT_EQ(builds[0].lexicon.mUserWord, *test.built);
        }
        EXPECT_EQ(logs.Has("update kws2 lexicon failed"), test.outcome == LexiconOutcome::FAIL);
        // Nothing is left over for the start after this one.
        mEngine->Cancel();
        StartRecognition();
        EXPECT_EQ(KwsScript::Calls("UpdateLexiconSync").size(), builds.size());
    }
}

}  // namespace
