/*
 * Checks the lookup layer that joins a trie with a mapped heap file: the trie maps a word to a
 * heap offset, and the zero-terminated entry found there is cut at TABs into fields. The fixture
 * writes one Chinese and one English pair, which are opened and closed independently of each
 * other. Most failures show only as an empty result or false, so the tables pair each call with
 * the log message that tells the causes apart.
 */
#include "trie_utils.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dict_pair_fixture.h"
#include "support/log_capture.h"
#include "support/mapped_files.h"
#include "support/temp_dir.h"
#include "vex_log.h"

using AudioEngine::Speech::Utils::DArrayTrie;
using AudioEngine::Speech::Utils::TrieUtils;
using Fields = TrieUtils::Fields;
using Readings = TrieUtils::Readings;
using WakeupTest::IsMapped;

namespace {
constexpr const char *TAG = "TRY_CATCH_UTILS";

// Fields alternate py and ph for each character, with one reading after another. "中国" has two
// characters, so a reading takes 4 fields and its 8 fields are two readings; "三个字" takes 6 and has
// 12. "长长" has 3 fields on purpose, one short of a single reading.
const WakeupTest::DictEntries CHINESE = {
    {"中", {"zhong1", "zh ong1", "zhong4", "zh ong4"}},
    {"国", {"guo2", "g uo2"}},
    {"中国", {"zhong1", "zh ong1", "guo2", "g uo2", "zhong4", "zh ong4", "guo2", "g uo2"}},
    {"三个字", {"san1", "s an1", "ge4", "g e4", "zi4", "z i4", "san4", "s an4", "ge3", "g e3", "zi1", "z i1"}},
    {"长长", {"chang2", "ch ang2", "chang2"}},
    {"ab", {"a", "b"}},
};
// English entries have no py fields: each field is a whole alternative ph.
const WakeupTest::DictEntries ENGLISH = {
    {"hello", {"HH AH L OW", "HH EH L OW"}},
};

class TrieUtilsTest : public testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can rely on both
    // pairs being on disk.
    void SetUp() override
    {
        ASSERT_TRUE(WakeupTest::WriteDictPair(mDir.Path(), "/chn-darts.dic", "/chn_heap", CHINESE));
        ASSERT_TRUE(WakeupTest::WriteDictPair(mDir.Path(), "/eng-darts.dic", "/eng_heap", ENGLISH));
    }

    bool OpenBoth(TrieUtils &trie) const
    {
        // Chinese goes first, and the short circuit leaves English untouched if that fails.
        return trie.TrieChnOpen(mDir.File("chn-darts.dic"), mDir.File("chn_heap")) &&
               trie.TrieEngOpen(mDir.File("eng-darts.dic"), mDir.File("eng_heap"));
    }

    // A pair whose heap is written as given: keys map to the given offsets.
    void WriteRawPair(const std::vector<std::pair<std::string, int32_t>> &keys, const std::string &heap) const
    {
        // The keys must come in ascending order, because Build refuses others. The offsets are
        // stored unchecked against the heap, which lets a test point a word outside it. The
        // function returns void because the fatal assertions need that.
        std::vector<std::string> words;
        std::vector<int32_t> offsets;
        for (const auto &key : keys) {
            words.push_back(key.first);
            offsets.push_back(key.second);
        }
        DArrayTrie trie;
        ASSERT_EQ(trie.Build(words.size(), words, offsets.data()), 0);
        ASSERT_EQ(trie.Save(mDir.File("raw.dic")), 0);
        mDir.Write("raw_heap", heap);
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(TrieUtilsTest, SearchesCutTheEntryOfTheWord)
{
    TrieUtils trie;
    ASSERT_TRUE(OpenBoth(trie));
    // The single-word searches take every second field of the entry: py the even positions, ph the
    // odd ones, so the four fields of "中" give two of each.
    EXPECT_EQ(trie.TrieChnWordPySearch("中"), (Fields{"zhong1", "zhong4"}));
    EXPECT_EQ(trie.TrieChnWordPhSearch("中"), (Fields{"zh ong1", "zh ong4"}));
    EXPECT_EQ(trie.TrieChnWordPySearch(u"国"), (Fields{"guo2"}));
    EXPECT_EQ(trie.TrieChnWordPhSearch(u"国"), (Fields{"g uo2"}));
    // Of the three fields only position 1 is a ph, so the incomplete entry still gives one result
    // here.
    EXPECT_EQ(trie.TrieChnWordPhSearch("长长"), (Fields{"ch ang2"}));
    // The words searches group the fields by reading: 8 fields at 4 per reading give two readings,
    // each with one item per character.
    EXPECT_EQ(trie.TrieChnWordsPySearch("中国"), (Readings{{"zhong1", "guo2"}, {"zhong4", "guo2"}}));
    EXPECT_EQ(trie.TrieChnWordsPhSearch(u"中国"), (Readings{{"zh ong1", "g uo2"}, {"zh ong4", "g uo2"}}));
    EXPECT_EQ(trie.TrieChnWordsPySearch(u"三个字"), (Readings{{"san1", "ge4", "zi4"}, {"san4", "ge3", "zi1"}}));
    EXPECT_EQ(trie.TrieEngWordPhSearch("hello"), (Fields{"HH AH L OW", "HH EH L OW"}));
    EXPECT_EQ(trie.TrieEngWordPhSearch(u"hello"), (Fields{"HH AH L OW", "HH EH L OW"}));
    EXPECT_TRUE(trie.TrieChnWordsExist(u"中国"));
    EXPECT_FALSE(trie.TrieChnWordsExist("中国人"));
    EXPECT_TRUE(trie.TrieEngWordExist(u"hello"));
    EXPECT_FALSE(trie.TrieEngWordExist("hell"));
    // A word ends at its first zero byte.
    EXPECT_EQ(trie.TrieChnWordPySearch(std::string("ab\0c", 4)), (Fields{"a"}));
    EXPECT_TRUE(trie.TrieChnWordsExist(std::string("ab\0c", 4)));
    EXPECT_FALSE(mLog.Has(""));

    // Fewer fields than one reading of the word: nothing, and nothing to say about it.
    EXPECT_TRUE(trie.TrieChnWordsPySearch("长长").empty());
    EXPECT_FALSE(mLog.Has(""));

    const struct {
        std::function<bool()> empty;
        const char *message;
    } absent[] = {
        {[&] { return trie.TrieChnWordsPySearch("人").empty(); }, "chn words py Search failed: -1"},
        {[&] { return trie.TrieChnWordsPhSearch("人").empty(); }, "chn words ph Search failed: -1"},
        {[&] { return trie.TrieChnWordPySearch(u"人").empty(); }, "chn word py Search failed: -1"},
        {[&] { return trie.TrieChnWordPhSearch("人").empty(); }, "chn word ph Search failed: -1"},
        {[&] { return trie.TrieEngWordPhSearch(u"world").empty(); }, "dic eng ph Search failed: -1"},
    };
    for (const auto &c : absent) {
        // The reset ties each message to its own call; the searches log different texts for the
        // same missing word.
        mLog.Reset();
        EXPECT_TRUE(c.empty()) << c.message;
        EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, c.message)) << c.message;
    }
}

TEST_F(TrieUtilsTest, HeapsAreCutAsWrittenAndReadOnlyInsideTheMapping)
{
    // "dup" has a doubled TAB; "far" points past the end; "open" runs to the end without a zero byte.
    const std::string heap = std::string("a1\t\tb1\0", 7) + "x\ty";
    WriteRawPair({{"dup", 0}, {"far", static_cast<int32_t>(heap.size())}, {"open", 7}}, heap);
    TrieUtils trie;
    ASSERT_TRUE(trie.TrieChnOpen(mDir.File("raw.dic"), mDir.File("raw_heap")));
    // The doubled TAB adds no empty field: "b1" is at position 1 and is found as ph. Were the
    // empty field kept, "b1" would move to position 2 and be read as py.
    EXPECT_EQ(trie.TrieChnWordPySearch("dup"), (Fields{"a1"}));
    EXPECT_EQ(trie.TrieChnWordPhSearch("dup"), (Fields{"b1"}));
    const struct {
        std::function<bool()> empty;
        const char *message;
    } refused[] = {
        {[&] { return trie.TrieChnWordPySearch("far").empty(); }, "heap offset 10 is beyond the heap"},
        {[&] { return trie.TrieChnWordsPhSearch("far").empty(); }, "heap offset 10 is beyond the heap"},
        {[&] { return trie.TrieChnWordPhSearch("open").empty(); }, "heap entry at 7 has no end"},
        {[&] { return trie.TrieChnWordsPySearch("open").empty(); }, "heap entry at 7 has no end"},
    };
    for (const auto &c : refused) {
        mLog.Reset();
        EXPECT_TRUE(c.empty()) << c.message;
        EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, c.message)) << c.message;
    }
}

TEST_F(TrieUtilsTest, EveryOperationNamesAClosedDictionaryAndAFailedConversion)
{
    // Half of a surrogate pair has no UTF-8 form, and a lone continuation byte is not valid UTF-8,
    // so each fails one direction of conversion.
    const std::u16string lone(1, u'\xD800');
    const std::string stray = "\x80";
    TrieUtils trie;
    // The calls with the lone surrogate expect the conversion message although nothing is open, so
    // for UTF-16 input the conversion is checked first. The exist queries report a closed
    // dictionary only at info level, unlike the searches.
    const struct {
        std::function<bool()> failed;
        int level;
        const char *message;
    } cases[] = {
        {[&] { return trie.TrieChnWordsPySearch("中").empty(); }, VEX_LOG_ERROR, "py search dic chn not open"},
        {[&] { return trie.TrieChnWordsPhSearch("中").empty(); }, VEX_LOG_ERROR, "chn ph search dic chn not open"},
        {[&] { return trie.TrieChnWordPySearch("中").empty(); }, VEX_LOG_ERROR, "g2p heap addr is null"},
        {[&] { return trie.TrieChnWordPhSearch(u"中").empty(); }, VEX_LOG_ERROR, "chn ph search dic chn not open"},
        {[&] { return !trie.TrieChnWordsExist(u"中"); }, VEX_LOG_INFO, "chn exist dic chn not open"},
        {[&] { return trie.TrieEngWordPhSearch("hello").empty(); }, VEX_LOG_ERROR, "eng ph search dic eng not open"},
        {[&] { return !trie.TrieEngWordExist("hello"); }, VEX_LOG_INFO, "eng exist dic eng not open"},
        {[&] { return trie.TrieChnWordsPySearch(lone).empty(); }, VEX_LOG_ERROR, "convert utf16 to utf8 failed"},
        {[&] { return trie.TrieChnWordsPhSearch(lone).empty(); }, VEX_LOG_ERROR,
            "chn ph search convert utf16 to utf8 failed"},
        {[&] { return trie.TrieChnWordPySearch(lone).empty(); }, VEX_LOG_ERROR,
            "chn py search convert utf16 to utf8 failed"},
        {[&] { return trie.TrieChnWordPhSearch(lone).empty(); }, VEX_LOG_ERROR,
            "chn ph search convert utf16 to utf8 failed"},
        {[&] { return !trie.TrieChnWordsExist(lone); }, VEX_LOG_ERROR, "chn exist convert utf16 to utf8 failed"},
        {[&] { return trie.TrieEngWordPhSearch(lone).empty(); }, VEX_LOG_ERROR,
            "eng ph search convert utf16 to utf8 failed"},
        {[&] { return !trie.TrieEngWordExist(lone); }, VEX_LOG_ERROR, "eng exist convert utf16 to utf8 failed"},
        {[&] { return trie.SplitWordsToWord(lone).empty(); }, VEX_LOG_ERROR, "split convert utf16 to utf8 failed"},
    };
    // The first round runs on an object that never opened anything, the second after an open and a
    // close, which must leave the same state.
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            mLog.Reset();
            EXPECT_TRUE(c.failed()) << c.message;
            EXPECT_TRUE(mLog.Has(c.level, TAG, c.message)) << c.message;
        }
        // The same holds once both dictionaries were open and closed again.
        ASSERT_TRUE(OpenBoth(trie));
        EXPECT_TRUE(trie.TrieChnClose());
        EXPECT_TRUE(trie.TrieEngClose());
    }

    // Both dictionaries are open here, so a closed one cannot be the reason for the empty results
    // below.
    ASSERT_TRUE(OpenBoth(trie));
    const struct {
        std::function<bool()> failed;
        const char *message;
    } utf8[] = {
        {[&] { return trie.TrieChnWordsPySearch(stray).empty(); }, "py search convert utf8 to utf16 failed"},
        {[&] { return trie.TrieChnWordsPhSearch(stray).empty(); }, "chn ph search convert utf8 to utf16 failed"},
    };
    for (const auto &c : utf8) {
        mLog.Reset();
        EXPECT_TRUE(c.failed()) << c.message;
        EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, c.message)) << c.message;
    }
}

TEST_F(TrieUtilsTest, OpenRefusalsLeaveTheLanguageClosed)
{
    const std::string chnTrie = mDir.File("chn-darts.dic");
    const std::string chnHeap = mDir.File("chn_heap");
    // A file of zero bytes exists but cannot be mapped, so it fails like a missing heap.
    const std::string emptyHeap = mDir.Write("empty_heap", "");
    TrieUtils trie;
    const struct {
        std::function<bool()> open;
        bool chinese;
        const char *message;
    } cases[] = {
        {[&] { return trie.TrieChnOpen("", chnHeap); }, true, "triePath or heapPath is null"},
        {[&] { return trie.TrieChnOpen(chnTrie, ""); }, true, "triePath or heapPath is null"},
        {[&] { return trie.TrieChnOpen(mDir.File("missing.dic"), chnHeap); }, true, "dic chn open failed"},
        {[&] { return trie.TrieChnOpen(chnTrie, mDir.File("missing_heap")); }, true, "heap chn open failed"},
        {[&] { return trie.TrieChnOpen(chnTrie, emptyHeap); }, true, "heap chn open failed"},
        {[&] { return trie.TrieEngOpen("", "x"); }, false, "trie path or heap path is null"},
        {[&] { return trie.TrieEngOpen(mDir.File("missing.dic"), chnHeap); }, false, "dic eng open failed"},
        {[&] { return trie.TrieEngOpen(chnTrie, mDir.File("missing_heap")); }, false, "heap eng open failed"},
    };
    for (const auto &c : cases) {
        // Every case starts with both languages open, which shows that a failed open also drops
        // the dictionary that was open before it.
        ASSERT_TRUE(OpenBoth(trie));
        mLog.Reset();
        EXPECT_FALSE(c.open()) << c.message;
        EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, c.message)) << c.message;
        // These words are in the dictionaries opened above, so not finding them means the language
        // is closed.
        EXPECT_FALSE(c.chinese ? trie.TrieChnWordsExist("中") : trie.TrieEngWordExist("hello")) << c.message;
        // A failed Chinese open must release the Chinese heap mapping, while a failed English open
        // must leave it alone.
        EXPECT_EQ(IsMapped(chnHeap), !c.chinese) << c.message;
    }
}

TEST_F(TrieUtilsTest, NoHeapMappingOutlivesReopenCloseOrDestruction)
{
    const std::string chnHeap = mDir.File("chn_heap");
    const std::string engHeap = mDir.File("eng_heap");
    {
        TrieUtils trie;
        ASSERT_TRUE(OpenBoth(trie));
        // Opening again without a close must replace the mapping: the count below stays at 1
        // instead of growing to 2.
        ASSERT_TRUE(OpenBoth(trie));
        EXPECT_EQ(WakeupTest::MappingCount(chnHeap), 1U);
        EXPECT_TRUE(trie.TrieChnClose());
        EXPECT_FALSE(IsMapped(chnHeap));
        // Closing a language that is already closed succeeds as well.
        EXPECT_TRUE(trie.TrieChnClose());
        EXPECT_TRUE(IsMapped(engHeap));
        // Both are open again when the block ends, so the destructor has two mappings to release.
        ASSERT_TRUE(OpenBoth(trie));
    }
    EXPECT_FALSE(IsMapped(chnHeap));
    EXPECT_FALSE(IsMapped(engHeap));
}

TEST_F(TrieUtilsTest, SplitCutsEqualByteSlicesPerUnit)
{
    TrieUtils trie;
    // The slice length is the number of UTF-8 bytes divided by the number of UTF-16 units: 6 / 2 =
    // 3 here, and 2 / 2 = 1 for "ab". This fits when all characters take equally many bytes.
    EXPECT_EQ(trie.SplitWordsToWord(u"中国"), (std::vector<std::u16string>{u"中", u"国"}));
    EXPECT_EQ(trie.SplitWordsToWord(u"ab"), (std::vector<std::u16string>{u"a", u"b"}));
    EXPECT_TRUE(trie.SplitWordsToWord(u"").empty());
    EXPECT_FALSE(mLog.Has(""));
    // With mixed widths the slices miss the character borders: 1 + 3 = 4 bytes over 2 units give 2
    // bytes each, E4 being cut off from B8 AD. Neither slice converts, so each leaves an empty
    // string in the result and one message in the log.
    EXPECT_EQ(trie.SplitWordsToWord(u"A中"), (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(mLog.Count("split convert utf8 to utf16 failed"), 2U);
}
