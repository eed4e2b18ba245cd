/*
 * Sends parameter texts to the engine and checks what comes of them: the calls the scripted
 * spotter recorded, the log lines and the listener's events. The spotter's call lists keep growing
 * while a test runs, so the table-driven tests take a count before a step and look only at what
 * came after it. Each table runs against one engine, so a row starts from the state the rows
 * before it left, and reordering rows can change their results. Dictionary paths and files are put
 * in place before InitEngine.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cdc_wakeup_engine_fixture.h"
#include "kws/eval/rating_dictionary.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
using WakeupTest::LogCapture;
using WakeupTest::ReadFile;

// Matches any stretch of a record's text, so a caller can give just the telling part of a longer
// line.
bool Logged(const LogCapture &logs, const std::string &part)
{
    for (const auto &record : logs.Records()) {
        if (record.text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class CdcParamsTest : public WakeupTest::CdcEngineFixture {
protected:
    // The parameter texts the spotter received since the given count of them.
    static std::vector<Json::Value> SentSince(size_t before)
    {
        // The calls are copied out once and the first `before` of them skipped; with no new call
        // the loop does not run and the result is empty.
        std::vector<Json::Value> sent;
        auto calls = KwsScript::Calls("SetParameter");
        for (size_t i = before; i < calls.size(); ++i) {
            sent.push_back(calls[i].json);
        }
        return sent;
    }

    // Taken before a step, this count is also the index of the first call the step makes, which is
    // what SentSince expects.
    static size_t Count(const std::string &operation) { return KwsScript::Calls(operation).size(); }
};

// A best channel travels through the worker; before the init result it is dropped for good.
TEST_F(CdcParamsTest, BestChannelOnlyAfterTheInitResult)
{
    // With no scripted init completion the test itself picks the moment of the notification, by
    // the Emit below.
    KwsScript::SetInitComplete(std::nullopt);
    ASSERT_EQ(mEngine->SetListener(mListener), 0);
    mEngine->SetParameter("no_vpr");
    ASSERT_EQ(mEngine->Init(&mParams), 0);
    // Sent while the init result is still outstanding. The single event with channel 3 at the end
    // shows that this 5 was not kept for later.
    mEngine->SetParameter(R"({"best_channel": 5})");
    // The spotter gets its listener on the worker, after the best channel was handled.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Emit is retried until the spotter has a listener to take the notification; the deadline
    // turns a listener that never comes into a failure instead of a hang.
    while (!KwsScript::Emit({KWS2_NOTIFY_INIT_COMPLETE, 0, 0, ""})) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT));
    // The channel as a text makes no event, the same channel as a number does; only the second may
    // show up in the count below.
    mEngine->SetParameter(R"({"best_channel": "3"})");
    mEngine->SetParameter(R"({"best_channel": 3})");
    ASSERT_TRUE(mListener->WaitFor(EVENT_BEST_CHANNEL));
    auto events = mListener->Of(EVENT_BEST_CHANNEL);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].arg1, 3);
    EXPECT_EQ(events[0].arg2, 0);
    EXPECT_FALSE(events[0].hasText);
}

// The low-threshold pair goes to the spotter only whole and well typed.
TEST_F(CdcParamsTest, LowThresholdPair)
{
    InitEngine();
    // An empty warning means the log is not looked at for that row, not that it must be silent.
    struct Case {
        std::string text;
        std::string sent;  // empty: nothing
        std::string warning;
    };
    const std::vector<Case> cases = {
        {R"({"lowThresReportEnabled": true, "lowThresReportChannel": 2})",
            R"({"lowThresReportChannel":2,"lowThresReportEnabled":true})", ""},
        {R"({"lowThresReportEnabled": true})", "", ""},
        {R"({"lowThresReportChannel": 1})", "", ""},
        {R"({"lowThresReportEnabled": false, "lowThresReportChannel": "x"})", "",
            "parameter lowThresReportChannel has a wrong type, skipped"},
        {R"({"lowThresReportEnabled": [true], "lowThresReportChannel": 1})", "",
            "parameter lowThresReportEnabled has a wrong type, skipped"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.text);
        LogCapture logs;
        size_t before = Count("SetParameter");
        mEngine->SetParameter(test.text);
        // Read straight after SetParameter returns, without a Flush, so a valid pair has to be
        // passed on within the call itself.
        auto sent = SentSince(before);
        if (test.sent.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            // Parsed values are compared, so key order and spacing in the sent text do not matter.
            EXPECT_EQ(sent[0], WakeupTest::ParseJson(test.sent));
        }
        if (!test.warning.empty()) {
            EXPECT_TRUE(logs.Has(test.warning));
        }
    }
}

// Short words switch on and off with a restart each; the same state again only warns, a value
// that is not a text is refused.
TEST_F(CdcParamsTest, ShortWakeupWords)
{
    InitEngine();
    StartRecognition();
    // Without a value in `sent`, the row expects neither a ShortWordsParams text nor a restart.
    struct Case {
        std::string text;
        std::optional<bool> sent;
        std::string log;
        bool enabledAfter;
    };
    // The rows form one sequence. The second switches on, so the third, with another word, finds
    // the state unchanged; the fourth switches off again. The off text is recognised by its exact
    // spelling: the same list with spaces inside the brackets counts as on. The number 5 is
    // refused and leaves the state on.
    const std::vector<Case> cases = {
        {R"({"ShortWakeupWord": "[\"\"]"})", std::nullopt, "set short words params, status not change: 0", false},
        {R"({"ShortWakeupWord": "[\"小青\"]"})", true, "set short words params succ, is enable: 1", true},
        {R"({"ShortWakeupWord": "[\"小白\"]"})", std::nullopt, "set short words params, status not change: 1", true},
        {R"({"ShortWakeupWord": "[\"\"]"})", false, "set short words params succ, is enable: 0", false},
        {R"({"ShortWakeupWord": "[ \"\" ]"})", true, "set short words params succ, is enable: 1", true},
        {R"({"ShortWakeupWord": 5})", std::nullopt, "short words params is invalid", true},
        {R"({"ShortWakeupWord": "[\"\"]"})", false, "set short words params succ, is enable: 0", false},
        {R"({"ShortWakeupWord": ""})", true, "set short words params succ, is enable: 1", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.text);
        LogCapture logs;
        size_t before = Count("SetParameter");
        size_t startsBefore = Count("StartRecognize");
        mEngine->SetParameter(test.text);
        // A switch restarts recognition, so the calls are counted only once the engine is
        // recognizing.
        WaitForState(STATE_RECOGNIZING);
        std::vector<Json::Value> sent;
        for (const auto &json : SentSince(before)) {
            // Other parameter texts may reach the spotter in the same span; only those carrying
            // this key belong to the check.
            if (json.isMember("ShortWordsParams")) {
                sent.push_back(json);
            }
        }
        if (test.sent.has_value()) {
            Json::Value expected;
            expected["ShortWordsParams"] = *test.sent;
            EXPECT_EQ(sent, std::vector<Json::Value>({expected}));
            EXPECT_EQ(Count("StartRecognize"), startsBefore + 1);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(Count("StartRecognize"), startsBefore);
        }
        EXPECT_TRUE(Logged(logs, test.log));
        EXPECT_EQ(mEngine->ShortWordsEnabled(), test.enabledAfter);
    }
}

// A user word rebuilds the lexicon between a cancel and a restart; no word now and none stored
// changes nothing; failures answer 0, restarting all the same.
TEST_F(CdcParamsTest, SetWakeupWord)
{
    // The engine is initialised with this directory as its dictionary path, so the command word
    // file must be written there before InitEngine.
    mParams.mDictPath = mWork.Path();
    mWork.Write("multicmd_conf.json", R"({"cmd_word_list": ["打开空调"]})");
    InitEngine({R"({"WakeupScene": 6})"});
    StartRecognition();
    // `rebuilt` stands for the whole round of cancel, lexicon update and restart; `result` is the
    // answer of SetWakeupWord, 1 when the text was accepted and 0 when parsing or the build
    // failed.
    struct Case {
        std::string text;
        LexiconOutcome outcome;
        int result;
        bool rebuilt;
        std::string error;
    };
    // A word of the wrong type is treated like no word: it warns but still answers 1, and with
    // nothing stored yet there is no rebuild. The failing build answers 0 although its round of
    // calls is complete.
    const std::vector<Case> cases = {
        {"not json", LexiconOutcome::SUCCEED, 0, false, "update kws2 lexicon parse param error"},
        {R"({"wakeup_word": ""})", LexiconOutcome::SUCCEED, 1, false, ""},
        {R"({"wakeup_word": ["你好小青"]})", LexiconOutcome::SUCCEED, 1, false,
            "parameter wakeup_word has a wrong type, skipped"},
        {R"({"wakeup_word": "你好小青"})", LexiconOutcome::SUCCEED, 1, true, ""},
        {R"({"wakeup_word": "你好小白"})", LexiconOutcome::FAIL, 0, true, "update kws2 lexicon failed"},
        // A word is stored: the empty word now rebuilds without it.
        {R"({"wakeup_word": ""})", LexiconOutcome::SUCCEED, 1, true, ""},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.text);
        // The outcome must be scripted before the call, as the build runs inside it.
        KwsScript::SetLexiconOutcome(test.outcome);
        LogCapture logs;
        size_t buildsBefore = Count("UpdateLexiconSync");
        size_t cancelsBefore = Count("CancelRecognize");
        size_t startsBefore = Count("StartRecognize");
        EXPECT_EQ(mEngine->SetWakeupWord(test.text), test.result);
        WaitForState(STATE_RECOGNIZING);
        EXPECT_EQ(Count("UpdateLexiconSync"), buildsBefore + (test.rebuilt ? 1 : 0));
        EXPECT_EQ(Count("CancelRecognize"), cancelsBefore + (test.rebuilt ? 1 : 0));
        EXPECT_EQ(Count("StartRecognize"), startsBefore + (test.rebuilt ? 1 : 0));
        if (!test.error.empty()) {
            EXPECT_TRUE(logs.Has(test.error));
        }
    }
    // The last row cleared the word, so the stored file must be empty too, not still hold an
    // earlier word.
    EXPECT_EQ(ReadFile(mLexicon.File("wakeup_word.txt")), "");
}

// The rating answers through the word-rating utility with the engine's dictionary.
TEST_F(CdcParamsTest, WordRating)
{
    ASSERT_TRUE(WakeupTest::WriteRatingDictionary(mWork.File("dict")));
    mWork.Write(std::string("eval") + WakeupTest::LISTS_FILE, WakeupTest::FULL_LISTS);
    mParams.mDictPath = mWork.File("dict");
    InitEngine();
    Json::Value answer;
    // The answer comes back through the second argument, which starts out as a null value.
    mEngine->GetCustomParameter(WakeupTest::ParseJson(R"({"wakeup_word": "天班马"})"), answer);
    EXPECT_EQ(answer["word_executor_evaluate"].asInt(), 5);
    EXPECT_EQ(answer["word_executor_score"].asInt(), 4);

    LogCapture logs;
    Json::Value refused;
    // The request lacks the key wakeup_word, so the rating fails; the answer staying null shows
    // that no partial rating was written.
    mEngine->GetCustomParameter(WakeupTest::ParseJson(R"({"word": "天班"})"), refused);
    EXPECT_TRUE(refused.isNull());
    EXPECT_TRUE(logs.Has("word evaluate failed"));
}

// Wrongly typed in-car values skip their key with a warning and never throw.
TEST_F(CdcParamsTest, WronglyTypedValuesAreSkipped)
{
    InitEngine({R"({"WakeupScene": 6})"});
    const std::vector<std::string> texts = {
        R"({"best_channel": [1]})",
        R"({"ReportSwitch": "on"})",
        R"({"SoundLocation": {"a": 1}})",
        R"({"ReportDeviceId": [1], "ReportRomVersion": {}})",
    };
    // An exception leaving SetParameter would fail the test by itself, so there is no separate
    // check for it.
    for (const auto &text : texts) {
        SCOPED_TRACE(text);
        LogCapture logs;
        size_t before = Count("SetParameter");
        mEngine->SetParameter(text);
        EXPECT_TRUE(SentSince(before).empty());
        // At least one warning, not exactly one, since the last text holds two wrongly typed keys.
        EXPECT_GE(logs.Count("has a wrong type, skipped"), 1u);
    }
    Flush();
    EXPECT_EQ(mListener->Of(EVENT_BEST_CHANNEL).size(), 1u);
}

}  // namespace
