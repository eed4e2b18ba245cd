/*
 * Prepares the word evaluator: it opens the dictionary, then fills the phrase lists and syllable
 * sets from a text file with one "key:item,item" entry per line. Each line is read with a size
 * limit, converted to UTF-16, split at its colon, trimmed, and its items are stored in the
 * container named by the key. A missing or malformed list file costs only the rules' data, while a
 * dictionary that cannot be opened fails the preparation. The map helpers reuse the same line
 * parsing.
 */
#include "word_evaluator.h"

#include <cstdio>
#include <cwctype>
#include <exception>
#include <new>

#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Eval {
namespace {
constexpr const char *LOG_TAG = "VQX WordEvaluator";
// The first line is skipped, so at most the 99 lines from 2 to 100 are used.
constexpr int LAST_LINE = 100;
constexpr size_t MAX_LINE_BYTES = 30000;
constexpr size_t MAX_CONTAINER_ITEMS = 3000;
constexpr char16_t KEY_SEPARATOR = u':';
constexpr char16_t ITEM_SEPARATOR = u',';

enum class LineRead { LINE, END, FAILED };

// Reads one line without its line feed, keeping at most MAX_LINE_BYTES + 1 bytes so that an
// over-long line is known as such while the rest of it is skipped.
LineRead ReadBoundedLine(std::FILE *file, std::string &line)
{
    line.clear();
    int c = std::getc(file);
    // End of file counts as the end only before any byte of a line, so a last line without a line
    // feed is still returned, and an empty line comes back as LINE with no text.
    if (c == EOF) {
        return std::ferror(file) != 0 ? LineRead::FAILED : LineRead::END;
    }
    for (; c != EOF && c != '\n'; c = std::getc(file)) {
        // The one extra byte is the marker: a line of 30000 bytes is kept whole, while a longer
        // one stops at 30001 and is refused by AddFilterLine.
        if (line.size() <= MAX_LINE_BYTES) {
            line.push_back(static_cast<char>(c));
        }
    }
    return std::ferror(file) != 0 ? LineRead::FAILED : LineRead::LINE;
}

bool IsWideSpace(char16_t unit)
{
    return std::iswspace(static_cast<wint_t>(unit)) != 0;
}

void Insert(const std::u16string &item, WordEvaluator::PhraseList &container)
{
    container.push_back(item);
}

template <typename Set>
void Insert(const std::u16string &item, Set &container)
{
    container.insert(item);
}

template <typename Container>
void InsertNoThrow(const std::u16string &item, Container &container)
{
    try {
        Insert(item, container);
    } catch (const std::exception &) {
        LOGE("add item out of memory");
    }
}

// Stops at the first separator after which the container holds more than the cap; the item
// after the last separator is stored without that test.
template <typename Container>
bool SplitInto(const std::u16string &text, char16_t separator, Container &container)
try {
    std::u16string item;
    for (const char16_t unit : text) {
        if (unit != separator) {
            item.push_back(unit);
            continue;
        }
        // Empty items are dropped, so "a,,b" gives a and b. Spaces inside an item stay, as phrases
        // need them between syllables.
        if (!item.empty()) {
            Insert(item, container);
            item.clear();
            // Tested after the insertion, so a list that starts empty stops at 3001 items. A set
            // counts distinct items only, and items from earlier calls count too.
            if (container.size() > MAX_CONTAINER_ITEMS) {
                return true;
            }
        }
    }
    if (!item.empty()) {
        Insert(item, container);
    }
    // Tells whether the container holds anything, including what it held before this call.
    return !container.empty();
} catch (const std::exception &) {
    LOGE("split line out of memory");
    return !container.empty();
}
}  // namespace

int WordEvaluator::Prepare(const std::string &dictPath, const std::string &resPath)
{
    // Once prepared, later calls change nothing, even with other paths.
    if (mInited) {
        LOGI("It has been initialized before");
        return 0;
    }
    try {
        mDictPath = dictPath;
        SetCompletePath(mDictPath);
        mResPath = resPath;
        SetCompletePath(mResPath);
    } catch (const std::exception &) {
        LOGE("Create dictionary tool failed");
        return -1;
    }
    mDictTool.reset(new (std::nothrow) Speech::Utils::DictionaryTool());
    if (mDictTool == nullptr) {
        LOGE("Create dictionary tool failed");
        return -1;
    }
    // Must come before LoadResource: a failed first attempt inside Init switches WakeupConf to the
    // numbered names, and the list file's name is asked from WakeupConf afterwards.
    if (!mDictTool->Init(mDictPath)) {
        LOGW("init failed");
        // An evaluator that cannot rate keeps no tool, so that a later Prepare tries again.
        mDictTool.reset();
        return -1;
    }
    if (!LoadResource()) {
        // Not fatal: the lists stay empty and preparation still succeeds.
        LOGE("generate filter config from resource failed");
    }
    LOGI("init success");
    mInited = true;
    return 0;
}

void WordEvaluator::SetCompletePath(std::string &path) const
{
    // An empty path stays empty, so file names are then relative to the working directory. The
    // doubled slash counts as one in a POSIX path.
    if (!path.empty() && path.back() != '/') {
        path += "//";
    }
}

bool WordEvaluator::LoadResource()
{
    return GenFilterFromResource();
}

bool WordEvaluator::GenFilterFromResource()
{
    std::FILE *file = nullptr;
    try {
        file = std::fopen((mResPath + Wakeup::WakeupConf::GetFilterList()).c_str(), "rb");
    } catch (const std::exception &) {
        file = nullptr;
    }
    if (file == nullptr) {
        LOGI("open filter config file failed");
        return false;
    }
    try {
        std::string line;
        // A read error ends the loop just as the end of file does; the lines stored so far remain
        // and the result is still true.
        for (int number = 1; ReadBoundedLine(file, line) == LineRead::LINE; ++number) {
            if (number == 1) {
                continue;
            }
            if (number > LAST_LINE) {
                LOGI("filter file line number is too big, skip them");
                break;
            }
            AddFilterLine(line);
        }
    } catch (const std::exception &) {
        LOGE("filter file out of memory");
    }
    if (std::fclose(file) != 0) {
        LOGE("close filter config file failed");
    }
    return true;
}

void WordEvaluator::AddFilterLine(const std::string &line)
{
    std::u16string key;
    std::u16string value;
    // The size is tested first, so a cut-off line is never parsed. Only this line is lost; the
    // caller goes on with the next.
    if (line.size() > MAX_LINE_BYTES || !SplitLineToPair(line, key, value)) {
        LOGI("filter file format is error");
        return;
    }
    // Each row sets exactly one of the two pointers, and the loop below relies on that to choose
    // the container type.
    const struct {
        const char16_t *key;
        PhraseList *list;
        SyllableSet *set;
    } containers[] = {
        {u"SensitiveWord", &mSensitiveWord, nullptr},
        {u"CommInstruction", &mCommInstruction, nullptr},
        {u"CommSpokenLang", &mCommSpokenLang, nullptr},
        {u"CommSpokenSingle", nullptr, &mCommSpokenSingle},
        {u"NonInitialConsonant", nullptr, &mNonInitialConsonant},
        {u"EasilySwallowPhoneme", &mEasilySwallowPhoneme, nullptr},
        {u"VowelOverlapping", &mVowelOverlapping, nullptr},
    };
    for (const auto &container : containers) {
        // Compares the text exactly, including case. A key that occurs on several lines adds to
        // the same container each time.
        if (key != container.key) {
            continue;
        }
        if (container.list != nullptr) {
            (void)SplitLineToContainer(value, ITEM_SEPARATOR, *container.list);
        } else {
            (void)SplitLineToContainer(value, ITEM_SEPARATOR, *container.set);
        }
        return;
    }
    LOGI("unexpected filter type key");
}

bool WordEvaluator::SplitLineToPair(const std::string &line, std::u16string &key, std::u16string &value) const
{
    if (line.empty()) {
        return false;
    }
    try {
        std::u16string text;
        if (!Utf8ToUtf16(line, text)) {
            return false;
        }
        // Only the first colon separates: "a:b:c" gives key a and value b:c.
        const size_t colon = text.find(KEY_SEPARATOR);
        if (colon == std::u16string::npos) {
            return false;
        }
        key = text.substr(0, colon);
        value = text.substr(colon + 1);
    } catch (const std::exception &) {
        return false;
    }
    // Trimming also removes the carriage return that a CRLF line keeps at its end. A side made of
    // spaces alone becomes empty and fails the check below.
    TrimStr(key);
    TrimStr(value);
    return !key.empty() && !value.empty();
}

// Uses the calling thread's locale for spaces beyond ASCII; nothing here sets one.
void WordEvaluator::TrimStr(std::u16string &text) const
{
    size_t first = 0;
    while (first < text.size() && IsWideSpace(text[first])) {
        ++first;
    }
    size_t end = text.size();
    while (end > first && IsWideSpace(text[end - 1])) {
        --end;
    }
    try {
        // For text of spaces alone, first equals the size and the length is 0, which substr
        // accepts and answers with an empty string.
        text = text.substr(first, end - first);
    } catch (const std::exception &) {
        LOGE("trim str failed");
    }
}

bool WordEvaluator::SplitLineToContainer(const std::u16string &text, char16_t separator,
    PhraseList &container) const
{
    return SplitInto(text, separator, container);
}

bool WordEvaluator::SplitLineToContainer(const std::u16string &text, char16_t separator,
    SyllableSet &container) const
{
    return SplitInto(text, separator, container);
}

bool WordEvaluator::SplitLineToContainer(const std::u16string &text, char16_t separator,
    PhoneSet &container) const
{
    return SplitInto(text, separator, container);
}

void WordEvaluator::AddItemToContainer(const std::u16string &item, PhraseList &container) const
{
    // Unlike the splitting functions, this applies no cap, and running out of memory is only
    // logged.
    InsertNoThrow(item, container);
}

void WordEvaluator::AddItemToContainer(const std::u16string &item, SyllableSet &container) const
{
    InsertNoThrow(item, container);
}

void WordEvaluator::AddItemToContainer(const std::u16string &item, PhoneSet &container) const
{
    InsertNoThrow(item, container);
}

bool WordEvaluator::AddLineToMap(const std::string &line, std::map<char16_t, std::u16string> &map) const
{
    std::u16string key;
    std::u16string value;
    if (!SplitLineToPair(line, key, value)) {
        return false;
    }
    try {
        for (const char16_t unit : value) {
            // With key k and value xy, both x and y map to k. Every unit counts, including commas
            // and inner spaces.
            map.emplace(unit, key);
        }
    } catch (const std::exception &) {
        LOGE("add line out of memory");
    }
    // True means the line was well formed; after running out of memory the map may hold only part
    // of it.
    return true;
}

bool WordEvaluator::AddLineToMap(const std::string &line, std::map<std::u16string, std::u16string> &map) const
{
    std::u16string key;
    std::u16string value;
    if (!SplitLineToPair(line, key, value)) {
        return false;
    }
    try {
        map.emplace(key, value);
    } catch (const std::exception &) {
        LOGE("add line out of memory");
    }
    return true;
}

}  // namespace Eval
}  // namespace AudioEngine
