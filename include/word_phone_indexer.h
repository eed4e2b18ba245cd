#ifndef WAKEUP_WORD_PHONE_INDEXER_H
#define WAKEUP_WORD_PHONE_INDEXER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Reads the binary index from word ids to their pronunciations (runs of int16 phone ids), mapped
// read-only: int32 word count N, N int32 offsets in 16-bit units into the phone area, then the
// phone area, where -1 ends a pronunciation and -2 ends a word's list.
class WAKEUP_EXPORT WordPhoneIndexer {
public:
    // The first phone id of one pronunciation inside the mapping, and the number of ids.
    using Pronunciation = std::pair<const int16_t *, int32_t>;

    WordPhoneIndexer() = default;
    ~WordPhoneIndexer();
    WordPhoneIndexer(const WordPhoneIndexer &) = delete;
    WordPhoneIndexer &operator=(const WordPhoneIndexer &) = delete;

    // Maps the file unless a mapping is held already; false when it cannot be mapped or its
    // count and offset table do not fit in it.
    bool Init(const std::string &path);
    // The pronunciations stay valid until UnInit or destruction.
    bool Word2Phones(int32_t wordId, std::vector<Pronunciation> &phones) const;
    void UnInit();

private:
    bool ReadHeader();

    const int32_t *mOffsets = nullptr;
    const int16_t *mPhones = nullptr;
    void *mMapAddr = nullptr;
    uint64_t mMapLen = 0;
    int32_t mWordNum = 0;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
