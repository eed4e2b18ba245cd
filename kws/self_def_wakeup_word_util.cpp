/*
 * Builds the keyword lexicon from the configured command words plus an optional user word, keeps
 * that user word in a state file, and rates candidate words. UpdateLexicon drives the first part:
 * GetWordsFromConf and FillWords supply the list, GenLexicon hands it to the adapter, and the word
 * is saved only after that succeeded. EvaluateWakeupWords is a separate path that sets up a new
 * executor for each well-formed request and then asks it for a score.
 */
#include "self_def_wakeup_word_util.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include "config/constants/kws_manager_words.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/scene_model_file_list.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "kws/kws2_adapter.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/replacing_file.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"
#include "wakeup_engine_params.h"
#include "wakeup_word_executor.h"
#include "word_evaluator.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX SelfDefWakeupWordUtil";
// Limits the configured list only; the user's word is added after this check, so a lexicon can
// hold 101 phrases.
constexpr Json::ArrayIndex MAX_CMD_WORDS = 100;
const std::string RATING_DIR_SUFFIX = "/../eval";
constexpr const char *WAKEUP_WORD_KEY = "wakeup_word";
constexpr const char *EVALUATE_KEY = "word_executor_evaluate";
constexpr const char *SCORE_KEY = "word_executor_score";
constexpr int WORD_RATED = 5;
constexpr int WORD_NOT_RATED = 4;

using Speech::Utils::FileUtil;

}  // namespace

// True when either the given word or the first line of the state file is non-empty. Although
// const, it tries to create a missing file with the given word as its content. If the file cannot
// be opened or read, the given word alone decides.
bool SelfDefWakeupWordUtil::IsSelfDefEnabled(const std::string &path, const std::string &word) const
{
    if (!FileUtil::FileExist(path.c_str())) {
        LOGI("the file to save custom wakeup word does not exist");
        SaveWakeupWord(path, word);
        return !word.empty();
    }
    std::ifstream file(path);
    if (!file.is_open()) {
        LOGE("cannot open file");
        return !word.empty();
    }
    std::string stored;
    if (!std::getline(file, stored)) {
        // getline also fails on an empty file, but then without the bad bit, so this test
        // separates a real read error from a file with no word.
        if (file.bad()) {
            LOGE("cannot read file");
            return !word.empty();
        }
        stored.clear();  // an empty file: no word stored
    }
    return !word.empty() || !stored.empty();
}

// The word replaces the state file only once it is wholly on disk, so that an interrupted
// write never leaves the file empty or cut; a file that cannot be written is passed over.
void SelfDefWakeupWordUtil::SaveWakeupWord(const std::string &path, const std::string &word) const
{
    Speech::Utils::ReplacingFile file(path);
    (void)(file.Open() && file.Write(word.data(), word.size()) && file.Commit());
}

// Fills the caller's info in place before the adapter sees it, so the new scene, phrases and
// command list stay in info even when the update fails.
int SelfDefWakeupWordUtil::GenLexicon(int scene, const std::vector<std::string> &words,
    std::shared_ptr<Kws2Adapter> adapter, std::shared_ptr<Kws2Info> info) const
{
    if (adapter == nullptr || info == nullptr) {
        LOGE("lexicon request incomplete");
        return LEXICON_FAILED;
    }
    info->mScene = scene;
    info->mPhrases = words;
    info->mCmdList = KWS_LEXICON_CMD_LIST;
    if (!adapter->UpdateLexiconSync(info)) {
        LOGE("update fst failed");
        return LEXICON_FAILED;
    }
    return LEXICON_OK;
}

// The configured words are required: without them the request fails before info or the state file
// is touched. The adapter is checked later, in GenLexicon.
int SelfDefWakeupWordUtil::UpdateLexicon(int scene, const std::string &word, std::shared_ptr<Kws2Adapter> adapter,
    std::shared_ptr<WakeupEngineParams> params, std::shared_ptr<Kws2Info> info) const
{
    if (params == nullptr || info == nullptr) {
        LOGE("lexicon request incomplete");
        return LEXICON_FAILED;
    }
    std::string lexiconDir = params->mLexiconPath;
    std::vector<std::string> words;
    if (!GetWordsFromConf(params->mDictPath, words)) {
        return LEXICON_FAILED;
    }
    // The user's word follows the configured ones; an empty word gives a lexicon of configured
    // words alone.
    if (!word.empty()) {
        words.push_back(word);
    }
    info->mUserWord = word;
    if (GenLexicon(scene, words, std::move(adapter), info) != LEXICON_OK) {
        LOGE("generate fst failed");
        return LEXICON_FAILED;
    }
    // Saved last, so that a failed lexicon update leaves the stored word as it was. An empty word
    // is saved too, which clears the stored one, and a failed save does not change the result.
    SaveWakeupWord(lexiconDir + "/" + KWS_USER_WAKEUP_WORD_FILE, word);
    LOGI("update car scene lexicon success");
    return LEXICON_OK;
}

bool SelfDefWakeupWordUtil::GetWordsFromConf(const std::string &directory, std::vector<std::string> &words) const
{
    if (directory.empty()) {
        LOGI("word conf file is not exit");
        return false;
    }
    // The two strings are joined as they stand, so any separator has to come from one of them.
    std::ifstream file(directory + WakeupConf::GetMultiCmdsConf());
    if (!file.is_open()) {
        LOGE("get word from conf:open multicmd conf file fail");
        return false;
    }
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // Syntax errors come back as false, while jsoncpp reports some others, such as too deep
    // nesting, by throwing; both end as a failed parse.
    try {
        parsed = Json::parseFromStream(Json::CharReaderBuilder(), file, &root, &errors);
    } catch (const std::exception &) {
        parsed = false;
    }
    if (!parsed) {
        LOGE("parse json error");
        return false;
    }
    if (!FillWords(std::move(root), words)) {
        LOGI("get word from conf:get drvmode cmds");
        return false;
    }
    return true;
}

// Appends to words while checking, so after a false return the vector may hold the entries before
// the bad one. UpdateLexicon passes a local vector and drops it on failure.
bool SelfDefWakeupWordUtil::FillWords(Json::Value root, std::vector<std::string> &words) const
{
    try {
        // The const operator yields a null value for a missing key instead of inserting it; its
        // size of 0 then fails the count check. A root of the wrong type throws and is caught
        // below.
        const Json::Value &list = static_cast<const Json::Value &>(root)[CMD_WORD_LIST];
        Json::ArrayIndex count = list.size();
        if (count < 1 || count > MAX_CMD_WORDS) {
            LOGI("fill word cmd list size:%{public}d", static_cast<int>(count));
            return false;
        }
        for (Json::ArrayIndex i = 0; i < count; ++i) {
            // A null entry converts to an empty string and fails the whole list, while a nested
            // array or object throws.
            std::string text = list[i].asString();
            if (text.empty()) {
                LOGW("fill word is empty, return");
                return false;
            }
            words.push_back(std::move(text));
        }
    } catch (const std::exception &) {
        LOGE("fill word failed");
        return false;
    }
    return true;
}

// Absent files are skipped and the result of each removal is ignored, so the call may be repeated
// on a partly emptied directory.
void SelfDefWakeupWordUtil::DeleteLexicon(const std::string &directory) const
{
    for (const auto &name : SCENE_MODEL_FILE_LIST[MULTI_SCENE_HIGH_POWER]) {
        std::string path = directory + name;
        if (FileUtil::FileExist(path.c_str())) {
            (void)std::remove(path.c_str());
        }
    }
}

// Each call replaces the executor held in the member, and the scene is set only once Init has
// succeeded.
int SelfDefWakeupWordUtil::InitWordExecutor(const std::string &dictPath, const std::string &resPath)
{
    mWordExecutor = MakeSharedNoThrow<Eval::WakeupWordExecutor>();
    if (mWordExecutor == nullptr) {
        LOGE("word executor is null");
        return -1;
    }
    if (mWordExecutor->Init(dictPath, resPath) != 0) {
        LOGE("word executor init failed");
        return -1;
    }
    mWordExecutor->SetScene(MULTI_SCENE_HIGH_POWER);
    return 0;
}

// Needs InitWordExecutor first; a missing executor gives the same -1 as a rating that failed.
int SelfDefWakeupWordUtil::Evaluate(const std::string &word, Eval::EvaluationResult &result)
{
    if (mWordExecutor == nullptr || mWordExecutor->Evaluate(word, result) != 0) {
        LOGE("evaluate wakeup word failed");
        return -1;
    }
    return 0;
}

// A malformed request or a failed executor set-up leaves the response untouched. A failed rating
// writes only the not-rated code, and a success writes the rated code and the score.
bool SelfDefWakeupWordUtil::EvaluateWakeupWords(std::shared_ptr<WakeupEngineParams> params, Json::Value request,
    Json::Value &response)
{
    if (params == nullptr) {
        LOGE("word evaluate params are null");
        return false;
    }
    try {
        // isMember may be asked only of an object, so the type test comes first. Arrays and
        // objects are refused because asString throws on them; other scalars are converted, so the
        // number 12 is rated as the text 12.
        if (!request.isObject() || !request.isMember(WAKEUP_WORD_KEY) || request[WAKEUP_WORD_KEY].isArray() ||
            request[WAKEUP_WORD_KEY].isObject()) {
            LOGE("word evaluate param error");
            return false;
        }
        // The rating resources lie beside the dictionary directory: a dictionary path of /a/dict
        // gives /a/dict/../eval.
        if (InitWordExecutor(params->mDictPath, params->mDictPath + RATING_DIR_SUFFIX) != 0) {
            LOGE("word executor init failed");
            return false;
        }
        Eval::EvaluationResult result;
        if (Evaluate(request[WAKEUP_WORD_KEY].asString(), result) != 0) {
            response[EVALUATE_KEY] = WORD_NOT_RATED;
            LOGE("word evaluate failed");
            return false;
        }
        response[EVALUATE_KEY] = WORD_RATED;
        response[SCORE_KEY] = static_cast<Json::UInt>(result.GetScore());
        LOGI("word evaluate success, score is %{public}d", static_cast<int>(result.GetScore()));
        return true;
    } catch (const std::exception &) {
        LOGE("word evaluate json error");
    }
    return false;
}
} // namespace Wakeup
} // namespace AudioEngine
