#ifndef WAKEUP_DICTIONARY_TOOL_H
#define WAKEUP_DICTIONARY_TOOL_H

#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
class TrieUtils;

// Opens the Chinese pronunciation dictionary of a directory and looks words up character by
// character. When the dictionary cannot be opened under the current file names, Init switches the
// whole process to the numbered names for good and tries once more. Opening and closing are
// locked; a lookup is not, so the owner never closes the tool during one.
class WAKEUP_EXPORT DictionaryTool {
public:
    using Readings = std::vector<std::vector<std::string>>;

    DictionaryTool();
    virtual ~DictionaryTool();
    DictionaryTool(const DictionaryTool &) = delete;
    DictionaryTool &operator=(const DictionaryTool &) = delete;

    bool Init(const std::string &dictPath);
    bool OpenChnG2pDict(const std::string &dictPath);
    bool CloseChnG2pDict();
    // Appends, for each UTF-16 unit found in the dictionary, its readings and (when it has any)
    // its phone strings; a unit not found adds nothing. False only without a dictionary.
    bool ChnWordsToPinyinPhone(const std::u16string &word, Readings &pinyins, Readings &phones);

private:
    std::string mDictPath;
    pthread_mutex_t mMutex = PTHREAD_MUTEX_INITIALIZER;
    std::unique_ptr<TrieUtils> mTrieUtils;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
