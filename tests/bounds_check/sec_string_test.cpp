/*
 * Checks the bounded string functions by return code and by what they leave in the destination.
 * One table of cases drives the copy and append functions: RunCase builds a fresh buffer for a
 * case, picks a source outside or inside it, calls through the Call overload for the character
 * type, then compares. The table runs with char and, apart from the two error operations, again
 * with wchar_t. Separate tests cover exact-fit lengths, the tokenizers, line input from a pipe
 * placed on stdin, and the version query.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounds_check.h"

namespace {

enum class Op { COPY, NCOPY, CAT, NCAT, COPY_ERROR, NCOPY_ERROR };
// AT_DEST makes the source point into the destination buffer, which is how the same-pointer and
// overlap cases are built.
enum class Src { TEXT, NONE, AT_DEST };

constexpr size_t ABOVE_LIMIT = SIZE_MAX;  // stands for the type's own size limit + 1
// Counted in characters, not bytes. Apart from ABOVE_LIMIT, a case's destMax must not exceed this,
// and destBefore must fit with its terminator.
constexpr size_t BUFFER_SIZE = 16;
const char *const NULL_DEST = nullptr;

// The codes ending in _RESET go with an empty destAfter, because the function clears the string.
// The plain error codes go with an unchanged destination or a null one.
struct StringCase {
    const char *name;
    Op op;
    const char *destBefore;  // NULL_DEST: a null destination
    size_t destMax;
    Src src;
    const char *srcText;  // with Src::AT_DEST: "" or the offset into dest as one digit
    size_t count;
    int result;
    const char *destAfter;
    const char *wideDestAfter = nullptr;  // when the wide twin differs
};

// Sizes include the terminator: "abcd" needs 5 and passes with destMax 5, while "ab" plus "cd"
// also needs 5 and fails with 4. Several rows break more than one rule to pin which check wins.
// Appending "ab" to itself, for instance, must report the range error and not the overlap. Count
// is 0 where the operation takes none.
const std::vector<StringCase> CASES = {
    {"copy fits", Op::COPY, "zz", 5, Src::TEXT, "abcd", 0, SEC_OK, "abcd"},
    {"copy too long", Op::COPY, "zz", 5, Src::TEXT, "abcde", 0, SEC_ERANGE_RESET, ""},
    {"copy size zero", Op::COPY, "zz", 0, Src::TEXT, "a", 0, SEC_ERANGE, "zz"},
    {"copy size above limit", Op::COPY, "zz", ABOVE_LIMIT, Src::TEXT, "a", 0, SEC_ERANGE, "zz"},
    {"copy null dest", Op::COPY, NULL_DEST, 5, Src::TEXT, "a", 0, SEC_EINVAL, nullptr},
    {"copy null src", Op::COPY, "zz", 5, Src::NONE, nullptr, 0, SEC_EINVAL_RESET, ""},
    {"copy same too long", Op::COPY, "abcdefgh", 5, Src::AT_DEST, "0", 0, SEC_ERANGE_RESET, ""},
    {"copy same fits", Op::COPY, "abc", 5, Src::AT_DEST, "0", 0, SEC_OK, "abc"},
    {"copy overlap", Op::COPY, "abcdef", 16, Src::AT_DEST, "2", 0, SEC_EOVERLAP_RESET, ""},

    {"ncopy count cuts", Op::NCOPY, "zz", 10, Src::TEXT, "abcdef", 3, SEC_OK, "abc"},
    {"ncopy too long", Op::NCOPY, "zz", 5, Src::TEXT, "abcdef", 10, SEC_ERANGE_RESET, ""},
    {"ncopy fits count above size", Op::NCOPY, "zz", 5, Src::TEXT, "abcd", 10, SEC_OK, "abcd"},
    {"ncopy count zero", Op::NCOPY, "zz", 5, Src::TEXT, "abc", 0, SEC_OK, ""},
    {"ncopy count above limit", Op::NCOPY, "zz", 5, Src::TEXT, "abc", ABOVE_LIMIT, SEC_ERANGE_RESET, ""},
    {"ncopy null src", Op::NCOPY, "zz", 5, Src::NONE, nullptr, 3, SEC_EINVAL_RESET, ""},
    {"ncopy size zero", Op::NCOPY, "zz", 0, Src::TEXT, "abc", 3, SEC_ERANGE, "zz"},
    {"ncopy same cuts", Op::NCOPY, "abcdef", 10, Src::AT_DEST, "0", 3, SEC_OK, "abc", "abcdef"},
    {"ncopy overlap", Op::NCOPY, "abcdef", 10, Src::AT_DEST, "1", 3, SEC_EOVERLAP_RESET, ""},

    {"cat fits", Op::CAT, "ab", 4, Src::TEXT, "c", 0, SEC_OK, "abc"},
    {"cat too long", Op::CAT, "ab", 4, Src::TEXT, "cd", 0, SEC_ERANGE_RESET, ""},
    {"cat unterminated", Op::CAT, "abcd", 4, Src::TEXT, "c", 0, SEC_EINVAL_RESET, ""},
    {"cat unterminated source after", Op::CAT, "abcd", 4, Src::AT_DEST, "4", 0, SEC_EINVAL_RESET, ""},
    {"cat same", Op::CAT, "ab", 8, Src::AT_DEST, "0", 0, SEC_ERANGE_RESET, ""},
    {"cat overlap", Op::CAT, "ab", 8, Src::AT_DEST, "1", 0, SEC_EOVERLAP_RESET, ""},
    {"cat null src", Op::CAT, "ab", 8, Src::NONE, nullptr, 0, SEC_EINVAL_RESET, ""},
    {"cat null dest", Op::CAT, NULL_DEST, 8, Src::TEXT, "a", 0, SEC_EINVAL, nullptr},
    {"cat size zero", Op::CAT, "ab", 0, Src::TEXT, "a", 0, SEC_ERANGE, "ab"},

    {"ncat count cuts", Op::NCAT, "ab", 8, Src::TEXT, "cdef", 2, SEC_OK, "abcd"},
    {"ncat fills", Op::NCAT, "ab", 4, Src::TEXT, "cdef", 1, SEC_OK, "abc"},
    {"ncat too long", Op::NCAT, "ab", 4, Src::TEXT, "cdef", 2, SEC_ERANGE_RESET, ""},
    {"ncat count above limit", Op::NCAT, "ab", 4, Src::TEXT, "c", ABOVE_LIMIT, SEC_ERANGE_RESET, ""},

    {"copy error fits", Op::COPY_ERROR, "zz", 5, Src::TEXT, "abcd", 0, SEC_OK, "zz"},
    {"copy error empty", Op::COPY_ERROR, "zz", 5, Src::TEXT, "", 0, SEC_OK, "zz"},
    {"copy error too long", Op::COPY_ERROR, "zz", 5, Src::TEXT, "abcde", 0, SEC_ERANGE_RESET, ""},
    {"copy error null src", Op::COPY_ERROR, "zz", 5, Src::NONE, nullptr, 0, SEC_EINVAL_RESET, ""},
    {"copy error size zero", Op::COPY_ERROR, "zz", 0, Src::TEXT, "a", 0, SEC_ERANGE, "zz"},
    {"ncopy error count zero", Op::NCOPY_ERROR, "zz", 5, Src::TEXT, "abc", 0, SEC_OK, ""},
    {"ncopy error count above limit", Op::NCOPY_ERROR, "zz", 5, Src::TEXT, "a", ABOVE_LIMIT, SEC_ERANGE_RESET,
     ""},
    {"ncopy error count cuts", Op::NCOPY_ERROR, "zz", 5, Src::TEXT, "abcdef", 3, SEC_OK, "zz"},
    {"ncopy error too long", Op::NCOPY_ERROR, "zz", 5, Src::TEXT, "abcdef", 5, SEC_ERANGE_RESET, ""},
    {"ncopy error empty", Op::NCOPY_ERROR, "zz", 5, Src::TEXT, "", 9, SEC_OK, "zz"},
};

template <typename CharT>
std::basic_string<CharT> Widen(const char *text)
{
    // Converts one char at a time, which is enough because the test texts are plain ASCII. The
    // text must not be null, since strlen reads it.
    return std::basic_string<CharT>(text, text + std::strlen(text));
}

int Call(Op op, char *dest, size_t destMax, const char *src, size_t count)
{
    switch (op) {
        case Op::COPY:
            return strcpy_s(dest, destMax, src);
        case Op::NCOPY:
            return strncpy_s(dest, destMax, src, count);
        case Op::CAT:
            return strcat_s(dest, destMax, src);
        case Op::NCAT:
            return strncat_s(dest, destMax, src, count);
        case Op::COPY_ERROR:
            return strcpy_error(dest, destMax, src);
        // Takes NCOPY_ERROR. A new Op without its own case would also end up here.
        default:
            return strncpy_error(dest, destMax, src, count);
    }
}

int Call(Op op, wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    switch (op) {
        case Op::COPY:
            return wcscpy_s(dest, destMax, src);
        case Op::NCOPY:
            return wcsncpy_s(dest, destMax, src, count);
        case Op::CAT:
            return wcscat_s(dest, destMax, src);
        // Takes NCAT, but the two error operations would land here as well, so the wide test has
        // to filter them out before calling RunCase.
        default:
            return wcsncat_s(dest, destMax, src, count);
    }
}

template <typename CharT>
size_t Limited(size_t value)
{
    // The limit is in characters of the type, so one table row can serve both widths. ABOVE_LIMIT
    // becomes limit + 1, the smallest refused value, and a plain 5 stays 5.
    const size_t limit = sizeof(CharT) == 1 ? SEC_MAX_BYTES : SEC_MAX_WCHARS;
    return value == ABOVE_LIMIT ? limit + 1 : value;
}

template <typename CharT>
void RunCase(const StringCase &c)
{
    CharT buffer[BUFFER_SIZE];
    // The filler leaves no terminator by chance behind the prepared text, and the zero in the last
    // place ends any read of the whole buffer.
    std::fill(buffer, buffer + BUFFER_SIZE, CharT('x'));
    buffer[BUFFER_SIZE - 1] = 0;
    CharT *dest = nullptr;
    if (c.destBefore != NULL_DEST) {
        const auto before = Widen<CharT>(c.destBefore);
        // The terminator is copied too. For "abcd" with destMax 4 it lands at index 4, just
        // outside the size given to the function, so the destination counts as unterminated while
        // a source at offset 4 is a valid empty string.
        std::copy(before.c_str(), before.c_str() + before.size() + 1, buffer);
        dest = buffer;
    }
    // Kept in a named variable because src points into it during the call. A null srcText must not
    // reach Widen.
    const std::basic_string<CharT> text = c.srcText != nullptr ? Widen<CharT>(c.srcText) : std::basic_string<CharT>();
    const CharT *src = nullptr;
    if (c.src == Src::TEXT) {
        src = text.c_str();
    } else if (c.src == Src::AT_DEST) {
        // The digit is an offset from the start of the buffer: "2" on "abcdef" gives the source
        // "cdef", whose copy to index 0 would overlap it, and "0" gives the destination itself.
        src = buffer + (c.srcText[0] - '0');
    }
    // A failed expectation does not stop the loop in the caller, so the remaining cases still run
    // and the case name tells them apart.
    EXPECT_EQ(Call(c.op, dest, Limited<CharT>(c.destMax), src, Limited<CharT>(c.count)), c.result)
        << c.name << (sizeof(CharT) == 1 ? "" : " (wide)");
    // Copying "abcdef" onto itself with count 3 cuts the narrow string to "abc" but leaves the
    // wide one whole.
    const char *expected = sizeof(CharT) != 1 && c.wideDestAfter != nullptr ? c.wideDestAfter : c.destAfter;
    // A null expectation belongs to the null destination cases, where the buffer was never handed
    // over.
    if (expected != nullptr) {
        EXPECT_EQ(std::basic_string<CharT>(buffer), Widen<CharT>(expected)) << c.name;
    }
}

TEST(SecStringTest, NarrowFunctionsFollowTheirCheckOrder)
{
    for (const auto &c : CASES) {
        RunCase<char>(c);
    }
}

TEST(SecStringTest, WideTwinsFollowTheSameOrderInWideCharacters)
{
    for (const auto &c : CASES) {
        if (c.op != Op::COPY_ERROR && c.op != Op::NCOPY_ERROR) {
            RunCase<wchar_t>(c);
        }
    }
}

// The inline and the standard copy of strcpy_s meet at 32 bytes with the terminator.
TEST(SecStringTest, StrcpyCopiesEveryLengthAroundTheInlineLimit)
{
    const std::string source(70, 'q');
    // Lengths run from 0 to 69, which crosses the limit on both sides: length 31 takes 32 bytes
    // with its terminator and length 32 takes 33.
    for (size_t length = 0; length < source.size(); ++length) {
        std::vector<char> dest(80, '#');
        // The size is an exact fit, so an error of one in the range check would show up as a
        // failure.
        ASSERT_EQ(strcpy_s(dest.data(), length + 1, source.substr(0, length).c_str()), SEC_OK);
        ASSERT_EQ(std::string(dest.data()), source.substr(0, length));
        // The terminator sits at index length, so the next byte must still hold the filler. The
        // highest index looked at is 70, within the 80 bytes.
        ASSERT_EQ(dest[length + 1], '#') << length;
    }
}

template <typename CharT, typename Tokenize>
void ExpectTokens(Tokenize tokenize)
{
    // Must be a modifiable copy, because the tokenizer writes terminators into it. The leading and
    // the doubled comma check that empty tokens are skipped.
    auto text = Widen<CharT>(",a,,b");
    const auto delimiters = Widen<CharT>(",");
    CharT *context = nullptr;
    const CharT *first = tokenize(&text[0], delimiters.c_str(), &context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::basic_string<CharT>(first), Widen<CharT>("a"));
    // A null string means to go on from the position saved in the context.
    const CharT *second = tokenize(nullptr, delimiters.c_str(), &context);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::basic_string<CharT>(second), Widen<CharT>("b"));
    EXPECT_EQ(tokenize(nullptr, delimiters.c_str(), &context), nullptr);
    // At the end the context rests on the terminator, index 5 of ",a,,b", so further calls keep
    // finding nothing.
    EXPECT_EQ(context, &text[0] + text.size());

    EXPECT_EQ(tokenize(&text[0], nullptr, &context), nullptr);
    EXPECT_EQ(tokenize(&text[0], delimiters.c_str(), nullptr), nullptr);
    // With neither a string nor a saved position there is nothing to continue, and the context
    // must stay null.
    CharT *noContext = nullptr;
    EXPECT_EQ(tokenize(nullptr, delimiters.c_str(), &noContext), nullptr);
    EXPECT_EQ(noContext, nullptr);
}

TEST(SecStringTest, TokenizersKeepTheirPositionInTheContext)
{
    ExpectTokens<char>(strtok_s);
    ExpectTokens<wchar_t>(wcstok_s);
}

TEST(SecStringTest, GetsReadsOneLineWithoutItsLineEnd)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const char input[] = "x\r\nsecond line\n";
    ASSERT_EQ(write(pipeEnds[1], input, sizeof(input) - 1), static_cast<ssize_t>(sizeof(input) - 1));
    // With the write end closed, reading past the last byte gives end of file; otherwise the final
    // gets_s would wait forever.
    ASSERT_EQ(close(pipeEnds[1]), 0);
    const int savedStdin = dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);

    char line[8];
    // The two refused calls must not consume input, since the third still has to read "x".
    EXPECT_EQ(gets_s(nullptr, sizeof(line)), nullptr);
    EXPECT_EQ(gets_s(line, 0), nullptr);
    EXPECT_EQ(gets_s(line, sizeof(line)), line);
    EXPECT_STREQ(line, "x");
    // Eight bytes hold seven characters and the terminator, so the line is split into "second "
    // and "line", and the rest waits for the next call.
    EXPECT_EQ(gets_s(line, sizeof(line)), line);
    EXPECT_STREQ(line, "second ");
    EXPECT_EQ(gets_s(line, sizeof(line)), line);
    EXPECT_STREQ(line, "line");
    EXPECT_EQ(gets_s(line, sizeof(line)), nullptr);

    ASSERT_EQ(dup2(savedStdin, STDIN_FILENO), STDIN_FILENO);
    // The stream remembers end of file even after the descriptor is restored, which would spoil
    // later reads from stdin in this process.
    clearerr(stdin);
    EXPECT_EQ(close(savedStdin), 0);
    EXPECT_EQ(close(pipeEnds[0]), 0);
}

TEST(SecStringTest, VersionQueryWritesOnlyWhenAsked)
{
    EXPECT_STREQ(GetBoundsCheckVersion(nullptr), "1.1.16");
    unsigned short number = 0;
    EXPECT_STREQ(GetBoundsCheckVersion(&number), "1.1.16");
    EXPECT_EQ(number, 0x510);
}

}  // namespace
