/*
 * Classifies and remaps UTF-16 units. The constructor has InitCharMap fill tables indexed by the
 * unit itself, so they are ready before a query can come in; the text tests combine the class
 * table with fixed digit and letter ranges. One shared handler is made on the first GetInstance
 * and lives until ReleaseInstance has dropped it and the last caller holding it lets go.
 */
#include "charactor_handler.h"

#include <atomic>

#include "auto_lock.h"
#include "utils/make_shared_no_throw.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
struct UnitRange {
    char16_t first;
    char16_t last;
};

constexpr UnitRange PUNCTUATION_RANGES[] = {
    {0x001E, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x007F}, {0x00A1, 0x00BF},
    {0x00D7, 0x00D7}, {0x00E7, 0x00E7}, {0x00F7, 0x00F7}, {0x02C0, 0x02CB}, {0x2010, 0x2033},
    {0x2103, 0x2109}, {0x2200, 0x22FF}, {0x2312, 0x2312}, {0x2500, 0x257F}, {0x25CB, 0x25CB},
    {0x2640, 0x2640}, {0x2642, 0x2642}, {0x3000, 0x301F}, {0xFE30, 0xFE6F}, {0xFF01, 0xFF0F},
    {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFE0, 0xFFEF},
};

constexpr char16_t PLACE_NAME_UNITS[] = {
    u'省', u'市', u'县', u'乡', u'镇', u'村', u'区', u'街', u'道', u'路', u'巷', u'邨',
};

// Printable ASCII pairs with the full-width form this far above it; space and '_' have none.
constexpr char16_t WIDTH_PAIR_FIRST = u'!';
constexpr char16_t WIDTH_PAIR_LAST = u'~';
constexpr char16_t WIDTH_PAIR_DISTANCE = 0xFEE0;

constexpr UnitRange DIGIT_RANGES[] = {{u'0', u'9'}, {u'０', u'９'}};
// These are punctuation too, so one standing alone is refused by IsLoneSymbol, while u"３．５" passes
// as digits; the ASCII '.' is not accepted.
constexpr char16_t DIGIT_SEPARATORS[] = {u'，', u'．', u'／', u'％'};
constexpr UnitRange LETTER_RANGES[] = {{u'A', u'Z'}, {u'a', u'z'}, {u'Ａ', u'Ｚ'}, {u'ａ', u'ｚ'}};

constexpr char16_t LOW_BYTE_MASK = 0x00FF;
// Both bases lie in the high-surrogate range, and each kind of zero byte gets its own block of 256
// results.
constexpr char16_t ZERO_LOW_BYTE_BASE = 0xDA00;
constexpr char16_t ZERO_HIGH_BYTE_BASE = 0xD900;

template <size_t N>
bool InRanges(char16_t unit, const UnitRange (&ranges)[N])
{
    for (const UnitRange &range : ranges) {
        if (unit >= range.first && unit <= range.last) {
            return true;
        }
    }
    return false;
}

bool IsDigitUnit(char16_t unit)
{
    if (InRanges(unit, DIGIT_RANGES)) {
        return true;
    }
    for (char16_t separator : DIGIT_SEPARATORS) {
        if (unit == separator) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::shared_ptr<CharactorHandler> CharactorHandler::charHandleInstance;
pthread_mutex_t CharactorHandler::mLock = PTHREAD_MUTEX_INITIALIZER;

std::shared_ptr<CharactorHandler> CharactorHandler::GetInstance()
{
    std::shared_ptr<CharactorHandler> instance = std::atomic_load_explicit(&charHandleInstance, std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    AutoLock lock(&mLock);
    // A second look under the lock, since another thread may have made the instance after the
    // first load. That load's acquire pairs with the release store below, so a caller that skips
    // the lock sees a fully built handler.
    instance = std::atomic_load_explicit(&charHandleInstance, std::memory_order_acquire);
    if (instance == nullptr) {
        instance = MakeSharedNoThrow<CharactorHandler>();
        std::atomic_store_explicit(&charHandleInstance, instance, std::memory_order_release);
    }
    return instance;
}

void CharactorHandler::ReleaseInstance()
{
    std::atomic_store_explicit(&charHandleInstance, std::shared_ptr<CharactorHandler>(), std::memory_order_release);
}

CharactorHandler::CharactorHandler()
{
    InitCharMap();
}

void CharactorHandler::InitCharMap()
{
    mHalfToFull.fill(0);
    mFullToHalf.fill(0);
    mCharClass.fill(CHAR_CLASS_ORDINARY);
    for (char16_t half = WIDTH_PAIR_FIRST; half <= WIDTH_PAIR_LAST; ++half) {
        // Both of its entries stay 0, the value for a unit without a counterpart.
        if (half == u'_') {
            continue;
        }
        const char16_t full = half + WIDTH_PAIR_DISTANCE;
        mHalfToFull[half] = full;
        mFullToHalf[full] = half;
    }
    for (const UnitRange &range : PUNCTUATION_RANGES) {
        // The counter is a size_t because a char16_t would wrap on a range ending at 0xFFFF and
        // never stop.
        for (size_t unit = range.first; unit <= range.last; ++unit) {
            mCharClass[unit] = CHAR_CLASS_PUNCTUATION;
        }
    }
    for (char16_t unit : PLACE_NAME_UNITS) {
        mCharClass[unit] = CHAR_CLASS_PLACE_NAME;
    }
}

bool CharactorHandler::IsLoneSymbol(const std::u16string &text) const
{
    return text.size() == 1 && mCharClass[text[0]] == CHAR_CLASS_PUNCTUATION;
}

// Empty text passes, since no unit fails the test.
bool CharactorHandler::IsPureDigit(const std::u16string &text) const
{
    if (IsLoneSymbol(text)) {
        return false;
    }
    for (char16_t unit : text) {
        if (!IsDigitUnit(unit)) {
            return false;
        }
    }
    return true;
}

// Punctuation may mix with letters, so u"it's ok" passes and u"mp3" does not; empty text passes
// too.
bool CharactorHandler::IsAllAlphabet(const std::u16string &text) const
{
    if (IsLoneSymbol(text)) {
        return false;
    }
    for (char16_t unit : text) {
        if (!InRanges(unit, LETTER_RANGES) && mCharClass[unit] != CHAR_CLASS_PUNCTUATION) {
            return false;
        }
    }
    return true;
}

// Rewrites a unit so that neither byte is zero: 0x4E00 becomes 0xDA4E and 0x0041 becomes 0xD941.
// Zero itself and units with two non-zero bytes stay as they are.
void CharactorHandler::Map2NonZero(char16_t &unit) const
{
    if (unit == 0) {
        return;
    }
    if ((unit & LOW_BYTE_MASK) == 0) {
        unit = ZERO_LOW_BYTE_BASE + (unit >> 8);
    } else if (unit <= LOW_BYTE_MASK) {
        unit = ZERO_HIGH_BYTE_BASE + unit;
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
