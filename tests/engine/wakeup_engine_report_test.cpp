// The wake-up record the host and the cloud receive, the keep-report decision and the host's
// rewrite of the last stored record.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "kws_script.h"
#include "vpr_script.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Vpr::Testing::ScopedVprScript;
using AudioEngine::Vpr::Testing::VprScript;
using WakeupTest::Event;

std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every member path of a JSON object ("VprInfo.SNR"), arrays taken as leaves.
void CollectPaths(const Json::Value &value, const std::string &prefix, std::set<std::string> &paths)
{
    if (!value.isObject()) {
        return;
    }
    for (const auto &name : value.getMemberNames()) {
        std::string path = prefix.empty() ? name : prefix + "." + name;
        paths.insert(path);
        CollectPaths(value[name], path, paths);
    }
}

std::set<std::string> Paths(const Json::Value &value)
{
    std::set<std::string> paths;
    CollectPaths(value, "", paths);
    return paths;
}

class WakeupEngineReportTest : public WakeupTest::WakeupEngineFixture {
protected:
    // One verified recognition whose keyword result is text; its event, and the stored record
    // of its report directory (null when no EVENT_REPORT_DIR came).
    Event Recognise(const std::string &text, Json::Value &stored)
    {
        SetReportPath();
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, text}});
        size_t results = mListener->Of(EVENT_WAKEUP_RESULT).size();
        size_t dirs = mListener->Of(EVENT_REPORT_DIR).size();
        SpeakWord();
        EXPECT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, results + 1));
        // The report is handled before the next start is taken.
        StartRecognition();
        mEngine->Cancel();
        stored = Json::Value();
        auto reported = mListener->Of(EVENT_REPORT_DIR);
        if (reported.size() > dirs) {
            stored = WakeupTest::ParseJson(ReadFile(reported.back().text + "/wakeup.json"));
        }
        auto all = mListener->Of(EVENT_WAKEUP_RESULT);
        return all.size() > results ? all[results] : Event();
    }

    ScopedKwsScript mKwsScript;
    ScopedVprScript mVprScript;
};

class WakeupEngineTemplateTest : public WakeupEngineReportTest, public testing::WithParamInterface<const char *> {};

// The first recognition after Init gets the same record template as every later one, with the
// voice print and without it (then no SNR is measured and "noiseSPL" keeps its default).
TEST_P(WakeupEngineTemplateTest, FirstRecordHasTheKeysOfTheSecond)
{
    InitEngine({GetParam()});
    Json::Value firstStored;
    Json::Value secondStored;
    Json::Value first = WakeupTest::ParseJson(Recognise(WakeupTest::WakeupResultText(), firstStored).text);
    Json::Value second = WakeupTest::ParseJson(Recognise(WakeupTest::WakeupResultText(), secondStored).text);
    ASSERT_TRUE(first.isObject());
    EXPECT_EQ(Paths(first), Paths(second));
    for (const auto &path : {"CmdWords", "VprInfo.VerifyInfo", "VexEventWakeupInfo.EnrollWithCloned",
             "VexEventWakeupInfo.SrcDevice", "VexEventWakeupInfo.DstDevice"}) {
        EXPECT_EQ(Paths(first).count(path), 1u) << path;
    }
    EXPECT_EQ(first["VexEventWakeupInfo"]["SrcDevice"], second["VexEventWakeupInfo"]["SrcDevice"]);
    EXPECT_EQ(first["VexEventWakeupInfo"]["SrcDevice"].asString(), "N/A");
    EXPECT_EQ(first["CmdWords"], second["CmdWords"]);
    ASSERT_TRUE(firstStored["wakeups"].isArray());
    ASSERT_TRUE(secondStored["wakeups"].isArray());
    const Json::Value &firstRecord = firstStored["wakeups"][0];
    const Json::Value &secondRecord = secondStored["wakeups"][0];
    EXPECT_EQ(Paths(firstRecord), Paths(secondRecord));
    EXPECT_TRUE(firstRecord["noiseSPL"].isString());
    EXPECT_TRUE(secondRecord["noiseSPL"].isString());
}

INSTANTIATE_TEST_SUITE_P(VoicePrint, WakeupEngineTemplateTest, testing::Values("", "no_vpr"),
    [](const testing::TestParamInfo<const char *> &info) {
        return std::string(*info.param == '\0' ? "On" : "Off");
    });

// Whether a wake-up's report is kept: by the cloud thresholds per channel, by the spotter's own
// verdict when the host gave report deltas, else by the word.
struct KeepRow {
    const char *name;
    std::string parameter;  // given before Init ("" for none)
    double score;
    int channel;
    Json::Value extra;  // further keys of the keyword result
    bool kept;
};

Json::Value Extra(const char *json)
{
    return WakeupTest::ParseJson(json);
}

const std::string THRESHOLDS = R"({"TdnnThres": 0.5, "E2EThres": 0.9})";
const std::string DELTAS = R"({"TdnnReportDelta": 0.1, "E2EReportDelta": 0.2})";

const KeepRow KEEP_ROWS[] = {
    {"TdnnChannelReachesItsThreshold", THRESHOLDS, 0.6, 0, Extra("{}"), true},
    {"TdnnChannelBelowItsThreshold", THRESHOLDS, 0.4, 0, Extra("{}"), false},
    {"E2EChannelBelowItsThreshold", THRESHOLDS, 0.6, 1, Extra("{}"), false},
    {"E2EChannelReachesItsThreshold", THRESHOLDS, 0.95, 1, Extra("{}"), true},
    {"SpotterKeepsThePhrase", DELTAS, 0.8, 0, Extra(R"({"ReportResult": true, "ReportWord": "青穗青穗"})"), true},
    {"SpotterKeepsAnotherWord", DELTAS, 0.8, 0, Extra(R"({"ReportResult": true, "ReportWord": "别的"})"), false},
    {"SpotterDropsThePhrase", DELTAS, 0.8, 0, Extra(R"({"ReportResult": false, "ReportWord": "青穗青穗"})"), false},
    {"SpotterVerdictWithoutWord", DELTAS, 0.8, 0, Extra(R"({"ReportResult": true})"), false},
    {"NoRuleKeepsThePhrase", "", 0.8, 0, Extra("{}"), true},
};

void PrintTo(const KeepRow &row, std::ostream *out)
{
    *out << row.name;
}

class WakeupEngineKeepReportTest : public WakeupEngineReportTest, public testing::WithParamInterface<KeepRow> {};

TEST_P(WakeupEngineKeepReportTest, KeptReportsAloneAreTold)
{
    const KeepRow &row = GetParam();
    std::vector<std::string> texts;
    if (!row.parameter.empty()) {
        texts.push_back(row.parameter);
    }
    InitEngine(texts);
    Json::Value stored;
    Event result = Recognise(WakeupTest::WakeupResultText("青穗青穗", row.score, row.channel, row.extra), stored);
    EXPECT_EQ(result.arg1, 1);
    EXPECT_EQ(mListener->Of(EVENT_REPORT_DIR).size(), row.kept ? 1u : 0u);
    EXPECT_EQ(mEngine->ReportDir().empty(), !row.kept);
    EXPECT_EQ(stored.isObject(), row.kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, WakeupEngineKeepReportTest, testing::ValuesIn(KEEP_ROWS),
    [](const testing::TestParamInfo<KeepRow> &info) { return std::string(info.param.name); });

// The host's "reportInfo" object replaces the last stored record's file around its records.
TEST_F(WakeupEngineReportTest, ReportInfoRewritesTheLastStoredRecord)
{
    InitEngine();
    Json::Value stored;
    (void)Recognise(WakeupTest::WakeupResultText(), stored);
    ASSERT_TRUE(stored["wakeups"].isArray());
    const std::string path = mEngine->ReportDir() + "/wakeup.json";
    mEngine->SetParameter(R"({"reportInfo": {"deviceState": "idle"}})");
    Json::Value rewritten = WakeupTest::ParseJson(ReadFile(path));
    EXPECT_EQ(rewritten["deviceState"].asString(), "idle");
    EXPECT_EQ(rewritten["wakeups"], stored["wakeups"]);
}

}  // namespace
