#ifndef WAKEUP_PHONE_UTIL_H
#define WAKEUP_PHONE_UTIL_H

#include <string>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Text helpers around wake-up words and their pronunciations. The text functions never fail:
// what they cannot process they leave unchanged or remove.
class PhoneUtil {
public:
    // Spells ASCII letters and digits out as Chinese readings: "小a1" becomes "小诶一".
    static void MapLetterOrDigit2Chn(std::string &text);
    // Keeps only the Chinese characters U+4E00..U+9FA5 of a UTF-8 text.
    static void TrimNonChn(std::string &text);
    // The command text of a recognised word: "播放PPT" for "播放批批替", else the word itself;
    // null for a null word.
    static const char *ChnTransfer2Eng(const char *chn);
    // Removes tone-and-position marks ("1_E") and position marks ("_B"): "zh_B ong1_E" -> "zh ong".
    WAKEUP_EXPORT static void TrimPhonemes(std::string &phones);
    // Removes the tone digits 0 to 5.
    WAKEUP_EXPORT static void TrimTones(std::string &phones);
    // Appends text to listA, and to listB as well when both is true.
    WAKEUP_EXPORT static void FillStr(bool both, const std::string &text, std::vector<std::string> &listA,
        std::vector<std::string> &listB);
    // Every combination, blank-separated, of one element per list; the first list varies fastest.
    WAKEUP_EXPORT static void CombineStr(const std::vector<std::vector<std::string>> &lists,
        std::vector<std::string> &combinations);
    // Fills id2Phone (indexed by phone id) from a "phone id" text file; on any stop it is left as it was.
    WAKEUP_EXPORT static void ReadId2Phone(const std::string &path, std::vector<std::string> &id2Phone);
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
