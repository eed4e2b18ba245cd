/*
 * Feeds JSON through the readers that turn configuration files into engine settings, and pins what
 * they do with bad input. Many cases write a small file into a temporary directory, read it
 * through WakeupUtils and compare the target and the log; others use the shared fixture file or
 * pass text or parsed values directly. Targets are often preset to a marker value, because the
 * readers differ in whether bad input leaves a target alone or resets it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "config/wakeup_utils.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

// Some JSON texts below spell this word out, so a change here has to be made there too.
const std::string DEFAULT_WORD = "青穗青穗";

// Builds the path from this source file's own, so a relative __FILE__ is resolved against the
// working directory. __FILE__ must contain a "/": otherwise rfind() returns npos and the file name
// itself stays in the path.
std::string FixturePath()
{
    std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/../fixtures/config/wakeup_config.json";
}

// "[\"a\", \"b\", ...]" of count names, the last one given.
std::string NameArray(size_t count, const std::string &last)
{
    std::string text = "[";
    // Writing i + 1 < count avoids the wrap of count - 1 at zero. A count of 0 still gives one
    // name, the last.
    for (size_t i = 0; i + 1 < count; ++i) {
        text += "\"unknown_" + std::to_string(i) + "\", ";
    }
    return text + "\"" + last + "\"]";
}

class ConfigReadingTest : public ::testing::Test {
protected:
    // All calls share one file name, so a case must be read before the next one is written.
    std::string Config(const std::string &json) { return dir.Write("wakeup_config.json", json); }

    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
};

TEST_F(ConfigReadingTest, FixtureReadsIntoTheEngineSettings)
{
    FeaturesController features;
    WakeupUtils::UpdateFeatures(FixturePath(), features);
    EXPECT_TRUE(features.GetFeature(FEATURE_MULTI_CMDS));
    EXPECT_TRUE(features.GetFeature(FEATURE_DTW_ENABLE));
    EXPECT_TRUE(features.GetFeature(FEATURE_SNR_CHECK));

    EngineConfInfo info;
    WakeupUtils::GetEngineConfInfo(FixturePath(), DEFAULT_WORD, info);
    EXPECT_EQ(info.mWakeupSpes, "k1v2_k2v5_v3");
    EXPECT_EQ(info.mSnrCheckThres, 4U);
    EXPECT_FLOAT_EQ(info.mLowVolumeSnrThres, 6.5f);
    EXPECT_FLOAT_EQ(info.mLowVolumeLevelThres, -42.0f);
    EXPECT_EQ(info.mConfidenceThres, (std::vector<std::vector<float>>{{0.9f, 0.8f}, {0.7f}}));
    // The warning appears although thresholds were read above, so an invalid entry does not
    // discard the valid ones.
    EXPECT_TRUE(logs.Has("confidence thres conf invalid"));

    // This phrase gets thresholds of its own, which differ from those of the default word in the
    // same file.
    EngineConfInfo user;
    WakeupUtils::GetEngineConfInfo(FixturePath(), "小青小青", user);
    EXPECT_EQ(user.mConfidenceThres, (std::vector<std::vector<float>>{{0.6f, 0.5f, 0.4f}}));
}

// A list of 39 names is applied and one of 40 is ignored as a whole, even though its last name is
// known. Entries that are not strings are skipped, but the root must be an object and the list a
// nonempty array.
TEST_F(ConfigReadingTest, FeatureListLimits)
{
    struct Case {
        std::string json;
        bool applied;
    };
    const Case cases[] = {
        {"{\"Features\": " + NameArray(39, "dtw_enable") + "}", true},
        {"{\"Features\": " + NameArray(40, "dtw_enable") + "}", false},
        {"{\"Features\": []}", false},
        {"{\"Features\": \"dtw_enable\"}", false},
        {"{\"Features\": {\"a\": \"dtw_enable\"}}", false},
        {"{\"Features\": [[\"x\"], {\"y\": 1}, \"dtw_enable\"]}", true},
        {"[\"dtw_enable\"]", false},
        {"not json", false},
    };
    for (const Case &c : cases) {
        // A new controller for each case keeps a feature set by an earlier row from counting for
        // this one.
        FeaturesController features;
        WakeupUtils::UpdateFeatures(Config(c.json), features);
        EXPECT_EQ(features.GetFeature(FEATURE_DTW_ENABLE), c.applied) << c.json;
    }
    FeaturesController features;
    WakeupUtils::UpdateFeatures(dir.File("absent.json"), features);
    EXPECT_FALSE(features.GetFeature(FEATURE_DTW_ENABLE));
}

// The three capability parts are joined with "_" only if all are present and scalar; the number 1
// and the value true become "1" and "true". Otherwise the old text stays. The check threshold
// keeps its default of 2 on a negative or quoted number. LowVolumeThres needs exactly two numbers,
// and one bad entry leaves both targets at -FLT_MAX.
TEST_F(ConfigReadingTest, EngineTuningKeys)
{
    struct Case {
        std::string json;
        std::string spes;
        uint32_t snrCheck;
        float lowSnr;
        float lowLevel;
    };
    const std::string old = "old";
    const Case cases[] = {
        {"{\"capability\": {\"kws1\": \"a\", \"kws2\": \"b\"}}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"capability\": {\"kws1\": \"a\", \"kws2\": \"b\", \"vpr\": \"c\"}}", "a_b_c", 2, -FLT_MAX, -FLT_MAX},
        {"{\"capability\": {\"kws1\": 1, \"kws2\": true, \"vpr\": \"c\"}}", "1_true_c", 2, -FLT_MAX, -FLT_MAX},
        {"{\"capability\": {\"kws1\": [1], \"kws2\": \"b\", \"vpr\": \"c\"}}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"capability\": \"a_b_c\"}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"SnrCheckThres\": 7}", old, 7, -FLT_MAX, -FLT_MAX},
        {"{\"SnrCheckThres\": -1}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"SnrCheckThres\": \"7\"}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"LowVolumeThres\": [1.5, 2]}", old, 2, 1.5f, 2.0f},
        {"{\"LowVolumeThres\": [1.5, 2, 3]}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"LowVolumeThres\": [1.5]}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"LowVolumeThres\": [1.5, \"2\"]}", old, 2, -FLT_MAX, -FLT_MAX},
        {"{\"LowVolumeThres\": {\"a\": 1, \"b\": 2}}", old, 2, -FLT_MAX, -FLT_MAX},
    };
    for (const Case &c : cases) {
        EngineConfInfo info;
        // The marker tells a setting that was left alone from one that was emptied.
        info.mWakeupSpes = old;
        WakeupUtils::GetEngineConfInfo(Config(c.json), DEFAULT_WORD, info);
        EXPECT_EQ(info.mWakeupSpes, c.spes) << c.json;
        EXPECT_EQ(info.mSnrCheckThres, c.snrCheck) << c.json;
        EXPECT_FLOAT_EQ(info.mLowVolumeSnrThres, c.lowSnr) << c.json;
        EXPECT_FLOAT_EQ(info.mLowVolumeLevelThres, c.lowLevel) << c.json;
    }
    EXPECT_TRUE(logs.Has("config capability has wrong type"));
    EXPECT_TRUE(logs.Has("config SnrCheckThres has wrong type"));
    EXPECT_TRUE(logs.Has("config LowVolumeThres has wrong type"));

    // A capability that is no object is wrongly typed too.
    logs.Reset();
    EngineConfInfo info;
    WakeupUtils::GetEngineConfInfo(Config("{\"capability\": [\"a\", \"b\", \"c\"]}"), DEFAULT_WORD, info);
    EXPECT_TRUE(info.mWakeupSpes.empty());
    EXPECT_TRUE(logs.Has(VEX_LOG_WARN, "WakeupUtils", "config capability has wrong type"));
}

// The phrase's own entry wins over "Default", which serves phrases without one. Of two valid
// entries with the same text the later counts, even if its matrix is empty. An invalid entry is
// dropped with a warning and the others still apply. If nothing matches, the old matrix stays.
TEST_F(ConfigReadingTest, ConfidenceThresholdsByPhrase)
{
    using Matrix = std::vector<std::vector<float>>;
    struct Case {
        std::string entries;
        std::string phrase;
        Matrix expected;
        // nullptr means that the log is not examined; it does not claim that nothing was logged.
        const char *warning;
    };
    const Matrix old = {{9.0f}};
    const Case cases[] = {
        {"[{\"Text\": \"Default\", \"Threshold\": [[1, 2]]}]", "小青小青", {{1.0f, 2.0f}}, nullptr},
        {"[{\"Text\": \"青穗青穗\", \"Threshold\": [[1]]}]", "小青小青", old, "failed to get confidence thres conf"},
        {"[{\"Text\": \"Default\", \"Threshold\": [[1]]}, {\"Text\": \"青穗青穗\", \"Threshold\": [[2], []]}]",
            DEFAULT_WORD, {{2.0f}, {}}, nullptr},
        {"[{\"Text\": \"Default\", \"Threshold\": [[1]]}, {\"Text\": \"Default\", \"Threshold\": []}]", "x", {},
            nullptr},
        {"[{\"Text\": \"Default\"}, {\"Text\": \"Default\", \"Threshold\": [[3]]}]", "x", {{3.0f}},
            "confidence thres conf invalid"},
        {"[{\"Text\": \"Default\", \"Threshold\": [[\"3\"]]}]", "x", old, "confidence thres conf invalid"},
        {"[{\"Text\": \"Default\", \"Threshold\": [3]}]", "x", old, "confidence thres conf invalid"},
        {"[{\"Text\": [\"Default\"], \"Threshold\": [[3]]}]", "x", old, "confidence thres conf invalid"},
        {"[7, \"Default\"]", "x", old, "confidence thres conf invalid"},
        {"{\"Text\": \"Default\", \"Threshold\": [[3]]}", "x", old, "config ConfidenceThres has wrong type"},
    };
    for (const Case &c : cases) {
        logs.Reset();
        EngineConfInfo info;
        info.mConfidenceThres = old;
        WakeupUtils::GetEngineConfInfo(Config("{\"ConfidenceThres\": " + c.entries + "}"), c.phrase, info);
        EXPECT_EQ(info.mConfidenceThres, c.expected) << c.entries;
        if (c.warning != nullptr) {
            EXPECT_TRUE(logs.Has(c.warning)) << c.entries;
        }
    }
    // Without the key nothing happens, not even a warning.
    logs.Reset();
    EngineConfInfo info;
    WakeupUtils::ParseConfidenceThresh(Json::Value(Json::objectValue), "x", info);
    // jsoncpp reports an error for access by name on an array, so the type has to be tested before
    // the key is looked up.
    WakeupUtils::ParseConfidenceThresh(Json::Value(Json::arrayValue), "x", info);
    EXPECT_TRUE(logs.Records().empty());
}

// The lookup itself does not fall back to "Default": asking for "Other" keeps the earlier matrix
// and logs a warning, though a "Default" entry is there. The fallback is up to the caller.
TEST(ConfidenceLookupTest, LooksUpOneKey)
{
    WakeupTest::LogCapture logs;
    EngineConfInfo info;
    WakeupUtils::GetConfidenceThresh({{"Default", {{1.0f}}}}, "Default", info);
    EXPECT_EQ(info.mConfidenceThres, (std::vector<std::vector<float>>{{1.0f}}));
    WakeupUtils::GetConfidenceThresh({{"Default", {{2.0f}}}}, "Other", info);
    EXPECT_EQ(info.mConfidenceThres, (std::vector<std::vector<float>>{{1.0f}}));
    EXPECT_TRUE(logs.Has("failed to get confidence thres conf"));
}

// An empty array and a wrong type both give an empty vector, so the result alone does not tell
// them apart. In a matrix an empty row is kept as a row, while one entry that is no array empties
// the whole result.
TEST(FloatArrayTest, ConvertsNumbersOnly)
{
    Json::Value numbers(Json::arrayValue);
    numbers.append(1);
    numbers.append(2.5);
    EXPECT_EQ(WakeupUtils::GetFloatArray(numbers), (std::vector<float>{1.0f, 2.5f}));
    EXPECT_TRUE(WakeupUtils::GetFloatArray(Json::Value(Json::arrayValue)).empty());
    EXPECT_TRUE(WakeupUtils::GetFloatArray(Json::Value("1")).empty());
    Json::Value matrix(Json::arrayValue);
    matrix.append(numbers);
    matrix.append(Json::Value(Json::arrayValue));
    EXPECT_EQ(WakeupUtils::Get2DimFloatArray(matrix), (std::vector<std::vector<float>>{{1.0f, 2.5f}, {}}));
    matrix.append(Json::Value("x"));
    EXPECT_TRUE(WakeupUtils::Get2DimFloatArray(matrix).empty());
}

// Some answers hold without any file, such as "true" for GB and "unavailable" for IT, while NL
// depends on the SupportCountry list. The comparison is case-sensitive, as DE and de differ.
TEST_F(ConfigReadingTest, CapabilityByCountry)
{
    struct Case {
        std::string country;
        const char *answer;
    };
    const Case fromFixture[] = {
        {"", "false"}, {"GB", "true"}, {"MX", "true"}, {"DE", "unavailable"}, {"ZA", "unavailable"},
        {"gb", "true"}, {"NL", "true"}, {"US", "false"}, {"de", "false"},
    };
    for (const Case &c : fromFixture) {
        EXPECT_EQ(WakeupUtils::GetEngCapability(FixturePath(), c.country), c.answer) << c.country;
    }
    EXPECT_EQ(WakeupUtils::GetEngCapability(dir.File("absent.json"), "GB"), "true");
    EXPECT_EQ(WakeupUtils::GetEngCapability(dir.File("absent.json"), "IT"), "unavailable");
    EXPECT_EQ(WakeupUtils::GetEngCapability(dir.File("absent.json"), "NL"), "false");

    struct FileCase {
        std::string json;
        const char *answer;
    };
    // 299 entries are accepted and 300 are refused as a whole, although NL is in both lists.
    // Entries of other types are skipped.
    const FileCase files[] = {
        {"{\"SupportCountry\": " + NameArray(299, "NL") + "}", "true"},
        {"{\"SupportCountry\": " + NameArray(300, "NL") + "}", "false"},
        {"{\"SupportCountry\": []}", "false"},
        {"{\"SupportCountry\": \"NL\"}", "false"},
        {"{\"SupportCountry\": [{\"NL\": 1}, [\"NL\"], \"NL\"]}", "true"},
    };
    for (const FileCase &c : files) {
        // The text is cut to 40 characters because the long lists would flood a failure message.
        EXPECT_EQ(WakeupUtils::GetEngCapability(Config(c.json), "NL"), c.answer) << c.json.substr(0, 40);
    }
}

// The refresh needs the end-to-end feature, a language other than English and a word other than
// the default. Each false expectation breaks one of these conditions.
TEST(NeedRefreshFeaturesTest, OnlyChineseE2EWithAUserWord)
{
    FeaturesController features;
    features.SetFeature(FEATURE_LP_DNN_E2E, true);
    EXPECT_TRUE(WakeupUtils::NeedRefreshFeatures(features, "小青小青"));
    EXPECT_FALSE(WakeupUtils::NeedRefreshFeatures(features, DEFAULT_WORD));
    features.mLanguage = LANGUAGE_ENGLISH;
    EXPECT_FALSE(WakeupUtils::NeedRefreshFeatures(features, "小青小青"));
    features.mLanguage = 0;
    features.SetFeature(FEATURE_LP_DNN_E2E, false);
    EXPECT_FALSE(WakeupUtils::NeedRefreshFeatures(features, "小青小青"));
}

// Two kinds of failure have different effects. Empty text, broken JSON or a root that is no object
// leaves both outputs as they were. Within a readable object a missing or wrongly typed key resets
// its output to false or 0. Only the exact text "true" or the JSON value true enables the filter,
// so "TRUE" does not.
TEST(FilterCfgInfoTest, ReadsTheVoicePrintFilterText)
{
    struct Case {
        const char *text;
        bool enable;
        float cutoff;
        const char *log;
    };
    const Case cases[] = {
        {R"({"filter_enable": "true", "filter_cutoff_freq": 100})", true, 100.0f,
            "filter enable:true, cutoff freq:100.000000"},
        {R"({"filter_enable": true, "filter_cutoff_freq": 3.5})", true, 3.5f, nullptr},
        {"{}", false, 0.0f, "filter enable:false, cutoff freq:0.000000"},
        {R"({"filter_enable": "TRUE"})", false, 0.0f, nullptr},
        {R"({"filter_enable": ["true"], "filter_cutoff_freq": "100"})", false, 0.0f,
            "config filter_cutoff_freq has wrong type"},
        {"", true, 5.0f, "filter info is empty"},
        {"{broken", true, 5.0f, "parse filterinfo json error"},
        {"[1, 2]", true, 5.0f, "parse filterinfo json error"},
    };
    for (const Case &c : cases) {
        WakeupTest::LogCapture logs;
        // These presets match no reset value, so untouched outputs can be told from reset ones.
        bool enable = true;
        float cutoff = 5.0f;
        WakeupUtils::GetFilterCfgInfo(c.text, enable, cutoff);
        EXPECT_EQ(enable, c.enable) << c.text;
        EXPECT_FLOAT_EQ(cutoff, c.cutoff) << c.text;
        if (c.log != nullptr) {
            EXPECT_TRUE(logs.Has(c.log)) << c.text;
        }
    }
}

// The version comes back with a leading ".", so 2.1.0 reads ".2.1.0". A file that parses but has
// no usable version gives a lone ".", while a missing or unparsable file gives an empty string.
TEST_F(ConfigReadingTest, VendorVersion)
{
    EXPECT_EQ(WakeupUtils::GetVendorVersion(dir.File("absent")), "");
    EXPECT_TRUE(logs.Has("Vendor version file is not exist"));
    EXPECT_EQ(WakeupUtils::GetVendorVersion(dir.Write("v1", "{\"Version\": \"2.1.0\"}")), ".2.1.0");
    EXPECT_TRUE(logs.Has("Vendor version: .2.1.0"));
    EXPECT_EQ(WakeupUtils::GetVendorVersion(dir.Write("v2", "{}")), ".");
    EXPECT_EQ(WakeupUtils::GetVendorVersion(dir.Write("v3", "{\"Version\": {}}")), ".");
    EXPECT_EQ(WakeupUtils::GetVendorVersion(dir.Write("v4", "{\"Version\": ")), "");
    EXPECT_TRUE(logs.Has("Parse json file failed"));
    // A directory exists but does not parse as a file.
    EXPECT_EQ(WakeupUtils::GetVendorVersion(dir.Path()), "");
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
