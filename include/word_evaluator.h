#ifndef WAKEUP_WORD_EVALUATOR_H
#define WAKEUP_WORD_EVALUATOR_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary_tool.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Eval {

// The verdict on a candidate wake-up word: a score from 0 to 5 (5 accepted) and its reason.
class WAKEUP_EXPORT EvaluationResult {
public:
    enum EvalResultCode {
        EVAL_NONE = 0,
        EVAL_PASS = 1,
        EVAL_EMPTY_WORD = 2,
        EVAL_NOT_CHINESE = 3,
        EVAL_BAD_LENGTH = 4,
        EVAL_NO_PINYIN = 5,
        EVAL_REPEATED_SYLLABLE = 6,
        EVAL_COMMON_INSTRUCTION = 9,
        EVAL_COMMON_SPOKEN = 10,
        EVAL_SENSITIVE_WORD = 11,
        EVAL_ZERO_INITIAL = 13,
        EVAL_SAME_PHONE = 14,
    };

    EvaluationResult() = default;
    virtual ~EvaluationResult() = default;

    void Clear();
    void SetResult(int score, EvalResultCode code);
    void SetScore(uint32_t score) { mScore = score; }
    void SetResultCode(EvalResultCode code) { mResultCode = code; }
    uint32_t GetScore() const { return mScore; }
    EvalResultCode GetResultCode() const { return mResultCode; }

private:
    uint32_t mScore = 0;
    EvalResultCode mResultCode = EVAL_NONE;
};

// Rates a text as a user-defined wake-up word with the rule chain of a scene: scene 0 (normal)
// and scene 6 (continuous high power) have chains, every other scene accepts any word. The first
// rule that fires gives the verdict. Phrase lists hold toneless pinyin syllables separated by
// single spaces and come from the rating lists file read by Prepare. One word at a time: the
// per-word members are rebuilt for each word.
class WordEvaluator {
public:
    using PhraseList = std::vector<std::u16string>;
    using SyllableSet = std::unordered_set<std::u16string>;
    using PhoneSet = std::multiset<std::u16string>;

    WordEvaluator() = default;
    virtual ~WordEvaluator() = default;
    WordEvaluator(const WordEvaluator &) = delete;
    WordEvaluator &operator=(const WordEvaluator &) = delete;

    // Preparation and the rating lists file.
    int Prepare(const std::string &dictPath, const std::string &resPath);
    void SetCompletePath(std::string &path) const;
    bool LoadResource();
    bool GenFilterFromResource();
    bool SplitLineToPair(const std::string &line, std::u16string &key, std::u16string &value) const;
    void TrimStr(std::u16string &text) const;
    bool SplitLineToContainer(const std::u16string &text, char16_t separator, PhraseList &container) const;
    bool SplitLineToContainer(const std::u16string &text, char16_t separator, SyllableSet &container) const;
    bool SplitLineToContainer(const std::u16string &text, char16_t separator, PhoneSet &container) const;
    WAKEUP_EXPORT void AddItemToContainer(const std::u16string &item, PhraseList &container) const;
    WAKEUP_EXPORT void AddItemToContainer(const std::u16string &item, SyllableSet &container) const;
    WAKEUP_EXPORT void AddItemToContainer(const std::u16string &item, PhoneSet &container) const;
    // Maps every character of the value to the key, or the key to the value; an existing mapping
    // stays.
    WAKEUP_EXPORT bool AddLineToMap(const std::string &line, std::map<char16_t, std::u16string> &map) const;
    WAKEUP_EXPORT bool AddLineToMap(const std::string &line, std::map<std::u16string, std::u16string> &map) const;

    // 0 with a verdict, -1 when not prepared or the word is not UTF-8.
    int EvalWakeUpWord(const std::string &word, EvaluationResult &result, int scene);

    // Rules on the word converted last: EvalFor* answer true when the word passes, Is* answer
    // true when their rule fired and set its verdict.
    bool Utf8ToUtf16(const std::string &utf8, std::u16string &utf16) const;
    bool EvalForCn(EvaluationResult &result) const;
    bool EvalForLength(EvaluationResult &result) const;
    bool ParseWordsToPinyin(EvaluationResult &result);
    bool IsSensitiveWord(EvaluationResult &result) const;
    bool IsCommInstruction(EvaluationResult &result) const;
    bool IsCommSpokenLang(EvaluationResult &result) const;
    bool IsInitalConsonant(EvaluationResult &result) const;
    bool IsRepeatedWord(EvaluationResult &result) const;
    bool EvalForPhone(EvaluationResult &result) const;
    bool EvalCheckSamePhone(const PhoneSet &phones, EvaluationResult &result) const;
    bool IsEasilySwallowPhoneme(EvaluationResult &result) const;
    bool IsVowelOverlapping(EvaluationResult &result) const;
    bool IsSixWords(EvaluationResult &result) const;
    bool IsThreeOrFiveWords(EvaluationResult &result) const;
    bool EvalForHighPower(EvaluationResult &result);
    bool IsContainedByHotWord(const PhraseList &phrases) const;
    bool EvalForCommSpokenSingle() const;
    void TrimRightDigit(std::string &text) const;

private:
    bool EvalForNormal(EvaluationResult &result);
    void AddFilterLine(const std::string &line);

    std::string mDictPath;
    std::string mResPath;
    std::u16string mWord;
    std::u16string mWordUnits;
    Speech::Utils::DictionaryTool::Readings mPinyins;
    Speech::Utils::DictionaryTool::Readings mPhones;
    std::u16string mPinyinText;
    std::vector<std::u16string> mSyllables;
    PhraseList mSensitiveWord;
    PhraseList mCommInstruction;
    PhraseList mCommSpokenLang;
    PhraseList mEasilySwallowPhoneme;
    PhraseList mVowelOverlapping;
    SyllableSet mCommSpokenSingle;
    SyllableSet mNonInitialConsonant;
    std::unique_ptr<Speech::Utils::DictionaryTool> mDictTool;
    bool mInited = false;
};

}  // namespace Eval
}  // namespace AudioEngine

#endif
