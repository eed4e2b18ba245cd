/*
 * Plays the spotter's notifications into the engine and checks what reaches the host: events, log
 * lines, PCM hand-overs and the report entries stored on disk. Deliver and Announce each note how
 * much the host already has, emit, flush and return only the new part, so many cases can share one
 * engine. Tests of stored reports start the continuous scene first and then switch reports on; the
 * PCM must be scripted for the decoder and channel that an announcement names. The last test reads
 * report counts from a configuration file and needs no recognition.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "cdc_wakeup_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using WakeupTest::Event;
using WakeupTest::LogCapture;
using WakeupTest::ReadFile;

// True for a file and a directory alike, as only the success of stat counts.
bool Exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The score is pasted in unquoted, so a caller can pass a number such as 1e30 or, with its own
// quotes, a text. `extra` follows the channel directly and must bring its own leading comma.
std::string Wakeup(const std::string &score, int channel = 2, const std::string &extra = "")
{
    return R"({"result_type": "wakeup", "Word": "你好小青", "pinyin": "ni hao", "score": )" + score +
        R"(, "energy": 61.2, "channel": )" + std::to_string(channel) + extra + "}";
}

const std::string WAKEUP_INFO = R"(, "ResultInfo": {"Word": "x"})";

class CdcResultsTest : public WakeupTest::CdcEngineFixture {
protected:
    // Sends each text as a final result; returns the events the host got for them.
    std::vector<Event> Deliver(const std::vector<std::string> &texts)
    {
        // Events of earlier calls stay in the list; this size marks where the new ones begin.
        size_t before = HostEvents().size();
        for (const auto &text : texts) {
            EXPECT_TRUE(KwsScript::Emit({KWS2_NOTIFY_FINAL_RESULT, 0, 0, text}));
        }
        // Without the flush the events could still be under way when the list is read, and a
        // missing event would look like a correct silence.
        Flush();
        auto events = HostEvents();
        return std::vector<Event>(events.begin() + static_cast<long>(before), events.end());
    }

    void StartContinuous(const std::vector<std::string> &texts = {})
    {
        // The scene goes first, so the texts a test adds are applied with scene 6 already chosen.
        std::vector<std::string> all = {R"({"WakeupScene": 6})"};
        all.insert(all.end(), texts.begin(), texts.end());
        InitEngine(all);
        StartRecognition();
    }

    // The device id and ROM version given here come back in each stored record as DeviceName and
    // RomVersion.
    void EnableReports()
    {
        mEngine->SetParameter(R"({"ReportSwitch": 1, "ReportDeviceId": "car-7", "ReportRomVersion": "2.1"})");
    }

    // Announces a continuous report; returns the PCM hand-overs it caused.
    std::vector<WakeupTest::ReportPcm> Announce(const std::string &text)
    {
        // The same slicing as in Deliver, over the listener's PCM reports instead of its events.
        size_t before = mListener->Reports().size();
        EXPECT_TRUE(KwsScript::Emit({KWS2_NOTIFY_CLOUD_REPORT, 0, 0, text}));
        Flush();
        auto reports = mListener->Reports();
        return std::vector<WakeupTest::ReportPcm>(reports.begin() + static_cast<long>(before), reports.end());
    }

    std::string ReportRoot() const { return mWork.Path() + "/report/"; }
};

// An empty text stands for an event that carries no text at all; hasText is checked against it.
struct Expected {
    int event;
    int arg1;
    int arg2;
    float value;
    std::string text;
};

// Each result speaks for itself: in the continuous scene detections reach the host, failures
// and silence do not, and a kind never carries over to the next result.
TEST_F(CdcResultsTest, ResultSequencesToEvents)
{
    StartContinuous();
    // The host receives ResultInfo re-written in styled form, so the expected text is made the
    // same way. A low-threshold result, in contrast, is handed over as the raw text it came in.
    const std::string info = Json::Value(WakeupTest::ParseJson(R"({"Word": "x"})")).toStyledString();
    const std::string low = R"({"result_type": "low_thres_report", "channel": 1})";
    struct Case {
        const char *name;
        std::vector<std::string> texts;
        std::vector<Expected> events;
    };
    // The score is scaled by 32767 and cut toward zero: 0.5 gives 16383.5 and so 16383, and -0.5
    // gives -16383. Scores beyond the int range stop at INT_MAX or INT_MIN, and one of the wrong
    // type counts as 0 while the wake-up is still reported. Without ResultInfo the text is a
    // styled null, "null" and a line break.
    const std::vector<Case> cases = {
        {"wake-up", {Wakeup("0.5", 2, WAKEUP_INFO)}, {{EVENT_WAKEUP_RESULT, 2, 16383, 61.2f, info}}},
        {"full score", {Wakeup("1.0", 0, WAKEUP_INFO)}, {{EVENT_WAKEUP_RESULT, 0, 32767, 61.2f, info}}},
        {"negative score", {Wakeup("-0.5", 1, WAKEUP_INFO)}, {{EVENT_WAKEUP_RESULT, 1, -16383, 61.2f, info}}},
        {"huge score", {Wakeup("1e30")}, {{EVENT_WAKEUP_RESULT, 2, INT_MAX, 61.2f, "null\n"}}},
        {"huge negative score", {Wakeup("-1e30")}, {{EVENT_WAKEUP_RESULT, 2, INT_MIN, 61.2f, "null\n"}}},
        {"score of a wrong type", {Wakeup("\"high\"", 3)}, {{EVENT_WAKEUP_RESULT, 3, 0, 61.2f, "null\n"}}},
        {"pre-wake-up, no speech, wake-up",
            {R"({"result_type": "pre_wakeup"})", R"({"result_type": "no_speech"})", Wakeup("0.5", 2, WAKEUP_INFO)},
            {{EVENT_PRE_WAKEUP, 0, 0, 0.0f, ""}, {EVENT_WAKEUP_RESULT, 2, 16383, 61.2f, info}}},
        {"low threshold, then not JSON", {low, "garbage"}, {{EVENT_LOW_THRES_REPORT, 0, 0, 0.0f, low}}},
        {"wake-up, then failure", {Wakeup("0.5", 2, WAKEUP_INFO), R"({"result_type": "failure"})"},
            {{EVENT_WAKEUP_RESULT, 2, 16383, 61.2f, info}}},
        {"pre-wake-up, then low threshold", {R"({"result_type": "pre_wakeup"})", low},
            {{EVENT_PRE_WAKEUP, 0, 0, 0.0f, ""}, {EVENT_LOW_THRES_REPORT, 0, 0, 0.0f, low}}},
        {"result type of a wrong type", {R"({"result_type": 1})"}, {}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        auto events = Deliver(test.texts);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(events.size(), test.events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].event, test.events[i].event);
            EXPECT_EQ(events[i].arg1, test.events[i].arg1);
            EXPECT_EQ(events[i].arg2, test.events[i].arg2);
            EXPECT_FLOAT_EQ(events[i].value, test.events[i].value);
            EXPECT_EQ(events[i].hasText, !test.events[i].text.empty());
            EXPECT_EQ(events[i].text, test.events[i].text);
        }
    }
}

TEST_F(CdcResultsTest, ResultLogLines)
{
    StartContinuous();
    LogCapture logs;
    // All five results go in at once and each leaves its own line. For no_speech and the
    // unparsable text the log is the only trace, as neither makes an event in this scene.
    Deliver({Wakeup("0.5"), R"({"result_type": "low_thres_report"})", R"({"result_type": "pre_wakeup"})",
        R"({"result_type": "no_speech"})", "garbage"});
    for (const char *line : {"kws2 success", "kws2 low thres report success", "receive pre wakeup",
             "kws2 failed: no_speech", "kws2 result parse failed"}) {
        EXPECT_TRUE(logs.Has(line)) << line;
    }
}

// Decoder types name the entry's suffix; the record holds the notification and the car's
// information, the host gets the PCM and the path with its doubled slash.
TEST_F(CdcResultsTest, ContinuousReportEntries)
{
    StartContinuous();
    EnableReports();
    // Data is kept per decoder id and channel. The two byte sequences differ, so the bytes handed
    // over tell which decoder was asked.
    KwsScript::SetCloudReportData(7, 1, {1, 2, 3, 4});
    KwsScript::SetCloudReportData(0, 1, {9, 9});
    // typeError marks a decoder type that is absent or not a number; both warn and fall back to
    // the suffix "_0".
    struct Case {
        std::string decoder;
        std::string suffix;
        bool typeError;
    };
    // Type 4 gives "_1" as a number but "_0" as a text, so a quoted number is not converted.
    const std::vector<Case> cases = {
        {R"(, "decoder_type_id": 0)", "_0", false},
        {R"(, "decoder_type_id": 4)", "_1", false},
        {R"(, "decoder_type_id": 7)", "_2", false},
        {"", "_0", true},
        {R"(, "decoder_type_id": "4")", "_0", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.decoder);
        LogCapture logs;
        auto reports = Announce(R"({"Word": "打开空调", "channel": 1, "score": 0.75, "DecoderId": 7,)"
                                R"( "report_with_wakeup": false, "report_type": "tdnn")" +
            test.decoder + "}");
        ASSERT_EQ(reports.size(), 1u);
        const auto &report = reports[0];
        EXPECT_EQ(report.type, EVENT_CLOUD_REPORT_PCM);
        EXPECT_EQ(report.bytes, (std::vector<uint8_t> {1, 2, 3, 4}));
        // The score was announced as the number 0.75 and is handed on as text, both here and in
        // the record.
        EXPECT_EQ(report.score, "0.75");
        EXPECT_EQ(report.reportType, "tdnn");
        const std::string dir = mEngine->ReportDir();
        // ReportDir already ends in a slash, which is where the doubled one comes from.
        EXPECT_EQ(report.path, dir + "/wakeup.pcm");
        // rfind with position 0 can only match at the start, so this is a prefix test.
        ASSERT_EQ(dir.rfind(ReportRoot() + "wakeup/", 0), 0u) << dir;
        // The 7 skips "wakeup/" behind the root. What remains is 14 digits, the suffix and perhaps
        // a dash with a number, as in "20240102030405_0-1/"; three of the cases end in "_0", so
        // their names can need telling apart.
        EXPECT_TRUE(std::regex_match(dir.substr(ReportRoot().size() + 7), std::regex("[0-9]{14}" + test.suffix + "(-[0-9]+)?/")))
            << dir;
        Json::Value record = WakeupTest::ParseJson(ReadFile(dir + "wakeup.json"));
        EXPECT_EQ(record["CmdWords"], "打开空调");
        EXPECT_EQ(record["channel"], 1);
        EXPECT_EQ(record["score"], "0.75");
        EXPECT_EQ(record["DeviceName"], "car-7");
        EXPECT_EQ(record["RomVersion"], "2.1");
        // No location was set and the report came without a wake-up, yet the key is present with
        // an empty text.
        EXPECT_EQ(record["soundLocation"], "");
        EXPECT_EQ(record["sound"], "wakeup.pcm");
        EXPECT_TRUE(std::regex_match(record["Time"].asString(),
            std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
        EXPECT_EQ(logs.Has("handle continous cloud report, decoder type not exist"), test.typeError);
        EXPECT_FALSE(logs.Has("handle continous cloud report, decoder id not exist"));
    }
    // Without a decoder id the data of decoder 0 is asked for.
    LogCapture logs;
    // A score that is already a text passes through unchanged.
    auto reports = Announce(R"({"channel": 1, "score": "s", "decoder_type_id": 0})");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].bytes, (std::vector<uint8_t> {9, 9}));
    EXPECT_EQ(reports[0].score, "s");
    EXPECT_TRUE(logs.Has("handle continous cloud report, decoder id not exist"));
    // No data: a warning and no entry.
    EXPECT_TRUE(Announce(R"({"channel": 5, "DecoderId": 7, "decoder_type_id": 0})").empty());
    // Decoder 7 has data for channel 1 only, so asking for channel 5 finds none.
    EXPECT_TRUE(logs.Has("fail to get cloud data, 5"));
    EXPECT_TRUE(Announce("garbage").empty());
    EXPECT_TRUE(logs.Has("report result parse failed"));
}

// A host location is reported once per decoder, and only by a report with a wake-up.
TEST_F(CdcResultsTest, SoundLocationOncePerDecoder)
{
    StartContinuous();
    EnableReports();
    // Set once for all steps; no step renews it, so a second location for the same decoder would
    // show up as an error.
    mEngine->SetParameter(R"({"SoundLocation": 3})");
    KwsScript::SetCloudReportData(1, 0, {5});
    struct Step {
        std::string type;
        bool withWakeup;
        Json::Value location;
    };
    // The second tdnn step finds its location used up, while e2e still has its own. The conformer
    // report without a wake-up does not use the location up, so the next one still carries 3. The
    // type "other" gets none even on its first report.
    const std::vector<Step> steps = {
        {"tdnn", true, 3u},
        {"tdnn", true, ""},
        {"e2e", true, 3u},
        {"conformer", false, ""},
        {"conformer", true, 3u},
        {"other", true, ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.type);
        auto reports = Announce(R"({"channel": 0, "DecoderId": 1, "decoder_type_id": 0, "report_type": ")" +
            step.type + R"(", "report_with_wakeup": )" + (step.withWakeup ? "true" : "false") + "}");
        ASSERT_EQ(reports.size(), 1u);
        Json::Value record = WakeupTest::ParseJson(ReadFile(mEngine->ReportDir() + "wakeup.json"));
        // Compared as text because 3u is an unsigned Json value and the parsed 3 a signed one,
        // which Json::Value does not treat as equal.
        EXPECT_EQ(record["soundLocation"].toStyledString(), step.location.toStyledString());
    }
}

// Off deletes the stored reports and stops them; the switch reaches the spotter either way.
TEST_F(CdcResultsTest, ReportSwitch)
{
    StartContinuous();
    KwsScript::SetCloudReportData(1, 0, {5});
    const std::string report = R"({"channel": 0, "DecoderId": 1, "decoder_type_id": 4})";
    // Before the switch is set, an announcement hands over nothing even though its data is
    // available.
    EXPECT_TRUE(Announce(report).empty());
    EnableReports();
    ASSERT_EQ(Announce(report).size(), 1u);
    ASSERT_TRUE(Exists(ReportRoot() + "wakeup"));
    LogCapture logs;
    // The value 2 is logged as 0 and acts as off.
    mEngine->SetParameter(R"({"ReportSwitch": 2})");
    EXPECT_TRUE(logs.Has("set report switch: 0"));
    // The whole root goes, not just the wakeup directory below it.
    EXPECT_FALSE(Exists(ReportRoot()));
    EXPECT_TRUE(Announce(report).empty());
    // Covers all calls since the test began, so the list must hold exactly the switch-on from
    // EnableReports and the switch-off above, in that order.
    auto sent = KwsScript::Calls("SetParameter");
    std::vector<Json::Value> switches;
    for (const auto &call : sent) {
        if (call.json.isMember("CloudSwitch")) {
            switches.push_back(call.json["CloudSwitch"]);
        }
    }
    EXPECT_EQ(switches, (std::vector<Json::Value> {true, false}));
}

// Reports need scene 6; a work path that does not resolve keeps the reporter's root.
TEST_F(CdcResultsTest, ReportsNeedTheSceneAndAWorkPath)
{
    // Set before StartContinuous, as the engine takes its paths at Init; the directory is never
    // created, so the path cannot be resolved.
    mParams.mWorkPath = mWork.Path() + "/missing/tmp/";
    StartContinuous();
    LogCapture logs;
    EnableReports();
    EXPECT_TRUE(logs.Has("data path error"));
    // With the path error the switch is not passed on: the last text the spotter got, if there is
    // one, is not a CloudSwitch.
    EXPECT_TRUE(KwsScript::Calls("SetParameter").empty() ||
        !KwsScript::Calls("SetParameter").back().json.isMember("CloudSwitch"));
    KwsScript::SetCloudReportData(1, 0, {5});
    // The switch is on, but the reporter has no root: nothing is stored.
    EXPECT_TRUE(Announce(R"({"channel": 0, "DecoderId": 1, "decoder_type_id": 0})").empty());

    mEngine->SetParameter(R"({"WakeupScene": 4})");
    mEngine->SetParameter(R"({"ReportSwitch": 1})");
    // Clears the lines of the first announcement, so the one looked for below must come from the
    // second.
    logs.Reset();
    // In scene 4 the announcement is still received and logged, but handling ends before the
    // spotter is asked for data, so this count must not move.
    size_t asked = KwsScript::Calls("GetCloudReportData").size();
    EXPECT_TRUE(Announce(R"({"channel": 0, "DecoderId": 1, "decoder_type_id": 0})").empty());
    EXPECT_TRUE(logs.Has("HandleContinousCloudReport enter"));
    EXPECT_EQ(KwsScript::Calls("GetCloudReportData").size(), asked);
}

TEST_F(CdcResultsTest, ReportCounts)
{
    struct Case {
        std::string config;
        uint32_t first;
        uint32_t second;
    };
    // Only an array of exactly two usable numbers is taken. For any other shape shown here both
    // values stay as they were, and a root that is not an object is tolerated.
    const std::vector<Case> cases = {
        {R"({"CloudReprotNum": [10, 20]})", 10, 20},
        {R"({"CloudReprotNum": [10, 20, 30]})", 1, 2},
        {R"({"CloudReprotNum": [10]})", 1, 2},
        {R"({"CloudReprotNum": {"a": 1}})", 1, 2},
        {R"({"CloudReprotNum": [-1, "x"]})", 1, 2},
        {R"(["CloudReprotNum"])", 1, 2},
    };
    InitEngine();
    for (const auto &test : cases) {
        SCOPED_TRACE(test.config);
        // Written after InitEngine and replaced for each case, so the counts have to be read from
        // the file at each call.
        mRes.Write("wakeup_config.json", test.config);
        // These starting values are also what a refused configuration must leave behind, hence the
        // 1 and 2 in the table.
        uint32_t first = 1;
        uint32_t second = 2;
        mEngine->GetReportNum(first, second);
        EXPECT_EQ(first, test.first);
        EXPECT_EQ(second, test.second);
    }
}

}  // namespace
