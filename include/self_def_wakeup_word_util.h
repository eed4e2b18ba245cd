#ifndef WAKEUP_KWS_SELF_DEF_WAKEUP_WORD_UTIL_H
#define WAKEUP_KWS_SELF_DEF_WAKEUP_WORD_UTIL_H

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Eval {
class EvaluationResult;
class WakeupWordExecutor;
} // namespace Eval

namespace Wakeup {
class Kws2Adapter;
class WakeupEngineParams;
struct Kws2Info;

// The user-defined wake-up word: its one-line state file, the rebuild of a scene's lexicon
// from the multi-command words plus the user word, removal of the boundary scene's FST set, and
// the rating of a candidate word with the rules of the continuous high-power scene.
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

    // A new rating executor for the scene of continuous high power; 0, or -1 when it cannot be
    // prepared.
    int InitWordExecutor(const std::string &dictPath, const std::string &resPath);
    // 0 with the verdict in result, -1 when no executor could rate the word.
    int Evaluate(const std::string &word, Eval::EvaluationResult &result);
    // Rates request["wakeup_word"] with the dictionary of params; on a rating the response gets
    // "word_executor_evaluate" 5 and "word_executor_score", on a failed one 4 alone.
    bool EvaluateWakeupWords(std::shared_ptr<WakeupEngineParams> params, Json::Value request,
        Json::Value &response);

private:
    std::shared_ptr<Eval::WakeupWordExecutor> mWordExecutor;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
