#ifndef WAKEUP_TEST_KWS_EVAL_RATING_DICTIONARY_H
#define WAKEUP_TEST_KWS_EVAL_RATING_DICTIONARY_H

#include <string>

#include "support/dict_pair_fixture.h"

namespace WakeupTest {

// Made-up readings: each character carries the entry that makes one rating rule fire.
// 甲乙丙丁 spread ten phones over four or five distinct ones; 行 is a polyphone whose second
// reading would match a listed phrase; 马 and 妈 differ only in tone; 安恩欧 have no initial;
// 无 has a reading without phone string; 龙, letters and digits are missing.
inline const DictEntries &RatingEntries()
{
    static const DictEntries entries = {
        {"甲", {"ka1", "a b c"}},
        {"乙", {"kb1", "a b"}},
        {"丙", {"kc1", "c d"}},
        {"丁", {"kd1", "a b e"}},
        {"行", {"xing2", "x ing2", "hang2", "h ang2"}},
        {"马", {"ma3", "m a3"}},
        {"妈", {"ma1", "m a1"}},
        {"安", {"an1", "an1"}},
        {"恩", {"en1", "en1"}},
        {"欧", {"ou1", "ou1"}},
        {"班", {"ban1", "b an1"}},
        {"无", {"wu2"}},
        {"天", {"tian1", "t ian1"}},
        {"空", {"kong1", "k ong1"}},
        {"小", {"xiao3", "x iao3"}},
    };
    return entries;
}

constexpr const char *LEGACY_TRIE = "/chn-darts.dic";
constexpr const char *LEGACY_HEAP = "/chn_heap";
constexpr const char *NUMBERED_TRIE = "/kws2_domainDict_02.dat";
constexpr const char *NUMBERED_HEAP = "/kws2_domainDict_01.dat";
constexpr const char *LISTS_FILE = "/filter_list.cfg";

inline bool WriteRatingDictionary(const std::string &dir, bool numbered = false)
{
    return WriteDictPair(dir, numbered ? NUMBERED_TRIE : LEGACY_TRIE, numbered ? NUMBERED_HEAP : LEGACY_HEAP,
        RatingEntries());
}

// Every list of the rating lists file, with phrases the characters above can form.
constexpr const char *FULL_LISTS =
    "rating lists\n"
    "SensitiveWord:xiao ma,hang ma\n"
    "CommInstruction:tian kong\n"
    "CommSpokenLang:kong xiao\n"
    "CommSpokenSingle:tian,ban,kong\n"
    "NonInitialConsonant:an,en,ou\n"
    "EasilySwallowPhoneme:ma ma\n"
    "VowelOverlapping:ae,nou\n";
constexpr const char *EMPTY_LISTS = "rating lists\n";

}  // namespace WakeupTest

#endif
