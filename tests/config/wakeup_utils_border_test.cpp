/*
 * Pins the exact numbers of three audio helpers: limiting a voice print range to its window,
 * silencing pulses in a sample buffer, and patching a range into an existing file. The cases are
 * tables of boundary values, often one just inside and one just outside a limit. Buffers hold a
 * nonzero constant and files a single letter, so whatever a helper changed stands out, including
 * anything it changed by mistake.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/file_contents.h"
#include "config/wakeup_utils.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::ReadFile;
TEST(SetVprBorderTest, BordersAreClampedToTheWindow)
{
    struct Case {
        int16_t begin;
        int16_t end;
        bool extend;
        int16_t outBegin;
        int16_t outEnd;
    };
    // The last index is 199. Extending adds 10 to the end before that limit: 120 gives 130, 195
    // gives 199. A begin of 0 becomes 90. A begin not below the given end, or not below 199,
    // yields 90 to 199; 120 to 120 shows that this is decided before the extension. In the last
    // row 32767 + 10 does not fit int16_t, and the end must still be 199.
    const Case cases[] = {
        {50, 120, false, 50, 120},
        {50, 120, true, 50, 130},
        {50, 195, true, 50, 199},
        {50, 189, true, 50, 199},
        {50, 199, false, 50, 199},
        {50, 250, false, 50, 199},
        {0, 120, false, 90, 120},
        {1, 120, false, 1, 120},
        {198, 199, false, 198, 199},
        {199, 250, false, 90, 199},
        {120, 50, false, 90, 199},
        {120, 120, true, 90, 199},
        {32000, 32767, true, 90, 199},
    };
    for (const Case &c : cases) {
        // No row expects -1, so an output that the call did not set is noticed.
        int16_t outBegin = -1;
        int16_t outEnd = -1;
        WakeupUtils::SetVprBorder(c.begin, c.end, c.extend, outBegin, outEnd);
        EXPECT_EQ(outBegin, c.outBegin) << c.begin << "," << c.end << "," << c.extend;
        EXPECT_EQ(outEnd, c.outEnd) << c.begin << "," << c.end << "," << c.extend;
    }
}

// Indexes of the samples that are zero.
std::vector<size_t> Zeroed(const std::vector<int16_t> &samples)
{
    std::vector<size_t> zeros;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) {
            zeros.push_back(i);
        }
    }
    return zeros;
}

// Both ends are included: Range(808, 1768) has 961 entries.
std::vector<size_t> Range(size_t first, size_t last)
{
    std::vector<size_t> indexes;
    for (size_t i = first; i <= last; ++i) {
        indexes.push_back(i);
    }
    return indexes;
}

// A pulse silences 192 samples before itself and 768 after, so the one at 1000 clears 808 to 1768.
// The scan resumes at 1769, whose pulse clears 1577 to 2537. The spans share 1577 to 1768, so the
// expected list skips the first 192 entries of the second.
TEST(RemovePulseForVprTest, PulseIsSilencedAroundItself)
{
    std::vector<int16_t> samples(4000, 100);
    samples[1000] = 30000;
    // Inside the silenced span: not examined again. Right after it: found.
    samples[1768] = 30000;
    // -32768 has no positive counterpart in int16_t, so a magnitude taken in 16 bits would miss
    // this pulse.
    samples[1769] = -32768;
    WakeupUtils::RemovePulseForVpr(samples.data(), static_cast<uint32_t>(samples.size()), 2000);
    std::vector<size_t> expected = Range(808, 1768);
    std::vector<size_t> second = Range(1769 - 192, 1769 + 768);
    expected.insert(expected.end(), second.begin() + (1768 - (1769 - 192) + 1), second.end());
    EXPECT_EQ(Zeroed(samples), expected);
}

TEST(RemovePulseForVprTest, ScanLimits)
{
    struct Case {
        const char *name;
        size_t count;
        int16_t border;
        size_t pulse;
        int16_t value;
        bool removed;
    };
    // The scan runs from 320 to the smaller of count - 769 and border + 899. With 1089 samples
    // only index 320 is left, with 1088 none; border 100 stops at 999. A pulse must exceed 25000
    // in magnitude. The limits keep the silenced span inside the buffer: 3231 + 768 is 3999, the
    // last of 4000 samples.
    const Case cases[] = {
        {"too short", 1088, 2000, 320, 30000, false},
        {"shortest", 1089, 2000, 320, 30000, true},
        {"border below range", 4000, -580, 320, 30000, false},
        {"lowest border scans one sample", 4000, -579, 320, 30000, true},
        {"lowest border stops after it", 4000, -579, 321, 30000, false},
        {"before scan start", 4000, 2000, 319, 30000, false},
        {"at threshold", 4000, 2000, 1000, 25000, false},
        {"negative pulse", 4000, 2000, 1000, -25001, true},
        {"last scanned index", 4000, 3000, 3231, 30000, true},
        {"past scan end", 4000, 3000, 3232, 30000, false},
        {"at stop index", 4000, 100, 999, 30000, true},
        {"past stop index", 4000, 100, 1000, 30000, false},
    };
    for (const Case &c : cases) {
        std::vector<int16_t> samples(c.count, 100);
        samples[c.pulse] = c.value;
        WakeupUtils::RemovePulseForVpr(samples.data(), static_cast<uint32_t>(samples.size()), c.border);
        EXPECT_EQ(samples[c.pulse] == 0, c.removed) << c.name;
        // 961 is 192 + 1 + 768. Counting every zero also catches samples silenced by mistake.
        EXPECT_EQ(Zeroed(samples).size(), c.removed ? 961U : 0U) << c.name;
    }
}

// Begin and end go into bytes 40 to 43 as little-endian 16-bit values, and the file keeps its
// length. Only the end is held to the limit: 150 becomes 120 (0x78), but a begin of 300 is written
// as it is (0x012C).
TEST(WriteBorderToFileTest, PatchesBeginAndLimitedEnd)
{
    WakeupTest::TempDir dir;
    struct Case {
        int16_t begin;
        int16_t end;
        int16_t limit;
        std::string bytes;
    };
    // The explicit length 4 is needed because the zero bytes would end a plain C string early.
    const Case cases[] = {
        {30, 150, 120, std::string("\x1E\x00\x78\x00", 4)},
        {-2, 100, 120, std::string("\xFE\xFF\x64\x00", 4)},
        {300, 120, 120, std::string("\x2C\x01\x78\x00", 4)},
    };
    for (const Case &c : cases) {
        std::string path = dir.Write("debug.pcm", std::string(60, 'p'));
        WakeupUtils::WriteBorderToFile(path, c.begin, c.end, c.limit);
        EXPECT_EQ(ReadFile(path), std::string(40, 'p') + c.bytes + std::string(16, 'p')) << c.begin;
    }
}

TEST(WriteBorderToFileTest, MissingOrReadOnlyFileIsLeftAlone)
{
    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
    WakeupUtils::WriteBorderToFile(dir.File("absent.pcm"), 1, 2, 3);
    EXPECT_FALSE(logs.Has("fail to open file"));
    // A directory resolves but does not open for update.
    WakeupUtils::WriteBorderToFile(dir.Path(), 1, 2, 3);
    EXPECT_TRUE(logs.Has("fail to open file"));
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
