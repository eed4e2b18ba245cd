/*
 * Sends parameter texts to a wake-up engine and checks what each one changes: the lines it logs,
 * the values handed to the keyword and voice-print libraries, and the states in which it is
 * accepted. Both scripts record the JSON of the SetParameter calls, and KwsValues and VprValues
 * pull one key out of that record in call order, so tests look at the last value or at how far the
 * count grew. Some values go out at once, others show only after a recognition was started or its
 * audio ended, which is why several tests run a recognition before they look.
 */
#include <gtest/gtest.h>

#include "kws_script.h"
#include "support/log_capture.h"
#include "vpr_script.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Vpr::Testing::ScopedVprScript;
using AudioEngine::Vpr::Testing::VprScript;

// Whether some captured line contains the text anywhere.
bool Mentions(const WakeupTest::LogCapture &logs, const std::string &text)
{
    for (const auto &record : logs.Records()) {
        if (record.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The values of one key in the recorded parameter texts, in order.
template <typename Call>
std::vector<Json::Value> ValuesOf(const std::vector<Call> &calls, const std::string &key)
{
    std::vector<Json::Value> out;
    for (const auto &call : calls) {
        // Calls without the key are left out instead of yielding null, so the size of the result
        // counts just the texts that carried it.
        if (call.json.isMember(key)) {
            out.push_back(call.json[key]);
        }
    }
    return out;
}

class WakeupEngineParamsTest : public WakeupTest::WakeupEngineFixture {
protected:
    static std::vector<Json::Value> KwsValues(const std::string &key)
    {
        return ValuesOf(KwsScript::Calls("SetParameter"), key);
    }
    static std::vector<Json::Value> VprValues(const std::string &key)
    {
        return ValuesOf(VprScript::Calls("SetParameter"), key);
    }

    ScopedKwsScript mKwsScript;
    ScopedVprScript mVprScript;
};

// Each text with the line it must log and one it must not.
TEST_F(WakeupEngineParamsTest, TextsAndTheirLogs)
{
    // Both expectations are substrings of a log line, and an empty one switches its check off.
    struct Case {
        std::string text;
        std::string logged;
        std::string notLogged;
    };
    // Sensibility is found anywhere in the text, even inside a JSON string, and its digits are
    // read up to the first other character: "2xyz" gives 2, while 0, 4, "x" and a number too big
    // for an int set nothing. A wrongly typed key is skipped alone, so location 1 is still set
    // beside a bad ReportPath. The two thresholds work as a pair, and one without a valid partner
    // has no effect. "end_of_pcm" matches even within a path value, and the location next to it is
    // then not applied.
    const std::vector<Case> cases = {
        {"sensibility:4", "", "set sensibility"},
        {"sensibility:0", "", "set sensibility"},
        {"sensibility:x", "", "set sensibility"},
        {"sensibility:99999999999999999999", "", "set sensibility"},
        {"abc sensibility:3", "set sensibility 3", ""},
        {"sensibility:2xyz", "set sensibility 2", ""},
        {R"({"note": "sensibility:1"})", "set sensibility 1", ""},
        {R"({"WakeupScene": 19})", "please check the scene 19", "setScene exit"},
        {R"({"WakeupScene": -1})", "please check the scene -1", "setScene exit"},
        {R"({"WakeupScene": 2})", "not support scene 2", "setScene exit"},
        {R"({"WakeupScene": 6})", "setScene exit", "not support"},
        {R"({"WakeupScene": "six"})", "parameter WakeupScene has a wrong type, skipped", "setScene enter"},
        {R"({"WakeupScene": 0.5})", "setScene enter, 0", ""},
        {R"({"location": 3})", "set location:3", ""},
        {R"({"location": -1})", "parameter location has a wrong type, skipped", "set location"},
        {R"({"location": [1]})", "parameter location has a wrong type, skipped", "set location"},
        {R"({"ReenrollState": 2})", "invalid reenroll state", ""},
        {R"({"ReenrollState": "on"})", "parameter ReenrollState has a wrong type, skipped", "set reenroll"},
        {R"({"ExecStatus": "yes"})", "parameter ExecStatus has a wrong type, skipped", "setAsrExecStatus"},
        {R"({"ExecStatus": true})", "setAsrExecStatus", ""},
        {R"({"ReportPath": [1], "location": 1})", "set location:1", ""},
        {R"({"TdnnThres": 0.5})", "", "set cloud report thres"},
        {R"({"TdnnThres": 0.5, "E2EThres": 0.6})", "set cloud report thres,tdnn:0.500000, e2e:0.600000", ""},
        {R"({"TdnnThres": "a", "E2EThres": 0.6})", "parameter TdnnThres has a wrong type, skipped",
            "set cloud report thres"},
        {R"({"TdnnReportDelta": 1, "E2EReportDelta": 2})", "set cloud report delta", ""},
        {R"({"VprTrdType": "weak"})", "parameter VprTrdType has a wrong type, skipped", "setVprThrdType"},
        {R"({"ReportPath": "/end_of_pcm", "location": 1})", "end of pcm, engine state(4)", "set location"},
        {"end_of_pcm skip_frame", "end of pcm, engine state(4)", ""},
        {"[1, 2]", "", "parameter"},
        {"7", "", "parameter"},
    };
    // One engine serves the whole table and no row starts a recognition, so the end-of-audio rows
    // find it in state 4, where Init left it. A value set by one row is still in force for the
    // rows after it.
    InitEngine();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A capture of its own for each row keeps lines of earlier rows from satisfying or
        // spoiling the checks.
        WakeupTest::LogCapture logs;
        mEngine->SetParameter(c.text);
        if (!c.logged.empty()) {
            EXPECT_TRUE(Mentions(logs, c.logged));
        }
        if (!c.notLogged.empty()) {
            EXPECT_FALSE(Mentions(logs, c.notLogged));
        }
    }
}

TEST_F(WakeupEngineParamsTest, SensibilityReachesBothLibraries)
{
    InitEngine();
    // Growth is measured rather than the total, since Init may have sent this key too.
    size_t kwsBefore = KwsValues("unconf_phone_num").size();
    mEngine->SetParameter("sensibility:3");
    EXPECT_EQ(KwsValues("unconf_phone_num").size(), kwsBefore + 1);
    EXPECT_EQ(VprValues("set_sensibility").back().asInt(), 3);
    // At home the middle level is sent to the voice print as the high one.
    mEngine->SetParameter(R"({"location": 1})");
    mEngine->SetParameter("sensibility:2");
    EXPECT_EQ(VprValues("set_sensibility").back().asInt(), 3);
    // Location 1 raises only the middle level: 2 went out as 3, but 1 goes out as 1.
    mEngine->SetParameter("sensibility:1");
    EXPECT_EQ(VprValues("set_sensibility").back().asInt(), 1);
}

// "end_of_pcm" ends the text: the skip-frame word after it is not applied.
TEST_F(WakeupEngineParamsTest, SkipFrameTakesEffectAtTheNextStart)
{
    InitEngine();
    mEngine->SetParameter("end_of_pcm skip_frame");
    StartRecognition();
    EXPECT_FALSE(KwsValues("skip_frame").back().asBool());
    mEngine->Cancel();
    // Given between two recognitions; the value travels to the keyword engine with the next start,
    // so StartRecognition has to come before the check.
    mEngine->SetParameter("skip_frame");
    StartRecognition();
    EXPECT_TRUE(KwsValues("skip_frame").back().asBool());
}

TEST_F(WakeupEngineParamsTest, TaPathReachesTheVoicePrint)
{
    // Must precede Init, because the path is handed over in the voice print's init parameters. The
    // engine adds the closing slash, so "/a" arrives as "/a/".
    mEngine->SetParameter("ta_path=" + mWork.Path());
    InitEngine();
    ASSERT_EQ(VprScript::Calls("Init").size(), 1u);
    EXPECT_EQ(VprScript::Calls("Init")[0].init.mTaPath, mWork.Path() + "/");
}

// The weak voice-print type needs an initialised engine and the multi-command feature; the
// driving scene then verifies nothing, the voice print counting as passed.
TEST_F(WakeupEngineParamsTest, VprThresholdTypeByStateAndFeature)
{
    // With no scripted completion the engine stays in state 2 after Init, which gives the test
    // time to see the type refused there.
    KwsScript::SetInitComplete(std::nullopt);
    ASSERT_EQ(mEngine->SetListener(mListener), 0);
    ASSERT_EQ(mEngine->Init(&mParams), 0);
    WakeupTest::LogCapture logs;
    mEngine->SetParameter(R"({"VprTrdType": 1})");
    EXPECT_TRUE(logs.Has("Set Drive Mode VprThrdType fail, engine state(2)"));
    // The keyword engine is made on the worker; answer for it once it exists.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!KwsScript::Emit({1, 0, 0, ""}) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT));
    mEngine->Sync();

    struct Case {
        bool multiCmds;
        bool bypass;
    };
    // The same type is sent in both rounds and only the feature differs: without it the bypass
    // stays false, with it the bypass becomes true.
    for (const Case &c : std::vector<Case> {{false, false}, {true, true}}) {
        SCOPED_TRACE(c.multiCmds);
        if (c.multiCmds) {
            mEngine->SetParameter("multi_cmds");
        }
        mEngine->SetParameter(R"({"VprTrdType": 1})");
        StartRecognition();
        std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
        WakeupTest::WriteHead(audio, WakeupTest::DspHead());
        Feed(audio);
        // Queued before the end of audio is announced, because that text triggers the end mark
        // which this answer belongs to.
        KwsScript::QueueEndMarkAnswer({});
        mEngine->SetParameter("end_of_pcm");
        auto bypass = VprValues("set_bypass");
        ASSERT_FALSE(bypass.empty());
        // The record still holds the values of earlier rounds, so only the last one speaks for
        // this round.
        EXPECT_EQ(bypass.back().asBool(), c.bypass) << bypass.size();
        mEngine->Cancel();
    }
    // Another type, or the normal scene, clears it again.
    mEngine->SetParameter(R"({"VprTrdType": 0})");
    StartRecognition();
    std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
    WakeupTest::WriteHead(audio, WakeupTest::DspHead());
    Feed(audio);
    KwsScript::QueueEndMarkAnswer({});
    mEngine->SetParameter("end_of_pcm");
    // The feature from the second round is still on, so false here is the work of type 0 alone.
    EXPECT_FALSE(VprValues("set_bypass").back().asBool());
}

TEST_F(WakeupEngineParamsTest, ReenrolmentStateIsForwarded)
{
    InitEngine();
    mEngine->SetParameter(R"({"ReenrollState": 1})");
    mEngine->SetParameter(R"({"ReenrollState": 0})");
    auto flags = VprValues("set_reenroll_state_flag");
    // The exact count shows that each text is forwarded once, the clearing one included, and that
    // Init sends no such flag itself.
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].asInt(), 1);
    EXPECT_EQ(flags[1].asInt(), 0);
}

// A re-enrolment that is not ended by the host ends at the first Start 30 s after it began.
TEST_F(WakeupEngineParamsTest, ReenrolmentTimesOutAtStart)
{
    // The limit is inclusive: an age of 29000 ms goes on, 30000 ms already times out. The
    // beginning is moved back by agedMs, so the test need not wait.
    struct Case {
        int64_t agedMs;
        bool timedOut;
    };
    InitEngine();
    for (const Case &c : {Case {29000, false}, Case {30000, true}, Case {600000, true}}) {
        SCOPED_TRACE(c.agedMs);
        mEngine->SetParameter(R"({"ReenrollState": 1})");
        mEngine->AgeReEnrollment(c.agedMs);
        // Counted after the host's own 1 went out, so the growth below comes from Start alone: one
        // 0 on a timeout, otherwise nothing.
        size_t flags = VprValues("set_reenroll_state_flag").size();
        WakeupTest::LogCapture logs;
        ASSERT_EQ(mEngine->Start(), 0);
        mEngine->Cancel();
        EXPECT_EQ(logs.Has("re-enroll process timeout"), c.timedOut);
        auto sent = VprValues("set_reenroll_state_flag");
        ASSERT_EQ(sent.size(), flags + (c.timedOut ? 1 : 0));
        if (c.timedOut) {
            EXPECT_EQ(sent.back().asInt(), 0);
        }
        // Ends the re-enrolment in the case that did not time out, so the next round begins a new
        // one.
        mEngine->SetParameter(R"({"ReenrollState": 0})");
    }
}

}  // namespace
