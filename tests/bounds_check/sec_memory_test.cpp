/*
 * Checks the bounded copy, move and fill functions by running table rows against a fixed arena and
 * comparing both the returned code and the destination bytes afterwards. Each row picks its
 * pointers by enum and a fresh arena turns them into addresses, so overlaps are exact and no row
 * sees another's writes. Codes with a reset expect the first destMax elements cleared, or filled
 * by the fill functions, while the other refusals leave the destination alone. Separate loops
 * compare the inline variants with the C library over many lengths and offsets.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounds_check.h"

namespace {

using CopyFunction = int (*)(void *, size_t, const void *, size_t);

// The destination is the middle 16 bytes of an arena, so sources can overlap it from either side.
constexpr size_t ARENA_SIZE = 48;
constexpr size_t DEST_OFFSET = 16;
constexpr size_t DEST_SIZE = 16;
// Three runs of 16 characters: before, inside and after the destination. Each character occurs
// once, so the expected text shows where a copied byte came from.
constexpr char ARENA_TEXT[] = "abcdefghijklmnop0123456789ABCDEFqrstuvwxyzQRSTUV";
constexpr char DEST_TEXT[] = "0123456789ABCDEF";
constexpr char SOURCE_TEXT[] = "SOURCE-SOURCE-SO";
// Result of a reset with destMax 8: the first half is cleared and the other 8 bytes must survive.
// Built by count, since a literal would end at its first zero.
const std::string ZEROED_8 = std::string(8, '\0') + "89ABCDEF";

// Source positions relative to the destination. With a count of 4, DEST_MINUS_4 ends exactly where
// the destination starts and is allowed; DEST_MINUS_2 shares two bytes and is an overlap for the
// copies.
enum class Source { SEPARATE, NONE, DEST, DEST_PLUS_2, DEST_MINUS_2, DEST_MINUS_4 };
enum class Dest { ARENA, NONE };

struct Arena {
    char bytes[ARENA_SIZE];
    char source[DEST_SIZE];

    Arena()
    {
        std::memcpy(bytes, ARENA_TEXT, ARENA_SIZE);
        std::memcpy(source, SOURCE_TEXT, DEST_SIZE);
    }
    char *DestPtr(Dest dest) { return dest == Dest::NONE ? nullptr : bytes + DEST_OFFSET; }
    const char *SourcePtr(Source kind)
    {
        switch (kind) {
            case Source::SEPARATE:
                return source;
            case Source::NONE:
                return nullptr;
            case Source::DEST:
                return bytes + DEST_OFFSET;
            case Source::DEST_PLUS_2:
                return bytes + DEST_OFFSET + 2;
            case Source::DEST_MINUS_2:
                return bytes + DEST_OFFSET - 2;
            // DEST_MINUS_4 lands here, and so would a new enumerator without a case of its own.
            default:
                return bytes + DEST_OFFSET - 4;
        }
    }
    std::string DestBytes() const { return std::string(bytes + DEST_OFFSET, DEST_SIZE); }
};

// One call and its outcome. destAfter covers all 16 destination bytes, not just destMax, so a
// write past the stated size shows up.
struct CopyCase {
    const char *name;
    Dest dest;
    size_t destMax;
    Source source;
    size_t count;
    int result;
    std::string destAfter;
};

// Cases every memcpy_s variant answers alike; the order of the checks decides each code.
const std::vector<CopyCase> COPY_CASES = {
    {"copies", Dest::ARENA, 8, Source::SEPARATE, 5, SEC_OK, "SOURC56789ABCDEF"},
    {"fills the destination", Dest::ARENA, 16, Source::SEPARATE, 16, SEC_OK, SOURCE_TEXT},
    {"count zero", Dest::ARENA, 8, Source::SEPARATE, 0, SEC_OK, DEST_TEXT},
    {"count zero null source", Dest::ARENA, 8, Source::NONE, 0, SEC_EINVAL_RESET, ZEROED_8},
    {"null source", Dest::ARENA, 8, Source::NONE, 3, SEC_EINVAL_RESET, ZEROED_8},
    {"count above size", Dest::ARENA, 8, Source::SEPARATE, 9, SEC_ERANGE_RESET, ZEROED_8},
    {"same area", Dest::ARENA, 8, Source::DEST, 4, SEC_OK, DEST_TEXT},
    {"same area count above size", Dest::ARENA, 8, Source::DEST, 9, SEC_ERANGE_RESET, ZEROED_8},
    {"source inside", Dest::ARENA, 8, Source::DEST_PLUS_2, 4, SEC_EOVERLAP_RESET, ZEROED_8},
    {"source before", Dest::ARENA, 8, Source::DEST_MINUS_2, 4, SEC_EOVERLAP_RESET, ZEROED_8},
    {"source adjacent", Dest::ARENA, 8, Source::DEST_MINUS_4, 4, SEC_OK, "mnop456789ABCDEF"},
    {"source right after", Dest::ARENA, 8, Source::DEST_PLUS_2, 2, SEC_OK, "2323456789ABCDEF"},
    {"source one byte inside", Dest::ARENA, 8, Source::DEST_PLUS_2, 3, SEC_EOVERLAP_RESET, ZEROED_8},
    {"source one byte before", Dest::ARENA, 8, Source::DEST_MINUS_2, 3, SEC_EOVERLAP_RESET, ZEROED_8},
    {"size zero", Dest::ARENA, 0, Source::SEPARATE, 0, SEC_ERANGE, DEST_TEXT},
    {"size above limit", Dest::ARENA, SEC_MAX_BYTES + 1, Source::NONE, 4, SEC_ERANGE, DEST_TEXT},
    {"size at limit null source", Dest::ARENA, 8, Source::NONE, SEC_MAX_BYTES, SEC_EINVAL_RESET, ZEROED_8},
    {"null destination", Dest::NONE, 8, Source::NONE, 9, SEC_EINVAL, DEST_TEXT},
};

struct NamedCopy {
    const char *name;
    CopyFunction function;
};

const NamedCopy COPY_FUNCTIONS[] = {{"memcpy_s", memcpy_s}, {"memcpy_sOptAsm", memcpy_sOptAsm},
                                    {"memcpy_sOptTc", memcpy_sOptTc}};

// The rows combine faults to pin the order. A null destination wins over a null source and a count
// of 9 above 8; a null source wins over a count of SEC_MAX_BYTES; a count above the size wins over
// source and destination being the same area, which is otherwise accepted.
TEST(SecMemcpyTest, EveryVariantFollowsTheCheckOrder)
{
    for (const auto &copy : COPY_FUNCTIONS) {
        for (const auto &c : COPY_CASES) {
            Arena arena;
            EXPECT_EQ(copy.function(arena.DestPtr(c.dest), c.destMax, arena.SourcePtr(c.source), c.count), c.result)
                << copy.name << ": " << c.name;
            EXPECT_EQ(arena.DestBytes(), c.destAfter) << copy.name << ": " << c.name;
        }
    }
}

TEST(SecMemcpyTest, OnlyTheTcVariantSkipsTheSizeLimitOnItsFastPath)
{
    // A size past the limit, though the count of 16 fits the arena. The refusals must not reset,
    // as clearing destMax bytes would run far beyond it.
    constexpr size_t OVER_LIMIT = 0x80000000UL;
    Arena arena;
    EXPECT_EQ(memcpy_s(arena.DestPtr(Dest::ARENA), OVER_LIMIT, arena.source, DEST_SIZE), SEC_ERANGE);
    EXPECT_EQ(memcpy_sOptAsm(arena.DestPtr(Dest::ARENA), OVER_LIMIT, arena.source, DEST_SIZE), SEC_ERANGE);
    EXPECT_EQ(arena.DestBytes(), DEST_TEXT);
    EXPECT_EQ(memcpy_sOptTc(arena.DestPtr(Dest::ARENA), OVER_LIMIT, arena.source, DEST_SIZE), SEC_OK);
    EXPECT_EQ(arena.DestBytes(), SOURCE_TEXT);
}

// The inline copies use different block sizes per length and must agree with memcpy for every
// length and misalignment, without touching a byte past the count.
TEST(SecMemcpyTest, InlineCopiesMatchMemcpyAtEveryLengthAndAlignment)
{
    constexpr size_t MAX_LENGTH = 70;
    constexpr size_t PAD = 16;
    std::vector<unsigned char> source(MAX_LENGTH + PAD);
    for (size_t i = 0; i < source.size(); ++i) {
        // Multiplying by 7 gives 86 different bytes, none of them the 0xEE filler, so a block
        // copied to the wrong place cannot match by chance.
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    for (const auto &copy : COPY_FUNCTIONS) {
        for (size_t length = 1; length <= MAX_LENGTH; ++length) {
            for (size_t offset = 0; offset < 8; ++offset) {
                std::vector<unsigned char> actual(MAX_LENGTH + PAD, 0xEE);
                std::vector<unsigned char> expected(actual);
                // The source offset falls from 8 to 1 as the destination offset rises from 0 to 7,
                // which varies the alignment of both. Whole vectors are compared, so stray writes
                // before or after the range fail too.
                std::memcpy(expected.data() + offset, source.data() + 8 - offset, length);
                ASSERT_EQ(copy.function(actual.data() + offset, MAX_LENGTH, source.data() + 8 - offset, length), SEC_OK);
                ASSERT_EQ(actual, expected) << copy.name << " length " << length << " offset " << offset;
            }
        }
    }
}

TEST(SecMemmoveTest, MovesOverlappingAreasAndFollowsTheCheckOrder)
{
    // Overlap is a valid request here: from two bytes in, a count of 4 must give 2345, as if the
    // source were saved first. A null source is refused even with a count of 0.
    const std::vector<CopyCase> cases = {
        {"source inside", Dest::ARENA, 8, Source::DEST_PLUS_2, 4, SEC_OK, "2345456789ABCDEF"},
        {"source before", Dest::ARENA, 8, Source::DEST_MINUS_2, 4, SEC_OK, "op01456789ABCDEF"},
        {"same area", Dest::ARENA, 8, Source::DEST, 8, SEC_OK, DEST_TEXT},
        {"count zero", Dest::ARENA, 8, Source::SEPARATE, 0, SEC_OK, DEST_TEXT},
        {"null source", Dest::ARENA, 8, Source::NONE, 0, SEC_EINVAL_RESET, ZEROED_8},
        {"count above size", Dest::ARENA, 8, Source::DEST_PLUS_2, 9, SEC_ERANGE_RESET, ZEROED_8},
        {"null destination", Dest::NONE, 8, Source::SEPARATE, 9, SEC_EINVAL, DEST_TEXT},
        {"size zero", Dest::ARENA, 0, Source::SEPARATE, 0, SEC_ERANGE, DEST_TEXT},
        {"size above limit", Dest::ARENA, SEC_MAX_BYTES + 1, Source::SEPARATE, 1, SEC_ERANGE, DEST_TEXT},
    };
    for (const auto &c : cases) {
        Arena arena;
        EXPECT_EQ(memmove_s(arena.DestPtr(c.dest), c.destMax, arena.SourcePtr(c.source), c.count), c.result)
            << c.name;
        EXPECT_EQ(arena.DestBytes(), c.destAfter) << c.name;
    }
}

using FillFunction = int (*)(void *, size_t, int, size_t);

struct FillCase {
    const char *name;
    Dest dest;
    size_t destMax;
    size_t count;
    int result;
    std::string destAfter;
};

// Two rules differ from copying: size 0 with count 0 succeeds, and a count above the size fills
// the whole size with the given value, not zero, along with the error. With size 8 and count 9
// that is eight z.
TEST(SecMemsetTest, EveryVariantFillsOrRefusesWithTheFillValue)
{
    const std::vector<FillCase> cases = {
        {"fills", Dest::ARENA, 8, 5, SEC_OK, "zzzzz56789ABCDEF"},
        {"size zero count zero", Dest::ARENA, 0, 0, SEC_OK, DEST_TEXT},
        {"size zero count one", Dest::ARENA, 0, 1, SEC_ERANGE, DEST_TEXT},
        {"count above size fills the size", Dest::ARENA, 8, 9, SEC_ERANGE_RESET, "zzzzzzzz89ABCDEF"},
        {"null destination", Dest::NONE, 8, 9, SEC_EINVAL, DEST_TEXT},
        {"size above limit", Dest::ARENA, SEC_MAX_BYTES + 1, SEC_MAX_BYTES + 2, SEC_ERANGE, DEST_TEXT},
    };
    const struct {
        const char *name;
        FillFunction function;
    } functions[] = {{"memset_s", memset_s}, {"memset_sOptAsm", memset_sOptAsm}, {"memset_sOptTc", memset_sOptTc}};
    for (const auto &fill : functions) {
        for (const auto &c : cases) {
            Arena arena;
            EXPECT_EQ(fill.function(arena.DestPtr(c.dest), c.destMax, 'z', c.count), c.result)
                << fill.name << ": " << c.name;
            EXPECT_EQ(arena.DestBytes(), c.destAfter) << fill.name << ": " << c.name;
        }
    }
}

TEST(SecMemsetTest, InlineFillsMatchMemsetAndTheTcVariantSkipsTheLimit)
{
    constexpr size_t MAX_LENGTH = 40;
    constexpr size_t PAD = 16;
    for (const FillFunction fill : {memset_sOptAsm, memset_sOptTc}) {
        for (size_t length = 0; length <= MAX_LENGTH; ++length) {
            for (size_t offset = 0; offset < 8; ++offset) {
                std::vector<unsigned char> actual(MAX_LENGTH + PAD, 0xEE);
                std::vector<unsigned char> expected(actual);
                std::memset(expected.data() + offset, 0x5A, length);
                // Only the low byte of 0x15A may be stored, 0x5A, as memset does.
                ASSERT_EQ(fill(actual.data() + offset, MAX_LENGTH, 0x15A, length), SEC_OK);
                ASSERT_EQ(actual, expected) << "length " << length << " offset " << offset;
            }
        }
    }
    Arena arena;
    EXPECT_EQ(memset_s(arena.DestPtr(Dest::ARENA), 0x80000000UL, 'z', 4), SEC_ERANGE);
    EXPECT_EQ(memset_sOptTc(arena.DestPtr(Dest::ARENA), 0x80000000UL, 'z', 4), SEC_OK);
    EXPECT_EQ(arena.DestBytes(), "zzzz456789ABCDEF");
}

TEST(SecWmemTest, WideCopyAndMoveCheckTheCountBeforeTheDestination)
{
    using WideCopy = int (*)(wchar_t *, size_t, const wchar_t *, size_t);
    for (const WideCopy copy : {wmemcpy_s, wmemmove_s}) {
        wchar_t dest[4] = {L'a', L'b', L'c', L'd'};
        const wchar_t source[4] = {L'w', L'x', L'y', L'z'};
        // With a null destination, 3 above 2 is a range error while 2 within 2 reaches the null
        // check. Sizes and counts are in wide characters.
        EXPECT_EQ(copy(nullptr, 2, source, 3), SEC_ERANGE);
        EXPECT_EQ(copy(nullptr, 2, source, 2), SEC_EINVAL);
        EXPECT_EQ(copy(dest, 0, source, 0), SEC_ERANGE);
        EXPECT_EQ(copy(dest, SEC_MAX_WCHARS + 1, source, 1), SEC_ERANGE);
        EXPECT_EQ(copy(dest, 4, source, 3), SEC_OK);
        EXPECT_EQ(std::wstring(dest, 4), L"wxyd");
        EXPECT_EQ(copy(dest, 3, nullptr, 1), SEC_EINVAL_RESET);
        EXPECT_EQ(std::wstring(dest, 4), std::wstring(L"\0\0\0d", 4));
        // The earlier reset left this element zero; refilling it lets the next reset be seen.
        dest[0] = L'a';
        EXPECT_EQ(copy(dest, 2, source, 3), SEC_ERANGE_RESET);
        EXPECT_EQ(std::wstring(dest, 4), std::wstring(L"\0\0\0d", 4));
    }
    wchar_t text[4] = {L'a', L'b', L'c', L'd'};
    // Elements 1 and 2 against 0 and 1 share one element, enough for the copy to refuse. The move
    // below shares two and must succeed.
    EXPECT_EQ(wmemcpy_s(text, 4, text + 1, 2), SEC_EOVERLAP_RESET);
    wchar_t moved[4] = {L'a', L'b', L'c', L'd'};
    EXPECT_EQ(wmemmove_s(moved, 4, moved + 1, 3), SEC_OK);
    EXPECT_EQ(std::wstring(moved, 4), L"bcdd");
}

}  // namespace
