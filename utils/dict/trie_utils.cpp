/*
 * Looks words up in a Chinese and an English dictionary and returns their pinyin or phones. Each
 * dictionary is a trie that maps a word to a byte offset, plus a memory-mapped heap whose entry at
 * that offset is a zero-terminated, tab-separated list of fields. A search takes the word up to
 * its first zero byte, gets the offset from the trie, checks and splits the entry, and picks out
 * the fields asked for. UTF-16 overloads convert and then call the UTF-8 ones. A language counts
 * as open while its heap pointer is set, so it must be opened before it is searched.
 */
#include "trie_utils.h"

#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include <sys/mman.h>

#include "bounds_check.h"
#include "utf_converter.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "TRY_CATCH_UTILS";
// Chinese entries alternate pinyin and phone, one pair for each character.
constexpr size_t FIELDS_PER_CHARACTER = 2;
constexpr size_t PINYIN_FIELD = 0;
constexpr size_t PHONE_FIELD = 1;

// A word ends at its first zero byte.
std::string_view KeyOf(const std::string &word)
{
    // The view points into the word and must not outlive it.
    return std::string_view(word.c_str());
}

// Every second field, from the pinyin or the phone field of the first character on.
TrieUtils::Fields AlternateFields(const TrieUtils::Fields &fields, size_t first)
{
    try {
        TrieUtils::Fields picked;
        // For the fields p1 h1 p2 h2, first = 0 picks p1 p2 and first = 1 picks h1 h2.
        for (size_t i = first; i < fields.size(); i += FIELDS_PER_CHARACTER) {
            picked.push_back(fields[i]);
        }
        return picked;
    } catch (const std::exception &) {
        LOGE("fields out of memory");
    }
    return {};
}

// Reading after reading, n characters each, every character a pinyin and a phone field; fields
// beyond the last whole reading are ignored.
TrieUtils::Readings GroupReadings(const TrieUtils::Fields &fields, size_t n, size_t fieldInCharacter)
{
    try {
        TrieUtils::Readings readings;
        // The test for zero avoids a division by zero for an empty word. For n = 2, eight fields
        // make 8 / 2 / 2 = 2 readings, and eleven fields still make 2.
        const size_t readingNum = n == 0 ? 0 : fields.size() / FIELDS_PER_CHARACTER / n;
        for (size_t j = 0; j < readingNum; ++j) {
            TrieUtils::Fields reading;
            for (size_t k = 0; k < n; ++k) {
                // For n = 2, the phone of the second reading's first character is field 2 * (1 * 2
                // + 0) + 1 = 5.
                reading.push_back(fields[FIELDS_PER_CHARACTER * (j * n + k) + fieldInCharacter]);
            }
            readings.push_back(std::move(reading));
        }
        return readings;
    } catch (const std::exception &) {
        LOGE("readings out of memory");
    }
    return {};
}

// The number of UTF-16 units of the word up to its first zero byte.
bool CountUnits(const std::string &word, size_t &units)
{
    try {
        std::u16string converted;
        // Units stand in for characters here, so a character outside the basic plane counts as
        // two.
        if (!UtfConverter::Utf8ToUtf16(std::string(KeyOf(word)), converted)) {
            return false;
        }
        units = converted.size();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool ToUtf8(const std::u16string &text, std::string &utf8)
{
    try {
        return UtfConverter::Utf16ToUtf8(text, utf8);
    } catch (const std::exception &) {
        // Running out of memory is reported like text that cannot be converted, so callers have
        // one failure to handle.
        return false;
    }
}
}  // namespace

TrieUtils::TrieUtils() = default;

TrieUtils::~TrieUtils()
{
    // The mappings are held as plain pointers, so they have to be released by hand.
    CloseHeap(mChnHeap);
    CloseHeap(mEngHeap);
}

bool TrieUtils::TrieChnOpen(const std::string &triePath, const std::string &heapPath)
{
    // The last argument just selects the wording of the log lines.
    return OpenLanguage(mChnTrie, mChnHeap, triePath, heapPath, true);
}

bool TrieUtils::TrieChnClose()
{
    mChnTrie.Clear();
    CloseHeap(mChnHeap);
    return true;
}

bool TrieUtils::TrieEngOpen(const std::string &triePath, const std::string &heapPath)
{
    return OpenLanguage(mEngTrie, mEngHeap, triePath, heapPath, false);
}

bool TrieUtils::TrieEngClose()
{
    mEngTrie.Clear();
    CloseHeap(mEngHeap);
    return true;
}

bool TrieUtils::OpenLanguage(DArrayTrie &trie, Heap &heap, const std::string &triePath,
    const std::string &heapPath, bool chinese)
{
    // A mapping is never left behind by a re-open, and a failed open leaves the language closed.
    CloseHeap(heap);
    // The old heap is already closed at this point, so from here on a return of false leaves the
    // searches of this language refusing.
    if (triePath.empty() || heapPath.empty()) {
        if (chinese) {
            LOGE("triePath or heapPath is null");
        } else {
            LOGE("trie path or heap path is null");
        }
        return false;
    }
    // If the heap fails after the trie has opened, the null heap pointer still keeps searches away
    // from the trie.
    if (trie.Open(triePath) != 0) {
        if (chinese) {
            LOGE("dic chn open failed");
        } else {
            LOGE("dic eng open failed");
        }
        return false;
    }
    unsigned long length = 0;
    // MAP_POPULATE reads the pages in while opening, so that later searches are less likely to
    // wait on page faults.
    void *start = FileUtil::OpenReadonlyMmap(heapPath.c_str(), MAP_SHARED | MAP_POPULATE, length);
    if (start == nullptr) {
        if (chinese) {
            LOGE("heap chn open failed");
        } else {
            LOGE("heap eng open failed");
        }
        return false;
    }
    // Setting the start is what marks the language open for the searches.
    heap.start = static_cast<const char *>(start);
    heap.length = length;
    return true;
}

void TrieUtils::CloseHeap(Heap &heap)
{
    if (heap.start != nullptr) {
        FileUtil::UnMap(const_cast<char *>(heap.start), heap.length);
    }
    // Reset after unmapping, which needs both values. The null start makes a second close do
    // nothing.
    heap.start = nullptr;
    heap.length = 0;
}

// The entry must start inside the heap and end with a zero byte inside it.
bool TrieUtils::ReadEntry(const Heap &heap, int value, Fields &fields)
{
    // The cast turns a negative value into a number of at least 2147483648, so it meets the bounds
    // test instead of pointing before the heap.
    const uint64_t offset = static_cast<uint32_t>(value);
    if (offset >= heap.length) {
        LOGE("heap offset %{public}d is beyond the heap", value);
        return false;
    }
    const char *entry = heap.start + offset;
    // The search is bounded by what is left of the heap: with length 100 and offset 90, at most 10
    // bytes are read. The subtraction cannot wrap, as offset is below length here.
    const void *end = std::memchr(entry, '\0', heap.length - offset);
    if (end == nullptr) {
        LOGE("heap entry at %{public}d has no end", value);
        return false;
    }
    try {
        // The entry is copied into a string first, so the fields do not depend on the mapping.
        StringUtil::Split(std::string(entry, static_cast<const char *>(end)), "\t", fields);
    } catch (const std::exception &) {
        LOGE("heap entry at %{public}d out of memory", value);
        return false;
    }
    return true;
}

// False when the key is absent (value negative) or its entry cannot be read (logged).
bool TrieUtils::FindFields(const DArrayTrie &trie, const Heap &heap, const std::string &word, int &value,
    Fields &fields)
{
    // The value is handed back on failure too, letting callers log a missing word without
    // repeating what ReadEntry has logged. The heap is not touched for a negative value.
    value = trie.Search(KeyOf(word));
    return value >= 0 && ReadEntry(heap, value, fields);
}

TrieUtils::Readings TrieUtils::TrieChnWordsPySearch(const std::string &word) const
{
    if (mChnHeap.start == nullptr) {
        LOGE("py search dic chn not open");
        return {};
    }
    // The entry does not mark where one reading ends, so the word's length has to tell. A word of
    // two units with eight fields has two readings of two characters each.
    size_t units = 0;
    if (!CountUnits(word, units)) {
        LOGE("py search convert utf8 to utf16 failed");
        return {};
    }
    int value = 0;
    Fields fields;
    if (!FindFields(mChnTrie, mChnHeap, word, value, fields)) {
        if (value < 0) {
            LOGE("chn words py Search failed: %{public}d", value);
        }
        return {};
    }
    // The result has one inner list per reading, each holding one pinyin per character.
    return GroupReadings(fields, units, PINYIN_FIELD);
}

TrieUtils::Readings TrieUtils::TrieChnWordsPySearch(const std::u16string &word) const
{
    // The check for an open dictionary is left to the UTF-8 overload, so a failed conversion is
    // reported before a closed dictionary.
    std::string utf8;
    if (!ToUtf8(word, utf8)) {
        LOGE("convert utf16 to utf8 failed");
        return {};
    }
    return TrieChnWordsPySearch(utf8);
}

TrieUtils::Readings TrieUtils::TrieChnWordsPhSearch(const std::string &word) const
{
    if (mChnHeap.start == nullptr) {
        LOGE("chn ph search dic chn not open");
        return {};
    }
    // Counted before the search, so a word that is not valid UTF-8 never reaches the trie.
    size_t units = 0;
    if (!CountUnits(word, units)) {
        LOGE("chn ph search convert utf8 to utf16 failed");
        return {};
    }
    int value = 0;
    Fields fields;
    if (!FindFields(mChnTrie, mChnHeap, word, value, fields)) {
        if (value < 0) {
            LOGE("chn words ph Search failed: %{public}d", value);
        }
        return {};
    }
    // Same entry and grouping as the pinyin search, taking the second field of each pair.
    return GroupReadings(fields, units, PHONE_FIELD);
}

TrieUtils::Readings TrieUtils::TrieChnWordsPhSearch(const std::u16string &word) const
{
    std::string utf8;
    if (!ToUtf8(word, utf8)) {
        LOGE("chn ph search convert utf16 to utf8 failed");
        return {};
    }
    return TrieChnWordsPhSearch(utf8);
}

TrieUtils::Fields TrieUtils::TrieChnWordPySearch(const std::string &character) const
{
    if (mChnHeap.start == nullptr) {
        LOGE("g2p heap addr is null");
        return {};
    }
    int value = 0;
    Fields fields;
    if (!FindFields(mChnTrie, mChnHeap, character, value, fields)) {
        if (value < 0) {
            LOGE("chn word py Search failed: %{public}d", value);
        }
        return {};
    }
    // With a single character each pair is one whole reading, so a flat list is enough: four
    // fields give two pinyins. A longer word would have the pinyins of all its characters run
    // together.
    return AlternateFields(fields, PINYIN_FIELD);
}

TrieUtils::Fields TrieUtils::TrieChnWordPySearch(const std::u16string &character) const
{
    std::string utf8;
    if (!ToUtf8(character, utf8)) {
        LOGE("chn py search convert utf16 to utf8 failed");
        return {};
    }
    return TrieChnWordPySearch(utf8);
}

TrieUtils::Fields TrieUtils::TrieChnWordPhSearch(const std::string &character) const
{
    if (mChnHeap.start == nullptr) {
        LOGE("chn ph search dic chn not open");
        return {};
    }
    int value = 0;
    Fields fields;
    if (!FindFields(mChnTrie, mChnHeap, character, value, fields)) {
        if (value < 0) {
            LOGE("chn word ph Search failed: %{public}d", value);
        }
        return {};
    }
    // Keeps the entry's order, so item i belongs to item i of the pinyin search for the same
    // character.
    return AlternateFields(fields, PHONE_FIELD);
}

TrieUtils::Fields TrieUtils::TrieChnWordPhSearch(const std::u16string &character) const
{
    std::string utf8;
    if (!ToUtf8(character, utf8)) {
        LOGE("chn ph search convert utf16 to utf8 failed");
        return {};
    }
    return TrieChnWordPhSearch(utf8);
}

bool TrieUtils::TrieChnWordsExist(const std::string &word) const
{
    if (mChnHeap.start == nullptr) {
        LOGI("chn exist dic chn not open");
        return false;
    }
    // Asks the trie alone and does not read the entry, so true does not promise that a search can
    // read the fields. A closed dictionary counts as not having the word.
    return mChnTrie.Search(KeyOf(word)) >= 0;
}

bool TrieUtils::TrieChnWordsExist(const std::u16string &word) const
{
    std::string utf8;
    if (!ToUtf8(word, utf8)) {
        LOGE("chn exist convert utf16 to utf8 failed");
        return false;
    }
    return TrieChnWordsExist(utf8);
}

TrieUtils::Fields TrieUtils::TrieEngWordPhSearch(const std::string &word) const
{
    if (mEngHeap.start == nullptr) {
        LOGE("eng ph search dic eng not open");
        return {};
    }
    int value = 0;
    Fields fields;
    if (!FindFields(mEngTrie, mEngHeap, word, value, fields)) {
        if (value < 0) {
            LOGE("dic eng ph Search failed: %{public}d", value);
        }
        return {};
    }
    // English entries are not paired by character, so the fields are returned as they were split.
    return fields;
}

TrieUtils::Fields TrieUtils::TrieEngWordPhSearch(const std::u16string &word) const
{
    std::string utf8;
    if (!ToUtf8(word, utf8)) {
        LOGE("eng ph search convert utf16 to utf8 failed");
        return {};
    }
    return TrieEngWordPhSearch(utf8);
}

bool TrieUtils::TrieEngWordExist(const std::string &word) const
{
    if (mEngHeap.start == nullptr) {
        LOGI("eng exist dic eng not open");
        return false;
    }
    // Zero is a valid offset, the start of the heap, so just negative results mean absent.
    return mEngTrie.Search(KeyOf(word)) >= 0;
}

bool TrieUtils::TrieEngWordExist(const std::u16string &word) const
{
    std::string utf8;
    if (!ToUtf8(word, utf8)) {
        LOGE("eng exist convert utf16 to utf8 failed");
        return false;
    }
    return TrieEngWordExist(utf8);
}

// Equal byte slices rather than characters: a text of mixed UTF-8 lengths is cut through its
// characters, and such a piece fails to convert.
std::vector<std::u16string> TrieUtils::SplitWordsToWord(const std::u16string &text) const
{
    std::string utf8;
    if (!ToUtf8(text, utf8)) {
        LOGE("split convert utf16 to utf8 failed");
        return {};
    }
    std::vector<std::u16string> pieces;
    try {
        // Bytes are counted up to the first zero byte but units over the whole text, so a text
        // with a zero unit gets narrower slices, down to width 0.
        const size_t byteNum = std::strlen(utf8.c_str());
        const size_t unitNum = text.size();
        if (unitNum == 0) {
            return pieces;
        }
        const size_t width = byteNum / unitNum;
        // Keeps width + 1 within int32_t for the cast below.
        if (width >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            return pieces;
        }
        for (size_t i = 0; i < unitNum; ++i) {
            std::shared_ptr<char> piece = MakeSharedArrayNoThrow<char>(static_cast<int32_t>(width + 1));
            if (piece == nullptr) {
                break;
            }
            // Piece i starts at i * byteNum / unitNum, rounded down. Two characters of three bytes
            // each give width 3 and starts 0 and 3. For "ab中", five bytes and three units give
            // width 1 and starts 0, 1 and 3. A start plus width never passes byteNum, as both are
            // rounded down.
            if (width > 0 && memcpy_s(piece.get(), width + 1, utf8.data() + i * byteNum / unitNum, width) != SEC_OK) {
                break;
            }
            // The piece is read back as a C string, so it needs this end mark; at width 0 it is
            // all there is.
            piece.get()[width] = '\0';
            std::u16string converted;
            if (!UtfConverter::Utf8ToUtf16(std::string(piece.get()), converted)) {
                LOGE("split convert utf8 to utf16 failed");
                // An empty piece takes the place of a failed one, so piece i still stands for unit
                // i.
                converted.clear();
            }
            pieces.push_back(std::move(converted));
        }
    } catch (const std::exception &) {
        LOGE("split out of memory");
    }
    // After a failed allocation or copy, the pieces made so far are returned, so the list can be
    // shorter than the text.
    return pieces;
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
