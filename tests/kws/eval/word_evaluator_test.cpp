/*
 * Checks how a word gets its score and code. Prepare loads the dictionary and the optional rating
 * lists; EvalWakeUpWord then turns the word into syllables and phones and runs a chain of rules
 * picked by scene, where the first rule that fires decides the result. For the rating tables a
 * helper writes the lists, prepares a new evaluator and compares answer, score, code and log
 * message. The later tests cover failed and repeated preparation, the limits of the lists file and
 * the splitting helpers.
 */
#include "word_evaluator.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kws/eval/rating_dictionary.h"
#include "kws/eval/rating_child.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/dict/key_lists.h"
#include "vex_log.h"
#include "wakeup_conf.h"

using AudioEngine::Eval::EvaluationResult;
using AudioEngine::Eval::WordEvaluator;
using Code = EvaluationResult::EvalResultCode;

namespace {
constexpr const char *TAG = "VQX WordEvaluator";

// answer tells whether a rating took place, not whether the word is good: a refused word still has
// answer 0, with the reason in code, and -1 is for text that cannot be read. message may be null
// where the log does not matter; otherwise its level follows answer, INFO for 0 and ERROR for the
// rest.
struct WordCase {
    std::string word;
    const char *lists;
    int answer;
    uint32_t score;
    Code code;
    const char *message;
};

class WordEvaluatorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WakeupTest::WriteRatingDictionary(DictDir())); }

    std::string DictDir() const { return mDir.File("dict"); }

    // A prepared evaluator reading the lists text as its rating lists file (none when null).
    std::unique_ptr<WordEvaluator> Prepared(const std::string *lists)
    {
        // A directory per evaluator (eval0, eval1 and so on) keeps the lists of one case from
        // reaching the next.
        const std::string res = "eval" + std::to_string(mResDirs++);
        std::filesystem::create_directories(mDir.File(res));
        // With null the directory exists but holds no lists file, which Prepare accepts.
        if (lists != nullptr) {
            mDir.Write(res + WakeupTest::LISTS_FILE, *lists);
        }
        auto evaluator = std::make_unique<WordEvaluator>();
        // EXPECT instead of ASSERT, because ASSERT returns without a value and would not compile
        // in a function that returns a pointer.
        EXPECT_EQ(evaluator->Prepare(DictDir(), mDir.File(res)), 0);
        return evaluator;
    }

    void ExpectRatings(int scene, const std::vector<WordCase> &cases)
    {
        for (const WordCase &c : cases) {
            SCOPED_TRACE(c.word);
            const std::string lists = c.lists;
            std::unique_ptr<WordEvaluator> evaluator = Prepared(&lists);
            // Clears what Prepare logged, so that the message checked below comes from the rating.
            mLog.Reset();
            EvaluationResult result;
            // Starts from score 3 and EVAL_PASS so that a result left unwritten would show: the
            // unreadable word must end at 0 and EVAL_NONE.
            result.SetResult(3, EvaluationResult::EVAL_PASS);
            EXPECT_EQ(evaluator->EvalWakeUpWord(c.word, result, scene), c.answer);
            EXPECT_EQ(result.GetScore(), c.score);
            EXPECT_EQ(result.GetResultCode(), c.code);
            if (c.message != nullptr) {
                EXPECT_TRUE(mLog.Has(c.answer == 0 ? VEX_LOG_INFO : VEX_LOG_ERROR, TAG, c.message)) << c.message;
            }
        }
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
    int mResDirs = 0;
};

const char *FULL = WakeupTest::FULL_LISTS;
const char *NONE = WakeupTest::EMPTY_LISTS;
const char *AN_ONLY = "rating lists\nSensitiveWord:an\n";
const char *PASSED = "evaluation passed";

// Takes a code point, so that the table can name characters just inside and just outside the
// accepted range.
std::string Utf8Of(char32_t unit)
{
    std::string text;
    WakeupTest::AppendUtf8(text, unit);
    return text;
}
}  // namespace

// Words that break several rules show the order. 天a is refused as not Chinese before its length of
// 2 counts, 天空马 for its length before tian kong is seen, and 天空马龙 for the missing 龙 before the
// same phrase. 天空小马 holds an instruction, a spoken phrase and a sensitive one, and the sensitive
// one wins. U+3400 and U+9FFF count as Chinese but have no entry, while U+33FF and U+A000 are
// refused outright. Lengths 3 and 7 fail, and 4 can pass.
TEST_F(WordEvaluatorTest, NormalSceneRulesFireInChainOrder)
{
    // Syllables are compared without tone, so 马妈 (ma3, ma1) counts as a repeat. Single spoken
    // syllables need company: tian, ban and kong together in 天班空马 fire, while ban and tian alone
    // do not. 安恩 fires as two neighbours from the no-initial list, but 安马恩 does not. 行 is taken
    // with its first reading, so the listed hang ma is not found in 行马. With the empty lists the
    // phrase rules fall silent, but the repeat rule needs no list and still fires.
    ExpectRatings(0, {
        {"", FULL, 0, 0, EvaluationResult::EVAL_EMPTY_WORD, "word is empty"},
        {"\x80", FULL, -1, 0, EvaluationResult::EVAL_NONE, "parse string failed"},
        {"天a", FULL, 0, 1, EvaluationResult::EVAL_NOT_CHINESE, "not chinese character"},
        {"天空a马", FULL, 0, 1, EvaluationResult::EVAL_NOT_CHINESE, "not chinese character"},
        {Utf8Of(0x33FF) + "马班小", FULL, 0, 1, EvaluationResult::EVAL_NOT_CHINESE, nullptr},
        {Utf8Of(0xA000) + "马班小", FULL, 0, 1, EvaluationResult::EVAL_NOT_CHINESE, nullptr},
        {Utf8Of(0x3400) + "马班小", FULL, 0, 2, EvaluationResult::EVAL_NO_PINYIN, "found unusual word"},
        {Utf8Of(0x9FFF) + "马班小", FULL, 0, 2, EvaluationResult::EVAL_NO_PINYIN, "found unusual word"},
        {"天空马", FULL, 0, 2, EvaluationResult::EVAL_BAD_LENGTH, "not the recommended length"},
        {"天空马班小甲乙", FULL, 0, 2, EvaluationResult::EVAL_BAD_LENGTH, "not the recommended length"},
        {"\xF0\xA0\x80\x80马班天小", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天空马龙", FULL, 0, 2, EvaluationResult::EVAL_NO_PINYIN, "found unusual word"},
        {"天空小马", FULL, 0, 2, EvaluationResult::EVAL_SENSITIVE_WORD, "contains sensitive Word"},
        {"天空马班", FULL, 0, 4, EvaluationResult::EVAL_COMMON_INSTRUCTION, "contains common instruction"},
        {"马空小班", FULL, 0, 4, EvaluationResult::EVAL_COMMON_SPOKEN, "contains common spoken language"},
        {"天班空马", FULL, 0, 4, EvaluationResult::EVAL_COMMON_SPOKEN, "contains common spoken language"},
        {"马安恩班", FULL, 0, 3, EvaluationResult::EVAL_ZERO_INITIAL,
            "contains two consecutive none inital consonants"},
        {"安马恩小", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天马妈小", FULL, 0, 4, EvaluationResult::EVAL_REPEATED_SYLLABLE, "contains two consecutive same words"},
        {"甲乙丙甲", FULL, 0, 4, EvaluationResult::EVAL_SAME_PHONE, "same phone number is too many"},
        {"甲乙丙丁", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"行马班小", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"无马班小", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天空小马", NONE, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"马安恩班", NONE, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天马妈小", NONE, 0, 4, EvaluationResult::EVAL_REPEATED_SYLLABLE, nullptr},
        {"班安马小", AN_ONLY, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"安班马小", AN_ONLY, 0, 2, EvaluationResult::EVAL_SENSITIVE_WORD, "contains sensitive Word"},
    });
}

TEST_F(WordEvaluatorTest, HighPowerSceneHasItsOwnChain)
{
    // The phrase for swallowed sounds comes before the repeat rule: 马马 scores 2 with the full
    // lists and 4 with the empty ones. Overlapping vowels are found across joined syllables: ban
    // and ou give banou, which contains nou. Lengths 3 and 5 score 4, length 6 scores 3, while 2,
    // 4 and 7 can pass. Letters are reported as having no pinyin instead of as not Chinese.
    // 天班马小空甲乙 holds tian, ban and kong and still passes, so the spoken-syllable rule of scene 0
    // does not apply.
    ExpectRatings(6, {
        {"", FULL, 0, 0, EvaluationResult::EVAL_EMPTY_WORD, "word is empty"},
        {"ab", FULL, 0, 2, EvaluationResult::EVAL_NO_PINYIN, "found unusual word"},
        {"天龙", FULL, 0, 2, EvaluationResult::EVAL_NO_PINYIN, "found unusual word"},
        {"马马", FULL, 0, 2, EvaluationResult::EVAL_COMMON_INSTRUCTION, "contains easily swallow phoneme"},
        {"天马妈班", FULL, 0, 2, EvaluationResult::EVAL_COMMON_INSTRUCTION, "contains easily swallow phoneme"},
        {"班欧", FULL, 0, 3, EvaluationResult::EVAL_ZERO_INITIAL, "contains vowel overlapping"},
        {"马安恩天", FULL, 0, 3, EvaluationResult::EVAL_ZERO_INITIAL,
            "contains two consecutive none inital consonants"},
        {"天班马", FULL, 0, 4, EvaluationResult::EVAL_BAD_LENGTH,
            "length is three or five not the recommended length"},
        {"天班马小空", FULL, 0, 4, EvaluationResult::EVAL_BAD_LENGTH,
            "length is three or five not the recommended length"},
        {"天班马小空甲", FULL, 0, 3, EvaluationResult::EVAL_BAD_LENGTH, "length is six not the recommended length"},
        {"天班", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天班马小空甲乙", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天行行班", FULL, 0, 4, EvaluationResult::EVAL_REPEATED_SYLLABLE, "contains two consecutive same words"},
        {"安", FULL, 0, 4, EvaluationResult::EVAL_SAME_PHONE, "same phone number is too many"},
        {"马马", NONE, 0, 4, EvaluationResult::EVAL_REPEATED_SYLLABLE, "contains two consecutive same words"},
        {"马安恩天", NONE, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
    });
}

TEST_F(WordEvaluatorTest, OtherScenesAcceptEveryConvertibleWord)
{
    // Letters and characters without an entry do not matter here. What remains is the refusal of
    // an empty word and of bytes that are not valid UTF-8.
    ExpectRatings(3, {
        {"abc", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"天龙", FULL, 0, 5, EvaluationResult::EVAL_PASS, PASSED},
        {"", FULL, 0, 0, EvaluationResult::EVAL_EMPTY_WORD, "word is empty"},
        {"\x80", FULL, -1, 0, EvaluationResult::EVAL_NONE, "parse string failed"},
    });
}

TEST_F(WordEvaluatorTest, SamePhoneRatioIsComparedInSinglePrecision)
{
    // The fractions agree with (total - distinct + 1) / total: ten phones with four distinct ones
    // give 7 / 10, with five distinct ones 6 / 10, and a lone phone gives 1 / 1. 6 / 10 still
    // passes and 7 / 10 does not; having no phones passes too.
    const struct {
        std::u16string phones;
        bool passes;
    } cases[] = {
        {u"a", false},                    // 1 / 1
        {u"a b c a b c d a b c", false},  // 7 / 10
        {u"a b c a b c d a b e", true},   // 6 / 10
        {u"", true},
    };
    // Not prepared on purpose: splitting and the phone check work without a dictionary.
    WordEvaluator evaluator;
    for (const auto &c : cases) {
        // This container keeps repeats, so a new one per case stops phones from adding up across
        // cases.
        WordEvaluator::PhoneSet phones;
        (void)evaluator.SplitLineToContainer(c.phones, u' ', phones);
        EvaluationResult result;
        EXPECT_EQ(evaluator.EvalCheckSamePhone(phones, result), c.passes);
        // A passed check leaves the code at EVAL_NONE, since it is one link of the chain and does
        // not grant EVAL_PASS itself.
        EXPECT_EQ(result.GetResultCode(), c.passes ? EvaluationResult::EVAL_NONE : EvaluationResult::EVAL_SAME_PHONE);
    }
}

TEST_F(WordEvaluatorTest, UnpreparedEvaluatorRatesNothing)
{
    WordEvaluator evaluator;
    EvaluationResult result;
    // The old rating must be gone afterwards, so that a caller who ignores the -1 does not read a
    // stale pass.
    result.SetResult(5, EvaluationResult::EVAL_PASS);
    EXPECT_EQ(evaluator.EvalWakeUpWord("天班马小", result, 0), -1);
    EXPECT_EQ(result.GetScore(), 0U);
    EXPECT_EQ(result.GetResultCode(), EvaluationResult::EVAL_NONE);
    EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, "init failed, can not evaluate word"));
    EXPECT_FALSE(evaluator.ParseWordsToPinyin(result));
}

// Every refused preparation switches the naming scheme, so each runs in a child of its own.
TEST_F(WordEvaluatorTest, FailedPreparationKeepsNoToolAndCanBeRetried)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The && chain runs left to right, so the numbered dictionary is on disk before the second
    // Prepare. Scene 6 is used because a word of two characters can pass there.
    EXPECT_EXIT(
        {
            WakeupTest::LogCapture log;
            WordEvaluator evaluator;
            const bool refused = evaluator.Prepare(mDir.File("nowhere"), mDir.File("eval")) == -1 &&
                                 log.Has(VEX_LOG_WARN, TAG, "init failed");
            EvaluationResult result;
            const bool unrated = evaluator.EvalWakeUpWord("天班", result, 6) == -1;
            // The numbered names are in force now; a dictionary under them prepares the same evaluator.
            const bool retried = WakeupTest::WriteRatingDictionary(mDir.File("numbered"), true) &&
                                 evaluator.Prepare(mDir.File("numbered"), mDir.File("eval")) == 0 &&
                                 evaluator.EvalWakeUpWord("天班", result, 6) == 0 && result.GetScore() == 5;
            WakeupTest::ExitChild(refused && unrated && retried, mDir);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(WordEvaluatorTest, SecondPrepareChangesNothing)
{
    // tian ban marks the first lists. The second lists have kong xiao but not tian ban, so the two
    // ratings at the end tell which file is in force.
    const std::string lists = "rating lists\nSensitiveWord:tian ban\n";
    std::unique_ptr<WordEvaluator> evaluator = Prepared(&lists);
    const std::string otherLists = WakeupTest::FULL_LISTS;
    mDir.Write("other/filter_list.cfg", otherLists);
    mLog.Reset();
    // Returns 0 although no dictionary was written to that directory, since an evaluator that is
    // already prepared ignores new paths.
    EXPECT_EQ(evaluator->Prepare(mDir.File("missing"), mDir.File("other")), 0);
    EXPECT_TRUE(mLog.Has(VEX_LOG_INFO, TAG, "It has been initialized before"));
    EvaluationResult result;
    EXPECT_EQ(evaluator->EvalWakeUpWord("天班马小", result, 0), 0);
    EXPECT_EQ(result.GetResultCode(), EvaluationResult::EVAL_SENSITIVE_WORD);
    // With the second lists this word would be rated EVAL_COMMON_SPOKEN for kong xiao.
    EXPECT_EQ(evaluator->EvalWakeUpWord("马空小班", result, 0), 0);
    EXPECT_EQ(result.GetResultCode(), EvaluationResult::EVAL_PASS);
}

TEST_F(WordEvaluatorTest, ListsFileFillsTheListsLineByLine)
{
    // Both words have four characters and pass scene 0 unless a loaded list names a phrase of
    // theirs, so the code shows whether a given line was taken in.
    const std::string ratedWord = "马天空班";   // ma tian kong ban
    const std::string otherWord = "小马班天";   // xiao ma ban tian
    std::string fillers;
    // Gives 3001 items, f0 to f3000, with no comma in front of the first.
    for (int i = 0; i < 3001; ++i) {
        fillers += (i == 0 ? "f" : ",f") + std::to_string(i);
    }
    const std::string head = "rating lists\n";
    // Padded with x to an exact byte count without the newline: 30000 bytes are read, 30001 are
    // dropped as a format error, and reading goes on with the next line.
    const std::string longItems = "SensitiveWord:tian kong,";
    // Empty items are skipped, and a blank after a comma makes the item miss. After 3000 fillers
    // tian kong is still taken, after 3001 on the same line it is not; on a new line past that cap
    // the first item gets in and the second does not. The six format errors are the lines with no
    // colon, no key, no value, a blank value, no content and invalid UTF-8.
    const struct {
        std::string name;
        std::string lists;
        // A reference, so ratedWord and otherWord must outlive the table.
        const std::string &word;
        Code code;
        size_t formatErrors;
        size_t tooManyLines;
    } cases[] = {
        {"100 lines", head + [] {
             std::string lines;
             for (int i = 2; i < 100; ++i) {
                 lines += "Filler:x\n";
             }
             return lines;
         }() + "SensitiveWord:tian kong\n", ratedWord, EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"102 lines", head + [] {
             std::string lines;
             for (int i = 2; i < 101; ++i) {
                 lines += "Filler:x\n";
             }
             return lines;
         }() + "SensitiveWord:tian kong\nSensitiveWord:tian kong\n", ratedWord, EvaluationResult::EVAL_PASS, 0, 1},
        {"empty items", head + "SensitiveWord:,ma tian,,\n", ratedWord, EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"blank after comma", head + "SensitiveWord:xiao ma,, tian kong\n", ratedWord, EvaluationResult::EVAL_PASS, 0,
            0},
        {"format errors", head + "no colon\n:tian kong\nSensitiveWord:\nSensitiveWord:  \n\n\x80:x\n"
                                 "SensitiveWord:tian kong\n",
            ratedWord, EvaluationResult::EVAL_SENSITIVE_WORD, 6, 0},
        {"blanks around the key", head + "  SensitiveWord \t:tian kong\n", ratedWord,
            EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"key in other case", head + "sensitiveword:tian kong\n", ratedWord, EvaluationResult::EVAL_PASS, 0, 0},
        {"repeated key", head + "SensitiveWord:tian kong\nSensitiveWord:xiao ma\n", otherWord,
            EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"CRLF", "rating lists\r\nSensitiveWord:xiao ma,tian kong\r\n", ratedWord,
            EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"30,000 bytes", head + longItems + std::string(30000 - longItems.size(), 'x') + "\n", ratedWord,
            EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"30,001 bytes", head + longItems + std::string(30001 - longItems.size(), 'x') + "\nSensitiveWord:xiao ma\n",
            ratedWord, EvaluationResult::EVAL_PASS, 1, 0},
        {"after an over-long line", head + longItems + std::string(40000, 'x') + "\nSensitiveWord:xiao ma\n",
            otherWord, EvaluationResult::EVAL_SENSITIVE_WORD, 1, 0},
        {"cap stops a line", head + "SensitiveWord:" + fillers + ",tian kong\n", ratedWord, EvaluationResult::EVAL_PASS,
            0, 0},
        {"last item below the cap", head + "SensitiveWord:" + fillers.substr(0, fillers.rfind(',')) + ",tian kong\n",
            ratedWord, EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"first item after the cap", head + "SensitiveWord:" + fillers + "\nSensitiveWord:tian kong,xiao ma\n",
            ratedWord, EvaluationResult::EVAL_SENSITIVE_WORD, 0, 0},
        {"no later item after the cap", head + "SensitiveWord:" + fillers + "\nSensitiveWord:tian kong,xiao ma\n",
            otherWord, EvaluationResult::EVAL_PASS, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Reset();
        std::unique_ptr<WordEvaluator> evaluator = Prepared(&c.lists);
        // Both counts come from the Prepare inside the helper, as the log was reset just before
        // it.
        EXPECT_EQ(mLog.Count("filter file format is error"), c.formatErrors);
        EXPECT_EQ(mLog.Count("filter file line number is too big, skip them"), c.tooManyLines);
        EvaluationResult result;
        EXPECT_EQ(evaluator->EvalWakeUpWord(c.word, result, 0), 0);
        EXPECT_EQ(result.GetResultCode(), c.code);
    }
    // Index 6 is the row with the key in lower case, so inserting a row above it means changing
    // this index. Such a key is ignored with an INFO message.
    mLog.Reset();
    (void)Prepared(&cases[6].lists);
    EXPECT_TRUE(mLog.Has(VEX_LOG_INFO, TAG, "unexpected filter type key"));
}

TEST_F(WordEvaluatorTest, MissingListsFileStillPrepares)
{
    // The missing file is logged as an error, yet the helper still expects Prepare to return 0.
    std::unique_ptr<WordEvaluator> evaluator = Prepared(nullptr);
    EXPECT_TRUE(mLog.Has(VEX_LOG_INFO, TAG, "open filter config file failed"));
    EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, "generate filter config from resource failed"));
    EXPECT_TRUE(mLog.Has(VEX_LOG_INFO, TAG, "init success"));
    EvaluationResult result;
    // With the full lists 安恩 makes this word EVAL_ZERO_INITIAL; without a list of such syllables
    // the rule has nothing to match.
    EXPECT_EQ(evaluator->EvalWakeUpWord("马安恩班", result, 0), 0);
    EXPECT_EQ(result.GetResultCode(), EvaluationResult::EVAL_PASS);
}

TEST_F(WordEvaluatorTest, SplittingOperations)
{
    WordEvaluator evaluator;
    WordEvaluator::PhraseList list;
    // Empty items are dropped, while a blank inside an item stays.
    EXPECT_TRUE(evaluator.SplitLineToContainer(u",a b,,c,", u',', list));
    EXPECT_EQ(list, (WordEvaluator::PhraseList{u"a b", u"c"}));
    WordEvaluator::PhraseList empty;
    // False means that the line gave no item at all.
    EXPECT_FALSE(evaluator.SplitLineToContainer(u",,", u',', empty));
    WordEvaluator::SyllableSet set;
    EXPECT_TRUE(evaluator.SplitLineToContainer(u"a,b,a", u',', set));
    EXPECT_EQ(set.size(), 2U);
    WordEvaluator::PhoneSet phones;
    // The syllable container above merges equal items, whereas this one counts them, which the
    // same-phone ratio relies on.
    evaluator.AddItemToContainer(u"a", phones);
    evaluator.AddItemToContainer(u"a", phones);
    EXPECT_EQ(phones.count(u"a"), 2U);

    // The first colon splits, so the value may hold more of them. Blanks and the carriage return
    // are cut from the outer ends of key and value, and a side left empty makes the call fail.
    const struct {
        std::string line;
        bool split;
        std::u16string key;
        std::u16string value;
    } pairs[] = {
        {" Key \t: v : w \r", true, u"Key", u"v : w"}, {"Key:", false, u"Key", u""}, {":v", false, u"", u"v"},
        {"no colon", false, u"", u""}, {"", false, u"", u""},
    };
    for (const auto &c : pairs) {
        std::u16string key;
        std::u16string value;
        EXPECT_EQ(evaluator.SplitLineToPair(c.line, key, value), c.split) << c.line;
        // After a failure key and value are not compared, so the texts in those rows promise
        // nothing about what the call leaves behind.
        if (c.split) {
            EXPECT_EQ(key, c.key);
            EXPECT_EQ(value, c.value);
        }
    }
    std::u16string text = u"\t a b \r\n";
    evaluator.TrimStr(text);
    EXPECT_EQ(text, u"a b");

    // With a character map the line is stored the other way round: the characters of the value
    // become the keys and K their value. An existing entry wins, so b keeps Old.
    std::map<char16_t, std::u16string> byCharacter{{u'b', u"Old"}};
    EXPECT_TRUE(evaluator.AddLineToMap("K:ab", byCharacter));
    EXPECT_EQ(byCharacter, (std::map<char16_t, std::u16string>{{u'a', u"K"}, {u'b', u"Old"}}));
    std::map<std::u16string, std::u16string> byKey{{u"K", u"old"}};
    // Returns true although the old value stays: the result tells whether the line could be split,
    // not whether an entry was added.
    EXPECT_TRUE(evaluator.AddLineToMap("K:new", byKey));
    EXPECT_TRUE(evaluator.AddLineToMap("L:v", byKey));
    EXPECT_FALSE(evaluator.AddLineToMap("M:", byKey));
    EXPECT_EQ(byKey, (std::map<std::u16string, std::u16string>{{u"K", u"old"}, {u"L", u"v"}}));

    std::string digits = "xing23";
    // Both trailing digits go, not just one tone digit.
    evaluator.TrimRightDigit(digits);
    EXPECT_EQ(digits, "xing");
    const struct {
        std::string path;
        std::string completed;
    } paths[] = {{"/a/dict", "/a/dict//"}, {"/a/dict/", "/a/dict/"}, {"", ""}};
    for (const auto &c : paths) {
        // Works on a copy, because the call changes its argument in place. An empty path stays
        // empty, and one that already ends in a slash is unchanged.
        std::string path = c.path;
        evaluator.SetCompletePath(path);
        EXPECT_EQ(path, c.completed);
    }
}
