/*
 * Turns Chinese characters into pinyin and phone readings by looking them up in a trie that Init
 * opens from a dictionary directory. Init tries the current set of file names first and then the
 * numbered set, a choice kept in WakeupConf for the whole process. Opening and closing are
 * serialized by the mutex, and lookups need a successful Init before them.
 */
#include "dictionary_tool.h"

#include <exception>
#include <new>

#include "auto_lock.h"
#include "trie_utils.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "DictionaryTool";
}  // namespace

DictionaryTool::DictionaryTool() = default;

// Closing locks the mutex and uses the trie object, so both must outlive that call and the mutex
// goes last.
DictionaryTool::~DictionaryTool()
{
    (void)CloseChnG2pDict();
    mTrieUtils.reset();
    (void)pthread_mutex_destroy(&mMutex);
}

bool DictionaryTool::Init(const std::string &dictPath)
{
    if (dictPath.empty()) {
        LOGE("path is null");
        return false;
    }
    try {
        mDictPath = dictPath;
    } catch (const std::exception &) {
        LOGE("create trie utils failed");
        return false;
    }
    // A repeated Init closes the old dictionary before its object is replaced, also when the
    // earlier Init failed to open it.
    if (mTrieUtils != nullptr) {
        (void)CloseChnG2pDict();
        mTrieUtils.reset();
    }
    mTrieUtils.reset(new (std::nothrow) TrieUtils());
    if (mTrieUtils == nullptr) {
        LOGE("create trie utils failed");
        return false;
    }
    if (OpenChnG2pDict(dictPath)) {
        return true;
    }
    // Resource sets of newer releases carry only the numbered names; once they are found missing
    // under the descriptive ones, the whole process uses the numbered names.
    LOGW("Open Chn G2p Dict failed, try new conf");
    Wakeup::WakeupConf::SetConf(true);
    if (OpenChnG2pDict(dictPath)) {
        return true;
    }
    LOGE("Open Chn G2p Dict failed");
    return false;
}

bool DictionaryTool::OpenChnG2pDict(const std::string &dictPath)
{
    AutoLock lock(&mMutex);
    if (mTrieUtils == nullptr) {
        LOGE("TrieUtil is nullptr");
        return false;
    }
    try {
        // The names are asked for on each call, which is why the second attempt in Init opens
        // different files after SetConf.
        return mTrieUtils->TrieChnOpen(dictPath + Wakeup::WakeupConf::GetChnTrie(),
            dictPath + Wakeup::WakeupConf::GetChnHeap());
    } catch (const std::exception &) {
        LOGE("open chn g2p dict out of memory");
    }
    return false;
}

bool DictionaryTool::CloseChnG2pDict()
{
    AutoLock lock(&mMutex);
    if (mTrieUtils == nullptr) {
        LOGE("TrieUtil is nullptr");
        return false;
    }
    return mTrieUtils->TrieChnClose();
}

bool DictionaryTool::ChnWordsToPinyinPhone(const std::u16string &word, Readings &pinyins, Readings &phones)
{
    if (mTrieUtils == nullptr) {
        LOGE("TrieUtil is nullptr");
        return false;
    }
    try {
        // Looks up one UTF-16 unit at a time, so a character outside the basic plane is searched
        // as two separate halves.
        for (const char16_t unit : word) {
            const std::u16string key(1, unit);
            if (!mTrieUtils->TrieChnWordsExist(key)) {
                LOGI("Not found the word");
                // A skipped character leaves no placeholder: three characters with one unknown
                // give at most two new entries, so positions in the lists may not match positions
                // in the word.
                continue;
            }
            std::vector<std::string> readings = mTrieUtils->TrieChnWordPySearch(key);
            if (!readings.empty()) {
                pinyins.push_back(std::move(readings));
            }
            std::vector<std::string> phoneStrings = mTrieUtils->TrieChnWordPhSearch(key);
            if (!phoneStrings.empty()) {
                phones.push_back(std::move(phoneStrings));
            }
        }
    } catch (const std::exception &) {
        // What was appended stays; the caller tells the missing characters by the counts.
        LOGE("chn words to pinyin phone out of memory");
    }
    // True even when nothing was found; results are appended to whatever the lists held before.
    return true;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
