/*
 * Looks up the pronunciations of a word id in a read-only memory-mapped file: an int32 word count,
 * one int32 offset per word, then an area of int16 phones. Init maps the file and has ReadHeader
 * check the count against the mapped length before mOffsets and mPhones are pointed into it.
 * Word2Phones relies on that check, so it works only between a successful Init and UnInit.
 */
#include "word_phone_indexer.h"

#include <exception>

#include <sys/mman.h>

#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "PhoneUtil";

constexpr int16_t END_OF_PRONUNCIATION = -1;
// Ends the word's run. The elements 5, 6, -1, 7, -2 give two pronunciations, {5, 6} and {7}.
constexpr int16_t END_OF_WORD = -2;
constexpr uint64_t COUNT_BYTES = sizeof(int32_t);
constexpr uint64_t OFFSET_BYTES = sizeof(int32_t);
constexpr uint64_t PHONE_BYTES = sizeof(int16_t);
}  // namespace

WordPhoneIndexer::~WordPhoneIndexer()
{
    if (mMapAddr != nullptr) {
        UnInit();
    }
}

bool WordPhoneIndexer::Init(const std::string &path)
{
    if (path.empty()) {
        LOGE("indexer file is null");
        return false;
    }
    if (mMapAddr == nullptr) {
        unsigned long size = 0;
        // MAP_POPULATE reads the pages in up front, so later lookups need not wait for them.
        void *addr = FileUtil::OpenReadonlyMmap(path.c_str(), MAP_SHARED | MAP_POPULATE, size);
        if (addr == nullptr) {
            LOGE("mmap fail");
            return false;
        }
        mMapAddr = addr;
        mMapLen = size;
    }
    // A rejected header drops the mapping, so a later Init maps afresh.
    if (!ReadHeader()) {
        UnInit();
        return false;
    }
    return true;
}

bool WordPhoneIndexer::ReadHeader()
{
    const auto *base = static_cast<const uint8_t *>(mMapAddr);
    if (mMapLen < COUNT_BYTES) {
        LOGE("indexer file too short, size is %{public}llu", static_cast<unsigned long long>(mMapLen));
        return false;
    }
    const int32_t wordNum = *reinterpret_cast<const int32_t *>(base);
    // The sign is tested first because a negative count would turn huge when cast. The sum is
    // 64-bit and cannot wrap: 3 words need 4 + 12 = 16 bytes.
    if (wordNum < 0 || COUNT_BYTES + OFFSET_BYTES * static_cast<uint64_t>(wordNum) > mMapLen) {
        LOGE("indexer word num %{public}d does not fit in %{public}llu bytes", wordNum,
            static_cast<unsigned long long>(mMapLen));
        return false;
    }
    // The mapping is page-aligned, so the table and the phone area are aligned for their types.
    mWordNum = wordNum;
    mOffsets = reinterpret_cast<const int32_t *>(base + COUNT_BYTES);
    mPhones = reinterpret_cast<const int16_t *>(base + COUNT_BYTES + OFFSET_BYTES * static_cast<uint64_t>(wordNum));
    return true;
}

bool WordPhoneIndexer::Word2Phones(int32_t wordId, std::vector<Pronunciation> &phones) const
{
    phones.clear();
    if (wordId < 0 || wordId >= mWordNum || mOffsets == nullptr) {
        LOGE("word to phones invalid params, word id is %{public}d", wordId);
        return false;
    }
    // ReadHeader proved that the table fits, so this subtraction cannot go below zero.
    const uint64_t areaBytes = mMapLen - COUNT_BYTES - OFFSET_BYTES * static_cast<uint64_t>(mWordNum);
    const int64_t phoneCount = static_cast<int64_t>(areaBytes / PHONE_BYTES);
    // Offsets count phones, not bytes, from the start of the phone area.
    const int32_t offset = mOffsets[wordId];
    if (offset < 0 || offset >= phoneCount) {
        LOGE("phone reader pointer is out of range");
        return false;
    }
    const int16_t *reader = mPhones + offset;
    const int16_t *end = mPhones + phoneCount;
    if (*reader < 0) {
        LOGE("ph_reader first element %{public}d invalid", *reader);
        return false;
    }
    try {
        const int16_t *runStart = reader;
        // The end of the area also ends a word whose end marker is absent.
        for (; reader < end && *reader != END_OF_WORD; ++reader) {
            if (*reader == END_OF_PRONUNCIATION) {
                phones.emplace_back(runStart, static_cast<int32_t>(reader - runStart));
                runStart = reader + 1;
            }
        }
        // Adds a last pronunciation that has no separator behind it; after "-1, -2" the run is
        // empty and nothing is added.
        if (reader > runStart) {
            phones.emplace_back(runStart, static_cast<int32_t>(reader - runStart));
        }
    } catch (const std::exception &) {
        LOGE("word to phones out of memory");
        phones.clear();
        return false;
    }
    return true;
}

void WordPhoneIndexer::UnInit()
{
    // Unmapping needs the address and length, so it comes before the reset; the table and phone
    // pointers would dangle afterwards.
    FileUtil::UnMap(mMapAddr, mMapLen);
    mOffsets = nullptr;
    mPhones = nullptr;
    mMapAddr = nullptr;
    mMapLen = 0;
    mWordNum = 0;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
