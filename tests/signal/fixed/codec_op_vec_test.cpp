/*
 * Pins the array operators to literal results on a few short inputs. The element-wise cases run
 * with the output laid over the input, so they check the arithmetic and the aliasing together. The
 * other tests cover counts of zero or less, the index that the maximum searches report along with
 * their value, and a rounding shift that is refused with a log line. The expected numbers are
 * written out by hand, so they do not depend on another implementation of the operators.
 */
#include "signal/fixed/codec_op_vec.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace {
using Samples = std::vector<int16_t>;
using WakeupTest::LogCapture;

// Both ends force saturation, 20000 overflows when doubled, and the odd values -3 and 5 show
// whether a halving truncates or rounds.
const Samples INPUT = {MIN_16, -3, 0, 5, 20000, MAX_16};

TEST(CodecOpVecTest, ElementWiseOperatorsWorkInPlace)
{
    struct Case {
        const char *name;
        void (*apply)(int16_t *y);  // y starts as a copy of INPUT and is also the input
        Samples expected;
    };
    // Truncating halves go towards minus infinity, so -3 becomes -2 and 5 becomes 2; with rounding
    // they become -1 and 3. In VvMult, 20000 * 20000 / 2^15 is 12207, and MIN_16 squared would be
    // 32768, so it clips to MAX_16. VvMultRd pairs -3 with 20000: -1.83 rounds to -2. VvSub takes
    // only five elements because its second operand starts one further on, which leaves the last
    // sample as it was. VecCpy has overlapping ranges, so it must read each source sample before
    // overwriting it.
    const std::vector<Case> cases = {
        {"VcMult", [](int16_t *y) { CodecOpVcMult(y, 6, 16384, y); }, {-16384, -2, 0, 2, 10000, 16383}},
        {"VcSub", [](int16_t *y) { CodecOpVcSub(y, 6, 10, y); }, {MIN_16, -13, -10, -5, 19990, 32757}},
        {"VecAbs", [](int16_t *y) { CodecOpVecAbs(y, 6, y); }, {MAX_16, 3, 0, 5, 20000, MAX_16}},
        {"VecShl", [](int16_t *y) { CodecOpVecShl(y, 6, 1, y); }, {MIN_16, -6, 0, 10, MAX_16, MAX_16}},
        {"VecShl negative", [](int16_t *y) { CodecOpVecShl(y, 6, -1, y); }, {-16384, -2, 0, 2, 10000, 16383}},
        {"VecShrR", [](int16_t *y) { CodecOpVecShrR(y, 6, 1, y); }, {-16384, -1, 0, 3, 10000, 16384}},
        {"VvAdd", [](int16_t *y) { CodecOpVvAdd(y, y, 6, y); }, {MIN_16, -6, 0, 10, MAX_16, MAX_16}},
        {"VvSub", [](int16_t *y) { CodecOpVvSub(y, INPUT.data() + 1, 5, y); }, {-32765, -3, -5, -19995, -12767, MAX_16}},
        {"VvMult", [](int16_t *y) { CodecOpVvMult(y, y, 6, y); }, {MAX_16, 0, 0, 0, 12207, 32766}},
        {"VvMultR", [](int16_t *y) { CodecOpVvMultR(y, y, 6, y); }, {MAX_16, 0, 0, 0, 12207, 32766}},
        {"VvMultRd reads b backwards", [](int16_t *y) { CodecOpVvMultRd(y, INPUT.data() + 5, 6, y); },
            {MIN_16 + 1, -2, 0, 0, -2, MIN_16 + 1}},
        {"VecSet", [](int16_t *y) { CodecOpVecSet(y + 1, 3, 9); }, {MIN_16, 9, 9, 9, 20000, MAX_16}},
        {"VecCpy towards lower addresses", [](int16_t *y) { CodecOpVecCpy(y, y + 2, 4); },
            {0, 5, 20000, MAX_16, 20000, MAX_16}},
    };
    for (const Case &c : cases) {
        // A new copy per case, since the operators overwrite it.
        Samples y = INPUT;
        c.apply(y.data());
        EXPECT_EQ(y, c.expected) << c.name;
    }
}

TEST(CodecOpVecTest, NonPositiveCountsReadAndWriteNothing)
{
    // Starts away from 0, so that reading 0 afterwards proves the function stored the index even
    // though there was nothing to search.
    int32_t index = 7;
    for (int32_t n : {0, -1, -640}) {
        // Null arrays: any access would crash.
        CodecOpVecCpy(nullptr, nullptr, n);
        CodecOpVecSet(nullptr, n, 1);
        CodecOpVcMult(nullptr, n, 1, nullptr);
        CodecOpVvAdd(nullptr, nullptr, n, nullptr);
        CodecOpVvMultRd(nullptr, nullptr, n, nullptr);
        CodecOpVecShrR32(nullptr, n, 1, nullptr);
        EXPECT_EQ(CodecOpVecMax(nullptr, n, &index), 0);
        EXPECT_EQ(index, 0);
        // Set back for the same reason; otherwise the 0 left by the previous search would satisfy
        // the next check.
        index = 7;
        EXPECT_EQ(CodecOpVecMaxAbs(nullptr, n, &index), 0);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(CodecOpVecMeanAbs(nullptr, n), 0);
        EXPECT_EQ(CodecOpVecSum32(nullptr, n), 0);
    }
}

TEST(CodecOpVecTest, ReductionsAndTheirIndices)
{
    struct Case {
        Samples x;
        int16_t max;
        int32_t maxIndex;
        int16_t maxAbs;
        int32_t maxAbsIndex;
        int16_t meanAbs;
    };
    // On a tie the last position wins: {3, 7, 7} reports index 2, and in {-9, 4, 9, -2} the 9
    // beats the earlier -9. The magnitude of MIN_16 clips to MAX_16, so it ties with the MAX_16
    // behind it and index 1 is reported. The mean drops its fraction: 17 / 3 gives 5.
    const std::vector<Case> cases = {
        {{3, 7, 7}, 7, 2, 7, 2, 5},
        {{-5}, -5, 0, 5, 0, 5},
        {{-9, 4, 9, -2}, 9, 2, 9, 2, 6},
        {{MIN_16, MAX_16}, MAX_16, 1, MAX_16, 1, MAX_16},
        {{-1, -3, -2}, -1, 0, 3, 1, 2},
    };
    for (const Case &c : cases) {
        const auto n = static_cast<int32_t>(c.x.size());
        int32_t index = -1;
        EXPECT_EQ(CodecOpVecMax(c.x.data(), n, &index), c.max);
        EXPECT_EQ(index, c.maxIndex);
        EXPECT_EQ(CodecOpVecMaxAbs(c.x.data(), n, &index), c.maxAbs);
        EXPECT_EQ(index, c.maxAbsIndex);
        // The index is optional: a null pointer must leave the returned value unchanged.
        EXPECT_EQ(CodecOpVecMax(c.x.data(), n, nullptr), c.max);
        EXPECT_EQ(CodecOpVecMeanAbs(c.x.data(), n), c.meanAbs);
    }
    // 640 clipped magnitudes add up to 20970880, far beyond 16 bits, so the sum has to be kept
    // wider than the samples.
    const Samples fullScale(640, MIN_16);
    EXPECT_EQ(CodecOpVecMeanAbs(fullScale.data(), 640), MAX_16);

    std::vector<int32_t> wide = {MAX_32, 1, -3, 0x40000000};
    EXPECT_EQ(CodecOpVecSum32(wide.data(), 4), MAX_32);
    // Rounding MAX_32 by one bit gives 2^30, which a plain 32-bit addition of the rounding unit
    // would spoil by overflow. Halves go up: 1 becomes 1 and -3 becomes -1.
    CodecOpVecShrR32(wide.data(), 4, 1, wide.data());
    EXPECT_EQ(wide, (std::vector<int32_t>{0x40000000, 1, -1, 0x20000000}));
}

TEST(CodecOpVecTest, NegativeRoundedShiftIsRefusedWithItsLine)
{
    LogCapture capture;
    // Preset values that differ from the input, so that any write by the refused call would show.
    Samples y = {1, 2, 3};
    CodecOpVecShrR(INPUT.data(), 3, -1, y.data());
    EXPECT_EQ(y, (Samples{1, 2, 3}));
    EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "codec_op_vec", "bits less than 0 in CodecOpVecShrR"));
}

}  // namespace
