/*
 * Rates a candidate wake-up word by running a chain of rules until one rejects it, and stores a
 * score and a reason in the caller's result. EvalWakeUpWord converts the UTF-8 input into mWord
 * and picks the chain of the scene; a scene without a chain passes at once. ParseWordsToPinyin
 * fills mPinyinText, mSyllables and mPhones, so it has to run before the rules that read them.
 * Rules named Is... return true to reject, those named Eval... return true to accept. The working
 * data are members that the next evaluation reuses, so evaluations on one object must not overlap.
 */
#include "word_evaluator.h"

#include <exception>

#include "config/multi_scene_type.h"
#include "utf_converter.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Eval {
namespace {
constexpr const char *LOG_TAG = "VQX WordEvaluator";
constexpr char16_t CHINESE_FIRST = 0x3400;
constexpr char16_t CHINESE_LAST = 0x9FFF;
// Lengths count UTF-16 units, with both bounds included. Only the normal scene applies this range;
// high power grades 3, 5 and 6 units by rules of its own.
constexpr size_t SHORTEST_WORD = 4;
constexpr size_t LONGEST_WORD = 6;
constexpr size_t THREE_UNITS = 3;
constexpr size_t FIVE_UNITS = 5;
constexpr size_t SIX_UNITS = 6;
constexpr size_t COMMON_SPOKEN_SYLLABLES = 3;
constexpr int ZERO_INITIAL_RUN = 2;
constexpr float SAME_PHONE_RATIO = 0.7f;
constexpr char16_t SPACE = u' ';

// Higher is better: 5 is given only for a pass, the rejecting rules use 1 to 4, and an empty word
// gets 0.
constexpr int SCORE_PASS = 5;
constexpr int SCORE_NOT_CHINESE = 1;
constexpr int SCORE_LENGTH_NORMAL = 2;
constexpr int SCORE_NO_PINYIN = 2;
constexpr int SCORE_SENSITIVE = 2;
constexpr int SCORE_COMMON_INSTRUCTION = 4;
constexpr int SCORE_COMMON_SPOKEN = 4;
constexpr int SCORE_ZERO_INITIAL = 3;
constexpr int SCORE_REPEATED = 4;
constexpr int SCORE_SAME_PHONE = 4;
constexpr int SCORE_SWALLOW = 2;
constexpr int SCORE_VOWEL_OVERLAPPING = 3;
constexpr int SCORE_THREE_OR_FIVE = 4;
constexpr int SCORE_SIX = 3;
}  // namespace

// Returns 0 for a rejected word too, so the verdict has to be read from result. -1 means that the
// evaluator is not initialised or the text could not be converted, and result then stays cleared.
int WordEvaluator::EvalWakeUpWord(const std::string &word, EvaluationResult &result, int scene)
{
    result.Clear();
    if (mDictTool == nullptr || !mInited) {
        LOGE("init failed, can not evaluate word");
        return -1;
    }
    if (word.empty()) {
        result.SetResult(0, EvaluationResult::EVAL_EMPTY_WORD);
        LOGI("word is empty");
        return 0;
    }
    if (!Utf8ToUtf16(word, mWord)) {
        LOGE("parse string failed");
        return -1;
    }
    bool passed = true;
    if (scene == Wakeup::MULTI_SCENE_NORMAL) {
        passed = EvalForNormal(result);
    } else if (scene == Wakeup::MULTI_SCENE_HIGH_POWER) {
        passed = EvalForHighPower(result);
    }
    // A rejecting rule has already stored its own score and reason, so writing here without the
    // test would overwrite them.
    if (passed) {
        result.SetResult(SCORE_PASS, EvaluationResult::EVAL_PASS);
        LOGI("evaluation passed");
    }
    return 0;
}

bool WordEvaluator::EvalForNormal(EvaluationResult &result)
{
    // The first rejection ends the chain, so the order decides which reason is reported: a word
    // with both a zero-initial run and a repeated syllable gets 3, not 4. The character and length
    // rules need only mWord and can spare the dictionary call; the rules after ParseWordsToPinyin
    // rely on its data.
    return EvalForCn(result) && EvalForLength(result) && ParseWordsToPinyin(result) && !IsSensitiveWord(result) &&
           !IsCommInstruction(result) && !IsCommSpokenLang(result) && !IsInitalConsonant(result) &&
           !IsRepeatedWord(result) && EvalForPhone(result);
}

bool WordEvaluator::EvalForHighPower(EvaluationResult &result)
{
    // No character check or length range comes first here. Length is graded after the phrase
    // rules, so a six-unit word that contains a listed swallow phrase gets 2 rather than 3.
    return ParseWordsToPinyin(result) && !IsEasilySwallowPhoneme(result) && !IsVowelOverlapping(result) &&
           !IsInitalConsonant(result) && !IsThreeOrFiveWords(result) && !IsSixWords(result) &&
           !IsRepeatedWord(result) && EvalForPhone(result);
}

bool WordEvaluator::Utf8ToUtf16(const std::string &utf8, std::u16string &utf16) const
{
    try {
        // The conversion goes to a local string that is swapped in on success, so a failure or an
        // exception leaves utf16 as it was.
        std::u16string converted;
        if (!Speech::Utils::UtfConverter::Utf8ToUtf16(utf8, converted)) {
            return false;
        }
        utf16.swap(converted);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool WordEvaluator::EvalForCn(EvaluationResult &result) const
{
    for (const char16_t unit : mWord) {
        // The test is made per UTF-16 unit. Surrogates start at 0xD800, above the upper bound, so
        // characters outside the basic plane are rejected as well.
        if (unit < CHINESE_FIRST || unit > CHINESE_LAST) {
            result.SetResult(SCORE_NOT_CHINESE, EvaluationResult::EVAL_NOT_CHINESE);
            LOGI("not chinese character");
            return false;
        }
    }
    return true;
}

bool WordEvaluator::EvalForLength(EvaluationResult &result) const
{
    // EvalForCn has ruled out surrogates by now, so 4 to 6 units are 4 to 6 characters.
    if (mWord.size() < SHORTEST_WORD || mWord.size() > LONGEST_WORD) {
        result.SetResult(SCORE_LENGTH_NORMAL, EvaluationResult::EVAL_BAD_LENGTH);
        LOGI("not the recommended length");
        return false;
    }
    return true;
}

bool WordEvaluator::ParseWordsToPinyin(EvaluationResult &result)
{
    try {
        // The dictionary gets a copy, so mWord, which the length rules read later, keeps the
        // converted input.
        mWordUnits = mWord;
        mPinyins.clear();
        mPhones.clear();
        if (mDictTool == nullptr || !mDictTool->ChnWordsToPinyinPhone(mWordUnits, mPinyins, mPhones)) {
            return false;
        }
        // There must be one pinyin entry per unit: five entries for six units reject the word with
        // score 2.
        if (mPinyins.empty() || mPhones.empty() || mPinyins.size() != mWordUnits.size()) {
            LOGI("found unusual word");
            result.SetResult(SCORE_NO_PINYIN, EvaluationResult::EVAL_NO_PINYIN);
            return false;
        }
        // Rebuilt only once the dictionary data are accepted. After an earlier return these two
        // still hold the previous word, which the chains do not read because they stop on false.
        mPinyinText.clear();
        mSyllables.clear();
        for (const std::vector<std::string> &readings : mPinyins) {
            // Only the first reading of a character counts. First readings "ni3" and "hao3" give
            // the text "ni hao" and the syllables "ni" and "hao"; without the tone digit, later
            // comparisons ignore tone.
            std::string syllable = readings.front();
            TrimRightDigit(syllable);
            if (!mPinyinText.empty()) {
                mPinyinText.push_back(SPACE);
            }
            std::u16string converted;
            if (Utf8ToUtf16(syllable, converted)) {
                mPinyinText += converted;
                mSyllables.push_back(converted);
            }
        }
    } catch (const std::exception &) {
        LOGE("parse words to pinyin out of memory");
        return false;
    }
    return true;
}

bool WordEvaluator::IsSensitiveWord(EvaluationResult &result) const
{
    // Matching runs on toneless pinyin, so a word that merely sounds like a listed phrase is
    // rejected too. An empty list switches the rule off.
    if (mSensitiveWord.empty() || !IsContainedByHotWord(mSensitiveWord)) {
        return false;
    }
    result.SetResult(SCORE_SENSITIVE, EvaluationResult::EVAL_SENSITIVE_WORD);
    LOGI("contains sensitive Word");
    return true;
}

bool WordEvaluator::IsCommInstruction(EvaluationResult &result) const
{
    if (mCommInstruction.empty() || !IsContainedByHotWord(mCommInstruction)) {
        return false;
    }
    result.SetResult(SCORE_COMMON_INSTRUCTION, EvaluationResult::EVAL_COMMON_INSTRUCTION);
    LOGI("contains common instruction");
    return true;
}

bool WordEvaluator::IsCommSpokenLang(EvaluationResult &result) const
{
    if (mCommSpokenLang.empty() && mCommSpokenSingle.empty()) {
        return false;
    }
    // Two independent grounds reject: a listed phrase in the text, or too many listed single
    // syllables. EvalForCommSpokenSingle returns true when the syllables are acceptable, hence no
    // negation on it.
    if (!IsContainedByHotWord(mCommSpokenLang) && EvalForCommSpokenSingle()) {
        return false;
    }
    result.SetResult(SCORE_COMMON_SPOKEN, EvaluationResult::EVAL_COMMON_SPOKEN);
    LOGI("contains common spoken language");
    return true;
}

bool WordEvaluator::IsInitalConsonant(EvaluationResult &result) const
{
    int run = 0;
    for (const std::u16string &syllable : mSyllables) {
        // A syllable outside the set resets the run. Listed, unlisted, listed gives 1, 0, 1 and
        // passes; unlisted, listed, listed gives 0, 1, 2 and rejects.
        run = mNonInitialConsonant.count(syllable) != 0 ? run + 1 : 0;
        if (run == ZERO_INITIAL_RUN) {
            result.SetResult(SCORE_ZERO_INITIAL, EvaluationResult::EVAL_ZERO_INITIAL);
            LOGI("contains two consecutive none inital consonants");
            return true;
        }
    }
    return false;
}

bool WordEvaluator::IsRepeatedWord(EvaluationResult &result) const
{
    for (size_t i = 1; i < mSyllables.size(); ++i) {
        // Tones are already stripped, so "ma1" followed by "ma3" counts as a repetition.
        if (mSyllables[i] == mSyllables[i - 1]) {
            result.SetResult(SCORE_REPEATED, EvaluationResult::EVAL_REPEATED_SYLLABLE);
            LOGI("contains two consecutive same words");
            return true;
        }
    }
    return false;
}

bool WordEvaluator::EvalForPhone(EvaluationResult &result) const
{
    try {
        std::u16string text;
        // The first string of each entry is joined into one line and split again at spaces, so an
        // entry that holds several phones is counted phone by phone. An entry that cannot be
        // converted is left out.
        for (const std::vector<std::string> &phoneStrings : mPhones) {
            std::u16string converted;
            if (!Utf8ToUtf16(phoneStrings.front(), converted)) {
                continue;
            }
            if (!text.empty()) {
                text.push_back(SPACE);
            }
            text += converted;
        }
        PhoneSet phones;
        (void)SplitLineToContainer(text, SPACE, phones);
        return EvalCheckSamePhone(phones, result);
    } catch (const std::exception &) {
        // An exception is only logged: the word then passes this rule instead of being rejected
        // for lack of memory.
        LOGE("eval phone out of memory");
    }
    return true;
}

// The repeat count is 1 plus the number of phones that repeat an earlier one.
bool WordEvaluator::EvalCheckSamePhone(const PhoneSet &phones, EvaluationResult &result) const
{
    if (phones.empty()) {
        return true;
    }
    size_t distinct = 0;
    // Equal phones lie next to each other in the set, and upper_bound jumps past the whole group,
    // so each step of the loop counts one distinct phone.
    for (auto it = phones.begin(); it != phones.end(); it = phones.upper_bound(*it)) {
        ++distinct;
    }
    // Eight phones with four distinct give 1 + 4 = 5 and 5/8 = 0.625, which passes; with three
    // distinct they give 6/8 = 0.75, which reaches the 0.7 limit and rejects.
    const size_t repeats = 1 + (phones.size() - distinct);
    const float ratio = static_cast<float>(repeats) / static_cast<float>(phones.size());
    if (ratio >= SAME_PHONE_RATIO) {
        result.SetResult(SCORE_SAME_PHONE, EvaluationResult::EVAL_SAME_PHONE);
        LOGI("same phone number is too many");
        return false;
    }
    return true;
}

bool WordEvaluator::IsEasilySwallowPhoneme(EvaluationResult &result) const
{
    if (mEasilySwallowPhoneme.empty() || !IsContainedByHotWord(mEasilySwallowPhoneme)) {
        return false;
    }
    result.SetResult(SCORE_SWALLOW, EvaluationResult::EVAL_COMMON_INSTRUCTION);
    LOGI("contains easily swallow phoneme");
    return true;
}

bool WordEvaluator::IsVowelOverlapping(EvaluationResult &result) const
{
    try {
        // Syllables are joined without spaces so that a sequence can be found across a border:
        // "xi" and "an" give "xian", which contains "ia", while the spaced text does not.
        std::u16string joined;
        for (const std::u16string &syllable : mSyllables) {
            joined += syllable;
        }
        for (const std::u16string &sequence : mVowelOverlapping) {
            if (joined.find(sequence) != std::u16string::npos) {
                result.SetResult(SCORE_VOWEL_OVERLAPPING, EvaluationResult::EVAL_ZERO_INITIAL);
                LOGI("contains vowel overlapping");
                return true;
            }
        }
    } catch (const std::exception &) {
        LOGE("vowel overlapping out of memory");
    }
    return false;
}

bool WordEvaluator::IsSixWords(EvaluationResult &result) const
{
    if (mWord.size() != SIX_UNITS) {
        return false;
    }
    result.SetResult(SCORE_SIX, EvaluationResult::EVAL_BAD_LENGTH);
    LOGI("length is six not the recommended length");
    return true;
}

bool WordEvaluator::IsThreeOrFiveWords(EvaluationResult &result) const
{
    if (mWord.size() != THREE_UNITS && mWord.size() != FIVE_UNITS) {
        return false;
    }
    result.SetResult(SCORE_THREE_OR_FIVE, EvaluationResult::EVAL_BAD_LENGTH);
    LOGI("length is three or five not the recommended length");
    return true;
}

// Only the first occurrence of a phrase is examined; it counts when it lies on syllable borders.
bool WordEvaluator::IsContainedByHotWord(const PhraseList &phrases) const
{
    for (const std::u16string &phrase : phrases) {
        const size_t start = mPinyinText.find(phrase);
        if (start == std::u16string::npos) {
            continue;
        }
        const size_t end = start + phrase.size();
        // In "ni hao xiao yi" the phrase "hao xiao" starts at 3 and ends at 11, with spaces at 2
        // and 11, so it matches; "ao" at 4 follows an "h" and does not. The comparisons with 0 and
        // the size come first to keep both index accesses within the text.
        const bool startsSyllable = start == 0 || mPinyinText[start - 1] == SPACE;
        const bool endsSyllable = end == mPinyinText.size() || mPinyinText[end] == SPACE;
        if (startsSyllable && endsSyllable) {
            return true;
        }
    }
    return false;
}

bool WordEvaluator::EvalForCommSpokenSingle() const
{
    // Counts positions, not different syllables: a listed syllable that occurs twice is counted at
    // both places. The third hit makes the answer false.
    size_t found = 0;
    for (const std::u16string &syllable : mSyllables) {
        found += mCommSpokenSingle.count(syllable);
        if (found >= COMMON_SPOKEN_SYLLABLES) {
            return false;
        }
    }
    return true;
}

void WordEvaluator::TrimRightDigit(std::string &text) const
{
    try {
        // For "hao3" the last non-digit is at 2, so erasing starts at 3 and leaves "hao". Text
        // made up of digits only, or empty text, ends up empty.
        const size_t kept = text.find_last_not_of("0123456789");
        text.erase(kept == std::string::npos ? 0 : kept + 1);
    } catch (const std::exception &) {
        LOGE("trim digit failed");
    }
}

}  // namespace Eval
}  // namespace AudioEngine
