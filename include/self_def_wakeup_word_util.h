#ifndef WAKEUP_KWS_SELF_DEF_WAKEUP_WORD_UTIL_H
#define WAKEUP_KWS_SELF_DEF_WAKEUP_WORD_UTIL_H

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {
class Kws2Adapter;
class WakeupEngineParams;
struct Kws2Info;

// The user-defined wake-up word: its one-line state file, the rebuild of a scene's lexicon
// from the multi-command words plus the user word, and removal of the boundary scene's FST set.
// No lock: callers use one fresh object per request.
class WAKEUP_EXPORT SelfDefWakeupWordUtil {
public:
    static constexpr int LEXICON_OK = 0;
    static constexpr int LEXICON_FAILED = 3;

    // True when setting word calls for a lexicon rebuild; creates a missing state file.
    bool IsSelfDefEnabled(const std::string &path, const std::string &word) const;
    void SaveWakeupWord(const std::string &path, const std::string &word) const;
    int GenLexicon(int scene, const std::vector<std::string> &words, std::shared_ptr<Kws2Adapter> adapter,
        std::shared_ptr<Kws2Info> info) const;
    int UpdateLexicon(int scene, const std::string &word, std::shared_ptr<Kws2Adapter> adapter,
        std::shared_ptr<WakeupEngineParams> params, std::shared_ptr<Kws2Info> info) const;
    bool GetWordsFromConf(const std::string &directory, std::vector<std::string> &words) const;
    bool FillWords(Json::Value root, std::vector<std::string> &words) const;
    // directory is joined to each file name as it is: pass it with its trailing "/".
    void DeleteLexicon(const std::string &directory) const;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
