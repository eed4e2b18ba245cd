/*
 * Checks how a tool turns Chinese text into pinyin and phone readings from a dictionary on disk,
 * and how it behaves when that dictionary cannot be opened. Words are looked up one character at a
 * time and the results are added to two lists owned by the caller. A failed open under the first
 * file names switches the whole process to the numbered ones, so those cases run in child
 * processes.
 */
#include "dictionary_tool.h"

#include <string>

#include <gtest/gtest.h>

#include "kws/eval/rating_child.h"
#include "kws/eval/rating_dictionary.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"
#include "wakeup_conf.h"

using AudioEngine::Speech::Utils::DictionaryTool;
using AudioEngine::Wakeup::WakeupConf;
using Readings = DictionaryTool::Readings;

namespace {
constexpr const char *TAG = "DictionaryTool";

class DictionaryToolTest : public testing::Test {
protected:
    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(DictionaryToolTest, LooksWordsUpCharacterByCharacterAndAppends)
{
    ASSERT_TRUE(WakeupTest::WriteRatingDictionary(mDir.Path()));
    DictionaryTool tool;
    ASSERT_TRUE(tool.Init(mDir.Path()));
    // A character with two readings has both in one row. 龙, a and 1 have no entry: they are logged
    // and skipped, and the call still returns true. 无 has pinyin but no phones, so 无马 gives two
    // pinyin rows and one phone row, and the lists cannot be matched by index.
    const struct {
        std::u16string word;
        Readings pinyins;
        Readings phones;
        size_t notFound;
    } cases[] = {
        {u"行", {{"xing2", "hang2"}}, {{"x ing2", "h ang2"}}, 0},
        {u"a1行", {{"xing2", "hang2"}}, {{"x ing2", "h ang2"}}, 2},
        {u"天空龙马", {{"tian1"}, {"kong1"}, {"ma3"}}, {{"t ian1"}, {"k ong1"}, {"m a3"}}, 1},
        {u"无马", {{"wu2"}, {"ma3"}}, {{"m a3"}}, 0},
    };
    for (const auto &c : cases) {
        mLog.Reset();
        Readings pinyins;
        Readings phones;
        EXPECT_TRUE(tool.ChnWordsToPinyinPhone(c.word, pinyins, phones));
        EXPECT_EQ(pinyins, c.pinyins);
        EXPECT_EQ(phones, c.phones);
        EXPECT_EQ(mLog.Count("Not found the word"), c.notFound);
    }
    // Starts non-empty to show that the call appends to what is there, even when the same word
    // comes twice.
    Readings pinyins{{"kept"}};
    Readings phones;
    EXPECT_TRUE(tool.ChnWordsToPinyinPhone(u"马", pinyins, phones));
    EXPECT_TRUE(tool.ChnWordsToPinyinPhone(u"马", pinyins, phones));
    EXPECT_EQ(pinyins, (Readings{{"kept"}, {"ma3"}, {"ma3"}}));
    EXPECT_EQ(phones, (Readings{{"m a3"}, {"m a3"}}));

    // The log was last reset in the final round of the loop, so the missing warning shows that
    // reopening worked under the unnumbered names.
    EXPECT_TRUE(tool.CloseChnG2pDict());
    EXPECT_TRUE(tool.OpenChnG2pDict(mDir.Path()));
    EXPECT_FALSE(mLog.Has(VEX_LOG_WARN, TAG, "Open Chn G2p Dict failed, try new conf"));
}

TEST_F(DictionaryToolTest, WithoutADictionaryObjectEveryOperationRefuses)
{
    Readings pinyins;
    Readings phones;
    {
        // The inner block destroys the tool before the last count is taken.
        DictionaryTool tool;
        EXPECT_FALSE(tool.Init(""));
        EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, "path is null"));
        EXPECT_FALSE(tool.ChnWordsToPinyinPhone(u"马", pinyins, phones));
        EXPECT_FALSE(tool.OpenChnG2pDict(mDir.Path()));
        EXPECT_FALSE(tool.CloseChnG2pDict());
        EXPECT_EQ(mLog.Count("TrieUtil is nullptr"), 3U);
    }
    EXPECT_EQ(mLog.Count("TrieUtil is nullptr"), 4U);  // the close of the destructor
    EXPECT_TRUE(pinyins.empty() && phones.empty());
}

// The switch to the numbered names is for good, so each case runs in a child of its own.
TEST_F(DictionaryToolTest, MissingDictionarySwitchesToTheNumberedNames)
{
    // This style starts the binary again for the child, so it does not inherit the state of the
    // parent's memory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An EXPECT that fails in the child would not fail the parent, so the checks are gathered in
    // bools and reported through the exit status.
    EXPECT_EXIT(
        {
            WakeupTest::LogCapture log;
            const bool written = WakeupTest::WriteRatingDictionary(mDir.Path(), true);
            DictionaryTool tool;
            const bool opened = tool.Init(mDir.Path());
            Readings pinyins;
            Readings phones;
            const bool found = tool.ChnWordsToPinyinPhone(u"马", pinyins, phones) && pinyins == Readings{{"ma3"}};
            WakeupTest::ExitChild(written && opened && found &&
                    log.Has(VEX_LOG_WARN, TAG, "Open Chn G2p Dict failed, try new conf") &&
                    WakeupConf::GetFilterList() == "/kws2_domainDict_11.dat",
                mDir);
        },
        testing::ExitedWithCode(0), "");
    // No dictionary is written here, so both naming schemes fail, yet the numbered names stay in
    // force.
    EXPECT_EXIT(
        {
            WakeupTest::LogCapture log;
            DictionaryTool tool;
            const bool refused = !tool.Init(mDir.Path());
            WakeupTest::ExitChild(refused && log.Has(VEX_LOG_ERROR, TAG, "Open Chn G2p Dict failed") &&
                    WakeupConf::GetChnTrie() == "/kws2_domainDict_02.dat",
                mDir);
        },
        testing::ExitedWithCode(0), "");
}
