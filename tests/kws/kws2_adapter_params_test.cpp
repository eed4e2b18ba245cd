/*
 * Checks how InitParams carries a wakeup_config.json into the Kws2Info record and into the
 * adapter's own model map. A test presets some fields, hands a text to Read, which writes it to
 * disk and runs InitParams on it, and then compares the record. The presets matter as much as the
 * text: they tell a field that was left alone from one that was overwritten, appended to or
 * emptied. Adapter and records last for a whole test, so a second Read starts from what the first
 * one left.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kws/kws2_adapter.h"
#include "kws/kws_test_paths.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"

namespace {
using namespace AudioEngine::Wakeup;
using IntRows = std::vector<std::vector<int32_t>>;

// A path that cannot be opened gives an empty string here, not an error.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The framework builds a new fixture for every test, so presets do not leak from one test to the
// next.
class Kws2AdapterParamsTest : public testing::Test {
protected:
    // Reads a configuration of the given text from a fresh resource directory.
    bool Read(const std::string &config)
    {
        mDir.Write("wakeup_config.json", config);
        // Must be set before InitParams, which finds the configuration through this path.
        mParams->mResPath = mDir.Path();
        return mAdapter.InitParams(mParams, mInfo);
    }

    WakeupTest::TempDir mDir;
    Kws2Adapter mAdapter;
    // Shared with the adapter after InitParams: a later change made here is seen by the adapter's
    // next call.
    std::shared_ptr<WakeupEngineParams> mParams = std::make_shared<WakeupEngineParams>();
    std::shared_ptr<Kws2Info> mInfo = std::make_shared<Kws2Info>();
};

TEST_F(Kws2AdapterParamsTest, FixtureFillsEveryField)
{
    // List values are appended: the preset 0.1 stays in front of the values read, and so does the
    // 9.0 of the loudness list.
    mInfo->mE2ERecognition = {0.1F};
    mInfo->mEnrollLoudParams = {9.0F};
    mInfo->mNoPrune = true;
    ASSERT_TRUE(Read(ReadFile(WakeupTest::WakeupConfigFixture())));

    EXPECT_EQ(mInfo->mE2ERecognition, (std::vector<float>{0.1F, 0.5F, 0.6F, 0.75F}));
    EXPECT_EQ(mInfo->mAsrUnconfidentPhonesNum, (std::array<int32_t, 3>{3, 2, 1}));
    EXPECT_FLOAT_EQ(mInfo->mEnrollSnrThrd, 12.5F);
    EXPECT_TRUE(mInfo->mGetSnrBeforeAsr);
    EXPECT_FLOAT_EQ(mInfo->mSnrThrdForAsr, 8.0F);
    EXPECT_FALSE(mInfo->mAecGetSnrBeforeAsr);
    EXPECT_FLOAT_EQ(mInfo->mAecSnrThrdForAsr, 6.5F);
    EXPECT_EQ(mInfo->mAsrWhiteList, (IntRows{{12, 34, 56}, {7, 8}}));
    EXPECT_TRUE(mInfo->mSkipFrame);
    EXPECT_TRUE(mInfo->mHalfModel);
    EXPECT_TRUE(mInfo->mPcmEncrypt);
    EXPECT_TRUE(mInfo->mNoPrune);  // never set back by the list
    // Four flags that must stay down in the same read that raised the three above, so an entry
    // that sets a wrong flag is noticed.
    EXPECT_FALSE(mInfo->mKwsNodes600);
    EXPECT_FALSE(mInfo->mAecSlide);
    EXPECT_FALSE(mInfo->mEngNasModel);
    EXPECT_FALSE(mInfo->mBinphoneModel);
    // The model map is kept by the adapter, not by the record, hence the getter.
    EXPECT_EQ(mAdapter.GetModelMap(), (std::vector<std::string>{"CN", "EN"}));
    EXPECT_EQ(mInfo->mEnrollLoudParams, (std::vector<float>{9.0F, 0.1F, 0.2F, 0.3F}));
    EXPECT_EQ(mInfo->mEnrollSilThrd, 30);
    EXPECT_FALSE(mInfo->mInsertSilForEnroll);
    EXPECT_TRUE(mInfo->mInsertSilForRecognize);
    EXPECT_EQ(mInfo->mPruneType, (std::array<int32_t, 4>{1, 1, 1, 0}));
}

TEST_F(Kws2AdapterParamsTest, EmptyConfigurationOnlyEmptiesTheWhiteList)
{
    // The white list is the exception among the presets: it is cleared even when its key is
    // absent, while the other fields keep their values.
    mInfo->mAsrWhiteList = {{1}};
    mInfo->mAsrUnconfidentPhonesNum = {4, 5, 6};
    mInfo->mGetSnrBeforeAsr = true;
    ASSERT_TRUE(Read("{}"));
    EXPECT_TRUE(mInfo->mAsrWhiteList.empty());
    EXPECT_EQ(mInfo->mAsrUnconfidentPhonesNum, (std::array<int32_t, 3>{4, 5, 6}));
    EXPECT_TRUE(mInfo->mGetSnrBeforeAsr);
    EXPECT_TRUE(mInfo->mInsertSilForEnroll);
    // The record starts with -1 in this field, which shows that no prune types were read.
    EXPECT_EQ(mInfo->mPruneType[0], -1);
}

TEST_F(Kws2AdapterParamsTest, UnreadableFileFailsAndLeavesTheRecordButKeepsTheParameters)
{
    WakeupTest::LogCapture logs;
    mInfo->mAsrWhiteList = {{1}};
    EXPECT_FALSE(Read("{ not json"));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX Kws2Adapter", "Parse json config file failed"));
    // A failed parse returns before the white list is cleared, unlike a successful read of an
    // empty object.
    EXPECT_EQ(mInfo->mAsrWhiteList, (IntRows{{1}}));
    // Changed only after the failed read; GetResPath still returns it, so the adapter has kept the
    // shared parameter record despite the false result.
    mParams->mDictPath = "/dict/";
    EXPECT_EQ(mAdapter.GetResPath(mInfo), "/dict/");
}

TEST_F(Kws2AdapterParamsTest, LanguageOneReadsTheLanguageDirectorysCopy)
{
    mInfo->mLanguage = 1;
    mInfo->mLanguageDir = "en";
    // Read is not used, because it would write a copy at the top of the directory. With this as
    // the single file, the 7 can come only from the language directory.
    mDir.Write("en/wakeup_config.json", R"({"EnrollSilThrd": 7})");
    mParams->mResPath = mDir.Path();
    ASSERT_TRUE(mAdapter.InitParams(mParams, mInfo));
    EXPECT_EQ(mInfo->mEnrollSilThrd, 7);
}

TEST_F(Kws2AdapterParamsTest, ArrayKeysFollowTheirLengthRules)
{
    struct Case {
        const char *config;
        std::array<int32_t, 3> phones;
        std::array<int32_t, 4> pruneTypes;
        size_t loudParams;
    };
    // The phone counts fill up to three slots: four values lose the last, and a single 1 gives 1,
    // 9, 9. Prune types are taken with four entries and ignored with three. The loudness list has
    // no fixed length, so two values give size 2 and an empty array gives 0.
    const Case cases[] = {
        {R"({"SensibilityParams": {"AsrUnconfidentPhonesNum": [3, 4, 5, 6]}})", {3, 4, 5}, {-1, -1, -1, -1}, 0},
        {R"({"SensibilityParams": {"AsrUnconfidentPhonesNum": [1]}})", {1, 9, 9}, {-1, -1, -1, -1}, 0},
        {R"({"PruneType": [1, 2, 3]})", {9, 9, 9}, {-1, -1, -1, -1}, 0},
        {R"({"PruneType": [0, 1, 2, 3]})", {9, 9, 9}, {0, 1, 2, 3}, 0},
        {R"({"EnrollLoudParams": []})", {9, 9, 9}, {-1, -1, -1, -1}, 0},
        {R"({"EnrollLoudParams": [1, 2]})", {9, 9, 9}, {-1, -1, -1, -1}, 2},
    };
    for (const auto &c : cases) {
        // A new record for each case, since loudness values are appended and would add up over the
        // cases.
        mInfo = std::make_shared<Kws2Info>();
        // The 9 is in none of the arrays, so a 9 in the result marks a slot the read did not
        // touch.
        mInfo->mAsrUnconfidentPhonesNum = {9, 9, 9};
        mInfo->mEnrollSnrThrd = 15.0F;
        ASSERT_TRUE(Read(c.config)) << c.config;
        EXPECT_EQ(mInfo->mAsrUnconfidentPhonesNum, c.phones) << c.config;
        EXPECT_EQ(mInfo->mPruneType, c.pruneTypes) << c.config;
        EXPECT_EQ(mInfo->mEnrollLoudParams.size(), c.loudParams) << c.config;
        // The first two cases have SensibilityParams without this key, so the threshold must keep
        // its preset.
        EXPECT_FLOAT_EQ(mInfo->mEnrollSnrThrd, 15.0F) << c.config;
    }
}

TEST_F(Kws2AdapterParamsTest, WhiteListNeedsOneToNinetyNineRows)
{
    std::string hundredRows = "[";
    // Builds the text [[1],[1],...] with a hundred rows; the comma is left out before the first.
    for (int i = 0; i < 100; ++i) {
        hundredRows += std::string(i == 0 ? "" : ",") + "[1]";
    }
    hundredRows += "]";
    ASSERT_TRUE(Read(R"({"AsrWhiteList": )" + hundredRows + "}"));
    // A list that is too long is dropped as a whole, not cut to the limit, and the read still
    // succeeds.
    EXPECT_TRUE(mInfo->mAsrWhiteList.empty());
    ASSERT_TRUE(Read(R"({"AsrWhiteList": [[1, 2], []]})"));
    // The limit concerns rows, not their contents: an empty row is kept as an empty row.
    EXPECT_EQ(mInfo->mAsrWhiteList, (IntRows{{1, 2}, {}}));
}

TEST_F(Kws2AdapterParamsTest, TruthRuleAcceptsOnlyTrueAndTheTextTrue)
{
    struct Case {
        const char *value;
        bool expected;
    };
    // A value outside the rule means false, not "leave alone": the number 1, null and the
    // capitalised text all clear the flag.
    const Case cases[] = {
        {"true", true}, {R"("true")", true}, {R"("True")", false}, {"1", false}, {"false", false}, {"null", false},
    };
    for (const auto &c : cases) {
        // Presetting the opposite proves that the read wrote the flag. For null it starts as true
        // and has to become false, whereas an absent key would keep it true.
        mInfo->mGetSnrBeforeAsr = !c.expected;
        // The value is pasted in unquoted, so the cases that are texts bring their own quotes.
        ASSERT_TRUE(Read(std::string(R"({"GetSnrBeforeAsr": )") + c.value + "}")) << c.value;
        EXPECT_EQ(mInfo->mGetSnrBeforeAsr, c.expected) << c.value;
    }
}

TEST_F(Kws2AdapterParamsTest, ControlEntriesSetOnlyTheirFlags)
{
    // Raised beforehand and not listed: the list can raise flags but does not lower the ones it
    // leaves out. The unknown entry is passed over without failing the read.
    mInfo->mAecSlide = true;
    ASSERT_TRUE(Read(R"({"ControlParams": ["skip_frame", "unknown"]})"));
    EXPECT_TRUE(mInfo->mSkipFrame);
    EXPECT_TRUE(mInfo->mAecSlide);
    EXPECT_FALSE(mInfo->mHalfModel);
    EXPECT_FALSE(mInfo->mPcmEncrypt);
}

TEST_F(Kws2AdapterParamsTest, WronglyTypedValuesAreSkippedWithAWarningAndTheRestIsRead)
{
    WakeupTest::LogCapture logs;
    mInfo->mEnrollSilThrd = 5;
    mInfo->mSnrThrdForAsr = 1.0F;
    // Ten of the keys have a wrong type. AecSnrThrdForAsr and InsertSilForRecoginize are valid and
    // stand among them to show that reading goes on after a skipped key.
    ASSERT_TRUE(Read(R"({
        "AsrParams": [1],
        "SensibilityParams": {"AsrUnconfidentPhonesNum": [1, "x"], "EnrollSnrThrd": {}},
        "GetSnrBeforeAsr": [true],
        "SnrThrdForAsr": "8",
        "AecSnrThrdForAsr": 2.5,
        "AsrWhiteList": [[1], [{}]],
        "ControlParams": ["skip_frame", 3],
        "ModelMap": "CN",
        "EnrollSilThrd": 3000000000,
        "PruneType": [0, 1, 2, 3.5],
        "InsertSilForRecoginize": "true"
    })"));
    for (const char *key : {"AsrParams", "AsrUnconfidentPhonesNum", "EnrollSnrThrd", "GetSnrBeforeAsr",
             "SnrThrdForAsr", "AsrWhiteList", "ControlParams", "ModelMap", "EnrollSilThrd", "PruneType"}) {
        // Nested keys are reported by their bare name, without the SensibilityParams in front.
        std::string warning = std::string("config key ") + key + " has a wrong type, skipped";
        EXPECT_TRUE(logs.Has(VEX_LOG_WARN, "VQX Kws2Adapter", warning)) << key;
    }
    // An array is taken whole or not at all: the valid 1 before the "x" is not stored either.
    EXPECT_EQ(mInfo->mAsrUnconfidentPhonesNum, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_FALSE(mInfo->mGetSnrBeforeAsr);
    EXPECT_FLOAT_EQ(mInfo->mSnrThrdForAsr, 1.0F);
    EXPECT_FLOAT_EQ(mInfo->mAecSnrThrdForAsr, 2.5F);
    // One bad element in the second row also discards the good first row.
    EXPECT_TRUE(mInfo->mAsrWhiteList.empty());
    // The valid skip_frame comes before the bad 3 and still has no effect, so the entries are
    // checked before any is applied.
    EXPECT_FALSE(mInfo->mSkipFrame);
    EXPECT_TRUE(mAdapter.GetModelMap().empty());
    // 3000000000 is above the 32-bit signed maximum of 2147483647, so it counts as a wrong type
    // and the preset 5 stays.
    EXPECT_EQ(mInfo->mEnrollSilThrd, 5);
    // The 3.5 is not an integer, and it spoils the whole array.
    EXPECT_EQ(mInfo->mPruneType[0], -1);
    // The text "true" is accepted for a flag, so this key is missing from the warnings above.
    EXPECT_TRUE(mInfo->mInsertSilForRecognize);
}

TEST_F(Kws2AdapterParamsTest, DocumentThatIsNoObjectReadsAsEmpty)
{
    // An array is valid JSON, so the read succeeds; the cleared list shows that it is treated like
    // an empty object.
    mInfo->mAsrWhiteList = {{1}};
    EXPECT_TRUE(Read("[1, 2]"));
    EXPECT_TRUE(mInfo->mAsrWhiteList.empty());
}

}  // namespace
