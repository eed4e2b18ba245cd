/*
 * Checks how WakeupReport builds the JSON record of one wake-up. Init lays down a template, the
 * fill calls write frame range, energies and confidence into it, and HandleWakeupResult adds the
 * verdicts and the voice print engine's answers, returns the styled text and passes labels and
 * scene to the cloud reporter. FakeVprEngine plays the engine and RecordingReporter exposes what
 * was passed on, so both ends are visible without a real engine or files. The caller owns the
 * record and hands it to each call, so Init has to come first; a record without object sections is
 * refused with a log line.
 */
#include "wakeup_report.h"

#include <functional>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "config/clone_info.h"
#include "config/vpr_info.h"
#include "report/cloud_reporter_base.h"
#include "report/wakeup_result_info.h"
#include "support/log_capture.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

// Answers GetParameter from a table and counts the questions.
class FakeVprEngine : public Vpr::IVprEngine {
public:
    explicit FakeVprEngine(std::map<std::string, std::string> answers) : mAnswers(std::move(answers)) {}
    int Init(const Vpr::VprInitInfo &) override { return 0; }
    int SetParameter(const std::string &) override { return 0; }
    std::string GetParameter(const std::string &key) const noexcept override
    {
        ++mQuestions;
        auto it = mAnswers.find(key);
        // An unknown key gives an empty string, which the report takes as no answer, so a test
        // lists just the keys it cares about.
        return it == mAnswers.end() ? "" : it->second;
    }
    int Train(const Vpr::VprPcmBufferList &) override { return 0; }
    int Commit(const std::string &) override { return 0; }
    int Prepare() override { return 0; }
    int Verify(const Vpr::VprPcmBufferList &) override { return 0; }
    int Learn(const std::string &) override { return 0; }
    int Cancel() override { return 0; }

    // Mutable because GetParameter is const. Staying at 0 proves that the engine was not
    // consulted.
    mutable int mQuestions = 0;

private:
    std::map<std::string, std::string> mAnswers;
};

// Keeps what the report record gives the cloud reporter.
class RecordingReporter : public CloudReporterBase {
public:
    // The empty overrides keep directories and files out of these tests; mRecord belongs to the
    // base class, and Record merely makes it readable.
    void Init(const std::string &, uint32_t) override {}
    bool SetReportInfo(bool) override { return false; }
    const Json::Value &Record() const { return mRecord; }
};

// Has the same shape as the template's VerifyInfo but holds the number 0.5 where the template has
// the text "N/A", so a test can tell whether the answer was merged.
const std::string MAINTENANCE = "{\"AlgType_1\":{\"LearnModelScore\":0.5}}";

// Time stamps (14 digits of local time and the microseconds) replaced by "TS".
std::string MaskStamps(const std::string &text)
{
    // Fifteen digits is more than the 14 of the date and time alone, so a stamp matches as one run
    // with its microseconds, while values such as 95 or 12.50 stay readable.
    static const std::regex stamp("\\d{15,}");
    return std::regex_replace(text, stamp, "TS");
}

class WakeupReportTest : public ::testing::Test {
protected:
    void SetUp() override { mReport.Init(mRecord); }

    // Sets the two verdicts that decide the result code and the cloud level; other fields keep the
    // defaults of WakeupResultInfo until a test changes them.
    WakeupResultInfo Info(bool vprPass, bool kws2Success) const
    {
        WakeupResultInfo info;
        info.mVprPass = vprPass;
        info.mKws2Success = kws2Success;
        info.mKeyWords = "qing1 sui4";
        return info;
    }

    WakeupReport mReport;
    Json::Value mRecord;
    std::shared_ptr<RecordingReporter> mReporter = std::make_shared<RecordingReporter>();
    WakeupTest::LogCapture mLog;
};

TEST_F(WakeupReportTest, TemplateText)
{
    // JsonCpp sorts object keys, so the text is stable and pins value types as well as names.
    // VexEventLearnInfo and VexEventVprInfo start as strings and turn into objects once the engine
    // gives a usable answer.
    EXPECT_EQ(mRecord.toStyledString(),
        "{\n"
        "\t\"CmdWords\" : \"\",\n"
        "\t\"KeyWords\" : \"N/A\",\n"
        "\t\"VexEventLearnInfo\" : \"N/A\",\n"
        "\t\"VexEventVprInfo\" : \"N/A\",\n"
        "\t\"VexEventWakeupInfo\" : \n"
        "\t{\n"
        "\t\t\"AsrErrCode\" : 0,\n"
        "\t\t\"AsrScoreInfo\" : \"N/A\",\n"
        "\t\t\"BeginFrame\" : 0,\n"
        "\t\t\"CmdWords\" : \"\",\n"
        "\t\t\"DstDevice\" : \"N/A\",\n"
        "\t\t\"DstVersion\" : \"N/A\",\n"
        "\t\t\"E2EScore\" : \"N/A\",\n"
        "\t\t\"EchoSignalEnergy\" : 0,\n"
        "\t\t\"EndFrame\" : 0,\n"
        "\t\t\"Energy\" : \"N/A\",\n"
        "\t\t\"EnrollWithCloned\" : 0,\n"
        "\t\t\"KeyWords\" : \"N/A\",\n"
        "\t\t\"Result\" : 0,\n"
        "\t\t\"SNR\" : \"N/A\",\n"
        "\t\t\"Scene\" : 0,\n"
        "\t\t\"SignalAngle\" : 0,\n"
        "\t\t\"SrcDevice\" : \"N/A\",\n"
        "\t\t\"SrcVersion\" : \"N/A\"\n"
        "\t},\n"
        "\t\"VprInfo\" : \n"
        "\t{\n"
        "\t\t\"BeginFrame\" : 0,\n"
        "\t\t\"EndFrame\" : 0,\n"
        "\t\t\"Energy\" : \"N/A\",\n"
        "\t\t\"SNR\" : \"N/A\",\n"
        "\t\t\"VerifyInfo\" : \n"
        "\t\t{\n"
        "\t\t\t\"AlgType_1\" : \n"
        "\t\t\t{\n"
        "\t\t\t\t\"LearnModelScore\" : \"N/A\"\n"
        "\t\t\t}\n"
        "\t\t}\n"
        "\t}\n"
        "}\n");
    // Init has to discard what an earlier use left behind, so that one record can serve several
    // recognitions.
    mRecord["extra"] = 1;
    mReport.Init(mRecord);
    EXPECT_FALSE(mRecord.isMember("extra"));
}

TEST_F(WakeupReportTest, CompleteResultText)
{
    FakeVprEngine vpr({{"vpr_maintenance_info", MAINTENANCE}, {"autolearn_maintenance_info", "{\"Count\":2}"}});
    VprInfo border;
    border.mBeginFrame = 12;
    border.mEndFrame = 95;
    // The first number becomes Energy and the second SNR, both as text with two decimals: 12.5
    // gives "12.50" and -3.25 gives "-3.25". These and the border land in VprInfo and in
    // VexEventWakeupInfo.
    mReport.FillVprInfo(mRecord, 12.5F, -3.25F, border);
    mReport.SetConfidenceGrade(mRecord, 2);
    WakeupResultInfo info = Info(true, true);
    // With source 1 and no scene set, the scene is reported as 3, in the record and to the
    // reporter.
    info.mWakeupSource = 1;
    // Adds CloudCheckLevel to the wake-up section; it is 2 here because both verdicts are
    // positive.
    info.mCloudEnable = true;
    // The leading true marks a cloned enrolment. It sets EnrollWithCloned to 1 and lets the four
    // device and version texts replace "N/A".
    info.mCloneInfo = {true, "srcDev", "1.0", "dstDev", "2.0"};
    const std::string text = mReport.HandleWakeupResult(mRecord, info, mReporter, &vpr);
    EXPECT_EQ(text, mRecord.toStyledString());
    // The labels are one compact JSON text stored as a string, so their quotes appear escaped
    // inside the reporter's styled record. They repeat frames, energies and angle from the wake-up
    // section, and their VprInfo is the engine's answer with its time stamp.
    const std::string labels = "{\\\"BeginFrame\\\":12,\\\"EchoSignalEnergy\\\":0,\\\"EndFrame\\\":95,"
                               "\\\"Energy\\\":\\\"12.50\\\",\\\"SNR\\\":\\\"-3.25\\\",\\\"SignalAngle\\\":0,"
                               "\\\"VprInfo\\\":{\\\"AlgType_1\\\":{\\\"LearnModelScore\\\":0.5},"
                               "\\\"TimeStamp\\\":\\\"TS\\\"}}";
    EXPECT_EQ(MaskStamps(text),
        "{\n"
        "\t\"CmdWords\" : \"\",\n"
        "\t\"KeyWords\" : \"qing1 sui4\",\n"
        "\t\"VexEventLearnInfo\" : \n"
        "\t{\n"
        "\t\t\"Count\" : 2,\n"
        "\t\t\"TimeStamp\" : \"TS\"\n"
        "\t},\n"
        "\t\"VexEventVprInfo\" : \n"
        "\t{\n"
        "\t\t\"AlgType_1\" : \n"
        "\t\t{\n"
        "\t\t\t\"LearnModelScore\" : 0.5\n"
        "\t\t},\n"
        "\t\t\"TimeStamp\" : \"TS\"\n"
        "\t},\n"
        "\t\"VexEventWakeupInfo\" : \n"
        "\t{\n"
        "\t\t\"AsrErrCode\" : 0,\n"
        "\t\t\"AsrScoreInfo\" : \"N/A\",\n"
        "\t\t\"BeginFrame\" : 12,\n"
        "\t\t\"CloudCheckLevel\" : 2,\n"
        "\t\t\"CmdWords\" : \"\",\n"
        "\t\t\"DstDevice\" : \"dstDev\",\n"
        "\t\t\"DstVersion\" : \"2.0\",\n"
        "\t\t\"E2EScore\" : \"N/A\",\n"
        "\t\t\"EchoSignalEnergy\" : 0,\n"
        "\t\t\"EndFrame\" : 95,\n"
        "\t\t\"Energy\" : \"12.50\",\n"
        "\t\t\"EnrollWithCloned\" : 1,\n"
        "\t\t\"KeyWords\" : \"qing1 sui4\",\n"
        "\t\t\"Result\" : 0,\n"
        "\t\t\"SNR\" : \"-3.25\",\n"
        "\t\t\"Scene\" : 3,\n"
        "\t\t\"SignalAngle\" : 0,\n"
        "\t\t\"SrcDevice\" : \"srcDev\",\n"
        "\t\t\"SrcVersion\" : \"1.0\",\n"
        "\t\t\"TimeStamp\" : \"TS\"\n"
        "\t},\n"
        "\t\"VprInfo\" : \n"
        "\t{\n"
        "\t\t\"BeginFrame\" : 12,\n"
        "\t\t\"EndFrame\" : 95,\n"
        "\t\t\"Energy\" : \"12.50\",\n"
        "\t\t\"SNR\" : \"-3.25\",\n"
        "\t\t\"VerifyInfo\" : \n"
        "\t\t{\n"
        "\t\t\t\"AlgType_1\" : \n"
        "\t\t\t{\n"
        "\t\t\t\t\"LearnModelScore\" : 0.5\n"
        "\t\t\t}\n"
        "\t\t},\n"
        "\t\t\"VprConfidence\" : 2\n"
        "\t}\n"
        "}\n");
    EXPECT_EQ(MaskStamps(mReporter->Record().toStyledString()),
        "{\n\t\"labels\" : \"" + labels + "\",\n\t\"scene\" : 3\n}\n");
    // One stamp for the whole result.
    EXPECT_EQ(mRecord["VexEventVprInfo"]["TimeStamp"], mRecord["VexEventWakeupInfo"]["TimeStamp"]);
    EXPECT_EQ(mRecord["VexEventLearnInfo"]["TimeStamp"], mRecord["VexEventWakeupInfo"]["TimeStamp"]);

    // The record stays until the next Init.
    mReport.UpdateVprBorder(mRecord, 20, 80);
    // The new border replaces 12 and 95 in both sections, so the two copies cannot drift apart.
    for (const char *section : {"VprInfo", "VexEventWakeupInfo"}) {
        EXPECT_EQ(mRecord[section]["BeginFrame"], 20) << section;
        EXPECT_EQ(mRecord[section]["EndFrame"], 80) << section;
    }
}

TEST_F(WakeupReportTest, MaintenanceAnswers)
{
    struct Case {
        const char *name;
        std::string answer;
        Json::Value vprEvent;  // null: the template's "N/A" stays
        // False where the labels are abandoned because the answer has the wrong type.
        bool labelsGiven;
        const char *error;
    };
    Json::Value parsed;
    parsed["AlgType_1"]["LearnModelScore"] = 0.5;
    // An object is merged into both voice print sections. An empty answer leaves "N/A" and is no
    // error. "[1]" parses but is not an object, so filling fails and no labels are sent. The
    // cut-off text fails already in parsing, which is logged, yet the labels still go out.
    const Case cases[] = {
        {"object", MAINTENANCE, parsed, true, nullptr},
        {"empty", "", Json::Value(), true, nullptr},
        {"not an object", "[1]", Json::Value(), false, "fill vpr info error"},
        {"not JSON", "{\"AlgType_1\":", Json::Value(), true, "parse json error"},
    };
    for (const Case &c : cases) {
        Json::Value record;
        mReport.Init(record);
        auto reporter = std::make_shared<RecordingReporter>();
        // The autolearn key is left unanswered, so VexEventLearnInfo has to keep "N/A" in each
        // case.
        FakeVprEngine vpr({{"vpr_maintenance_info", c.answer}});
        // A capture per case, so that an error line logged for one answer cannot satisfy the check
        // of the next.
        WakeupTest::LogCapture logs;
        (void)mReport.HandleWakeupResult(record, Info(false, true), reporter, &vpr);
        if (c.vprEvent.isNull()) {
            // For the two failing answers the section's content is left open; they are judged by
            // the log line and by whether labels were sent.
            if (c.error == nullptr) {
                EXPECT_EQ(record["VexEventVprInfo"], "N/A") << c.name;
            }
        } else {
            Json::Value expected = c.vprEvent;
            // The stamp depends on the clock, so it is taken from the wake-up section, which also
            // proves that the two sections share it.
            expected["TimeStamp"] = record["VexEventWakeupInfo"]["TimeStamp"];
            EXPECT_EQ(record["VexEventVprInfo"], expected) << c.name;
            EXPECT_EQ(record["VprInfo"]["VerifyInfo"]["AlgType_1"]["LearnModelScore"], 0.5) << c.name;
        }
        EXPECT_EQ(record["VexEventLearnInfo"], "N/A") << c.name;
        EXPECT_EQ(reporter->Record().isMember("labels"), c.labelsGiven) << c.name;
        if (c.error != nullptr) {
            EXPECT_TRUE(logs.Has(6, "VQX WakeupReport", c.error)) << c.name;
        }
        if (c.answer.empty()) {
            // Without an answer the labels carry the template's text in place of an object.
            EXPECT_NE(reporter->Record()["labels"].asString().find("\"VprInfo\":\"N/A\""), std::string::npos);
        }
    }
}

TEST_F(WakeupReportTest, WithoutVoicePrintNothingIsAsked)
{
    FakeVprEngine vpr({{"vpr_maintenance_info", MAINTENANCE}});
    WakeupResultInfo info = Info(false, true);
    info.mNoVpr = true;
    // Runs once with an engine that could answer and once with none; mNoVpr has to give the same
    // outcome for both. The casts give the list a single pointer type.
    for (const Vpr::IVprEngine *engine : {static_cast<const Vpr::IVprEngine *>(&vpr),
             static_cast<const Vpr::IVprEngine *>(nullptr)}) {
        Json::Value record;
        mReport.Init(record);
        const std::string text = mReport.HandleWakeupResult(record, info, mReporter, engine);
        EXPECT_EQ(text.find("TimeStamp"), std::string::npos);
        EXPECT_EQ(record["VexEventVprInfo"], "N/A");
        EXPECT_EQ(record["VexEventLearnInfo"], "N/A");
    }
    // mReporter served both passes, so a null record shows that neither of them passed anything
    // on.
    EXPECT_EQ(vpr.mQuestions, 0);
    EXPECT_TRUE(mReporter->Record().isNull());

    // A voice print that is absent although expected counts as giving no answers.
    info.mNoVpr = false;
    (void)mReport.HandleWakeupResult(mRecord, info, nullptr, nullptr);
    EXPECT_EQ(mRecord["VexEventVprInfo"], "N/A");
    // The stamp is set even though engine and reporter are both null, so it hangs on mNoVpr and
    // not on the engine pointer.
    EXPECT_TRUE(mRecord["VexEventWakeupInfo"].isMember("TimeStamp"));
}

TEST_F(WakeupReportTest, ResultCodeCloudLevelAndScene)
{
    struct Case {
        bool vprPass;
        bool kws2Success;
        int result;
        int cloudLevel;
    };
    // The result code adds 1 for a failed voice print and 2 for a failed second keyword check, so
    // both failing give 3. The cloud level is 0 when the keyword check failed, whatever the voice
    // print says, 1 when it passed alone and 2 when both passed.
    for (const Case c : {Case{false, false, 3, 0}, Case{false, true, 1, 1}, Case{true, false, 2, 0},
             Case{true, true, 0, 2}}) {
        // The result code must be the same with and without the cloud; the level is a member of
        // the record just when the cloud is enabled.
        for (bool cloud : {false, true}) {
            Json::Value record;
            mReport.Init(record);
            WakeupResultInfo info = Info(c.vprPass, c.kws2Success);
            info.mCloudEnable = cloud;
            (void)mReport.HandleWakeupResult(record, info, nullptr, nullptr);
            const Json::Value &wakeupInfo = record["VexEventWakeupInfo"];
            EXPECT_EQ(wakeupInfo["Result"], c.result) << c.vprPass << c.kws2Success;
            EXPECT_EQ(wakeupInfo.isMember("CloudCheckLevel"), cloud);
            if (cloud) {
                EXPECT_EQ(wakeupInfo["CloudCheckLevel"], c.cloudLevel) << c.vprPass << c.kws2Success;
            }
        }
    }
    struct SceneCase {
        uint16_t source;
        int32_t scene;
        int reported;
    };
    // A nonzero scene is reported as given. Scene 0 becomes 3 for source 1 and stays 0 for source
    // 0.
    for (const SceneCase c : {SceneCase{1, 0, 3}, SceneCase{1, 2, 2}, SceneCase{0, 0, 0}, SceneCase{0, 5, 5}}) {
        WakeupResultInfo info = Info(true, true);
        info.mWakeupSource = c.source;
        info.mScene = c.scene;
        (void)mReport.HandleWakeupResult(mRecord, info, mReporter, nullptr);
        // mRecord is not initialised again between the cases, so each call must overwrite the
        // scene of the one before: 3, 2, 0, then 5.
        EXPECT_EQ(mRecord["VexEventWakeupInfo"]["Scene"], c.reported) << c.source << " " << c.scene;
        EXPECT_EQ(mReporter->Record()["scene"], c.reported);
    }
}

TEST_F(WakeupReportTest, NonClonedEnrolmentKeepsTheTemplate)
{
    WakeupResultInfo info = Info(true, true);
    // The texts are filled in although the flag is false, to show that the flag alone decides
    // whether they are used.
    info.mCloneInfo = {false, "srcDev", "1.0", "dstDev", "2.0"};
    (void)mReport.HandleWakeupResult(mRecord, info, nullptr, nullptr);
    EXPECT_EQ(mRecord["VexEventWakeupInfo"]["EnrollWithCloned"], 0);
    for (const char *key : {"SrcDevice", "SrcVersion", "DstDevice", "DstVersion"}) {
        EXPECT_EQ(mRecord["VexEventWakeupInfo"][key], "N/A") << key;
    }
}

TEST_F(WakeupReportTest, LongSectionsAreReportedAndLabelsCut)
{
    // Longer by itself than the 1024 characters the labels may have, so the cut falls inside this
    // value.
    const std::string longText(1500, 'x');
    FakeVprEngine vpr({{"vpr_maintenance_info", "{\"Long\":\"" + longText + "\"}"}});
    const std::string text = mReport.HandleWakeupResult(mRecord, Info(true, true), mReporter, &vpr);
    const std::string labels = mReporter->Record()["labels"].asString();
    // The tail is dropped and the opening keys survive, so labels cut this way no longer parse as
    // JSON.
    EXPECT_EQ(labels.size(), 1024U);
    EXPECT_EQ(labels.compare(0, 12, "{\"BeginFrame"), 0);
    // The logged lengths are those of the styled text, quotes and final newline included. The
    // unanswered learn section is "N/A" with its quotes, 5 characters, plus the newline, hence the
    // 6 in the message.
    const unsigned int vprLength = static_cast<unsigned int>(mRecord["VexEventVprInfo"].toStyledString().size());
    const unsigned int wakeupLength =
        static_cast<unsigned int>(mRecord["VexEventWakeupInfo"].toStyledString().size());
    EXPECT_TRUE(mLog.Has(5, "VQX WakeupReport",
        "VexEvent data len is too big, vpr info len is " + std::to_string(vprLength) + ", learn info len is 6, "
            "wakeup info len is " + std::to_string(wakeupLength)));
    EXPECT_NE(text.find(longText), std::string::npos) << "nothing is cut in the record";
}

TEST_F(WakeupReportTest, RecordsWithoutObjectSectionsAreRefusedWithoutThrowing)
{
    // An object that has the right sections, but as strings. JsonCpp throws when a string value is
    // indexed by key, so the type must be checked before writing.
    Json::Value stringSections(Json::objectValue);
    for (const char *section : {"VprInfo", "VexEventWakeupInfo", "VexEventVprInfo", "VexEventLearnInfo"}) {
        stringSections[section] = "N/A";
    }
    // Marked as cloned, so that the clone fields are among the things to be written.
    WakeupResultInfo cloned = Info(true, true);
    cloned.mCloneInfo = {true, "srcDev", "1.0", "dstDev", "2.0"};
    const VprInfo border{};
    // Gives the calls one signature, so that they can be run against the same set of unusable
    // records.
    const struct {
        const char *name;
        std::function<void(Json::Value &)> write;
    } writes[] = {
        {"FillVprInfo", [&](Json::Value &record) { mReport.FillVprInfo(record, 1.5f, 2.5f, border); }},
        {"UpdateVprBorder", [&](Json::Value &record) { mReport.UpdateVprBorder(record, 1, 2); }},
        {"SetConfidenceGrade", [&](Json::Value &record) { mReport.SetConfidenceGrade(record, 2); }},
        {"FillCloneInfo", [&](Json::Value &record) { mReport.FillCloneInfo(record, cloned.mCloneInfo); }},
        {"CheckVexEventDataSize", [&](Json::Value &record) { mReport.CheckVexEventDataSize(record); }},
        {"HandleWakeupResult",
            [&](Json::Value &record) { (void)mReport.HandleWakeupResult(record, cloned, mReporter, nullptr); }},
    };
    for (const Json::Value &given : {Json::Value("text"), Json::Value(Json::arrayValue), stringSections}) {
        for (const auto &w : writes) {
            // The template itself holds "N/A" strings in such sections, and their length can be
            // measured, so no refusal is expected for this pair.
            if (std::string(w.name) == "CheckVexEventDataSize" && given.isObject()) {
                continue;  // reads the sections only
            }
            Json::Value record = given;
            // Clears the lines of the previous call, so the refusal found below must come from
            // this one.
            mLog.Reset();
            EXPECT_NO_THROW(w.write(record)) << w.name << " on " << given.toStyledString();
            EXPECT_TRUE(mLog.Has(6, "VQX WakeupReport", "report record cannot be written")) << w.name;
        }
    }
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
