// Builds a format from the conversions sscanf_s and glibc read alike and an input text from the
// data, scans with both and stops on any difference outside the deliberate ones.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/scan_comparison.h"

namespace {

enum Kind : unsigned { OTHER = 0, FLOAT = 1, UNSIGNED = 2, PERCENT = 4 };

constexpr struct {
    const char *text;
    unsigned kind;
} TOKENS[] = {
    {"%d", OTHER}, {"%i", OTHER}, {"%u", UNSIGNED}, {"%o", UNSIGNED}, {"%x", UNSIGNED}, {"%X", UNSIGNED},
    {"%hd", OTHER}, {"%hhd", OTHER}, {"%hu", UNSIGNED}, {"%hhx", UNSIGNED}, {"%ld", OTHER}, {"%li", OTHER},
    {"%lu", UNSIGNED}, {"%lld", OTHER}, {"%llx", UNSIGNED}, {"%jd", OTHER}, {"%zu", UNSIGNED}, {"%3d", OTHER},
    {"%1i", OTHER}, {"%2x", UNSIGNED}, {"%5u", UNSIGNED}, {"%*d", OTHER}, {"%*x", UNSIGNED}, {"%p", UNSIGNED},
    {"%f", FLOAT}, {"%lf", FLOAT}, {"%e", FLOAT}, {"%lg", FLOAT}, {"%E", FLOAT}, {"%3f", FLOAT}, {"%*f", FLOAT},
    {"%2lf", FLOAT}, {"%c", OTHER}, {"%2c", OTHER}, {"%*c", OTHER}, {"%s", OTHER}, {"%3s", OTHER},
    {"%*s", OTHER}, {"%[0-9]", OTHER}, {"%[^,]", OTHER}, {"%[]x-]", OTHER}, {"%[-+.]", OTHER}, {"%[^ ]", OTHER},
    {"%2[b-z]", OTHER}, {"%n", OTHER}, {"%%", PERCENT}, {" ", OTHER}, {",", OTHER}, {"x", OTHER}, {":", OTHER},
    {"=", OTHER}, {"e", OTHER}, {"%[a-c]", OTHER}, {"%*[0-9]", OTHER},
};
constexpr size_t TOKEN_COUNT = sizeof(TOKENS) / sizeof(TOKENS[0]);
// No letters of "inf", "nan" or hexadecimal floats besides the 'x' of integers.
constexpr char ALPHABET[] = " \t\n0123456789+-.eExX,:=%]bcz";
constexpr size_t MAX_TOKENS = 6;
constexpr size_t MAX_INPUT = 40;  // glibc's %s destinations hold SCAN_TEXT_SIZE bytes

bool Contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// Floating texts glibc reads and the scan does not: hexadecimal ones (glibc also fails on a bare
// "0x"), and a point without a digit before it. Where a field begins is not known here, so any
// point counts unless the scan assigned more.
bool HasFloatTextOnlyGlibcReads(const std::string &input, int ours, int theirs)
{
    return Contains(input, "0x") || Contains(input, "0X") || (Contains(input, ".") && (ours <= theirs || ours <= 0));
}

// The deliberate differences: the count at the end of input (-1 only when no conversion
// completed, suppressed ones included), an unmatched "%%" failing the call, the floats above,
// and negative numbers beyond 32 bits for unsigned targets (all ones).
bool IsDeliberate(const std::string &input, unsigned kinds, const WakeupTest::ScanOutcome &ours,
                  const WakeupTest::ScanOutcome &theirs)
{
    if (ours.destinations == theirs.destinations && ours.result <= 0 && theirs.result <= 0) {
        return true;
    }
    if (ours.destinations == theirs.destinations && ours.result == -1 && (kinds & PERCENT) != 0) {
        return true;
    }
    if ((kinds & FLOAT) != 0 && HasFloatTextOnlyGlibcReads(input, ours.result, theirs.result)) {
        return true;
    }
    return (kinds & UNSIGNED) != 0 && Contains(input, "-");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const size_t tokens = 1 + data[0] % MAX_TOKENS;
    if (size < 1 + tokens) {
        return 0;
    }
    std::string format;
    unsigned kinds = 0;
    for (size_t i = 0; i < tokens; ++i) {
        const auto &token = TOKENS[data[1 + i] % TOKEN_COUNT];
        format += token.text;
        kinds |= token.kind;
    }
    std::string input;
    for (size_t i = 1 + tokens; i < size && input.size() < MAX_INPUT; ++i) {
        input += ALPHABET[data[i] % (sizeof(ALPHABET) - 1)];
    }
    if (input.empty()) {
        return 0;
    }
    const auto ours = WakeupTest::ScanBounded(input, format);
    const auto theirs = WakeupTest::ScanGlibc(input, format);
    if (!(ours == theirs) && !IsDeliberate(input, kinds, ours, theirs)) {
        std::fprintf(stderr, "format \"%s\" input \"%s\": ours %s, glibc %s\n", format.c_str(), input.c_str(),
                     WakeupTest::Describe(ours).c_str(), WakeupTest::Describe(theirs).c_str());
        std::abort();
    }
    return 0;
}
