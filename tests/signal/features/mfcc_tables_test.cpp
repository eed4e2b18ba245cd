/*
 * Verifies the constant tables of the feature front end in two ways. Selected entries are compared
 * with literal numbers, and the window, DCT, lifter and mel weights are then recomputed from their
 * formulas and compared exactly. The literals guard against a mistake made in both table and
 * formula, while the formulas reach the entries the literals skip.
 */
#include "mfcc_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {
using namespace AudioEngine::LiteAsr;

const double PI = std::acos(-1.0);

// Rounds halves upwards for either sign: -2.5 gives -2, where std::lround would give -3. The exact
// comparisons depend on this rule.
int32_t PlainRound(double value)
{
    return static_cast<int32_t>(std::floor(value + 0.5));
}

double Mel(double hz)
{
    return 1127.0 * std::log(1.0 + hz / 700.0);
}

TEST(MfccTablesTest, SpotValues)
{
    const std::vector<uint16_t> starts = {2, 3, 5, 6, 8, 10, 12, 14, 16, 19, 21, 24, 26, 29, 33, 36, 39, 43, 47, 51,
        56, 61, 66, 71, 77, 83, 89, 96, 104, 111, 119, 128, 137, 147, 157, 168, 180, 192, 206, 220};
    const std::vector<uint16_t> counts = {3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 7, 7, 6, 7, 8, 8, 9, 10, 10, 10, 11, 12,
        12, 13, 15, 15, 15, 17, 18, 19, 20, 21, 23, 24, 26, 28, 28, 30};
    uint32_t weights = 0;
    for (uint32_t b = 0; b < MFCC_FILTER_NUM; ++b) {
        EXPECT_EQ(MEL_BANKS[b].mStartBin, starts[b]) << b;
        EXPECT_EQ(MEL_BANKS[b].mBinCount, counts[b]) << b;
        ASSERT_NE(MEL_BANKS[b].mWeights, nullptr);
        // A filter must end within the 256 power bins, or the mel stage would read past them. The
        // last one ends at 220 + 30 = 250.
        EXPECT_LE(MEL_BANKS[b].mStartBin + MEL_BANKS[b].mBinCount, 256) << b;
        weights += MEL_BANKS[b].mBinCount;
    }
    EXPECT_EQ(weights, 479U);
    EXPECT_EQ(std::vector<int16_t>(MEL_BANKS[0].mWeights, MEL_BANKS[0].mWeights + 3),
        (std::vector<int16_t>{16484, 26947, 5695}));

    EXPECT_EQ(PARAM_WINDOW[0], 0);
    EXPECT_EQ(PARAM_WINDOW[50], 6427);
    EXPECT_EQ(PARAM_WINDOW[100], 18240);
    EXPECT_EQ(PARAM_WINDOW[199], 32767);
    EXPECT_EQ(DCT_MATRIX[0], 2591);
    EXPECT_EQ(DCT_MATRIX[MFCC_FILTER_NUM], 3661);
    // In Q11 with a sine of period 44: index 11 gives (1 + 11) * 2048 = 24576, and index 33 gives
    // (1 - 11) * 2048 = -20480. Negative factors are therefore expected in the upper part of the
    // table.
    const std::vector<std::pair<int, int16_t>> lifter = {{0, 2048}, {1, 5254}, {2, 8395}, {11, 24576}, {22, 2048},
        {33, -20480}};
    for (const auto &[i, value] : lifter) {
        EXPECT_EQ(MFCC_SCALE[i], value) << i;
    }
    EXPECT_LT(MFCC_SCALE[23], 0);
}

TEST(MfccTablesTest, TablesFollowTheirRules)
{
    for (uint32_t n = 0; n < MFCC_WINDOW_HALF; ++n) {
        const double w = std::pow(0.5 - 0.5 * std::cos(2.0 * PI * n / 399.0), 0.85);
        // A window value close to 1 would round to 32768, which a signed 16-bit entry can't hold,
        // so the top is capped at 32767. The mel weights below follow the same rule.
        EXPECT_EQ(PARAM_WINDOW[n], std::min(PlainRound(32768.0 * w), 32767)) << n;
    }
    for (uint32_t i = 0; i < MFCC_COEFFICIENT_NUM; ++i) {
        const double c = std::sqrt((i == 0 ? 1.0 : 2.0) / MFCC_FILTER_NUM);
        for (uint32_t j = 0; j < MFCC_FILTER_NUM; ++j) {
            EXPECT_EQ(DCT_MATRIX[i * MFCC_FILTER_NUM + j], PlainRound(16384.0 * c * std::cos(PI * i * (j + 0.5) / 40.0)))
                << i << "," << j;
        }
        EXPECT_EQ(MFCC_SCALE[i], PlainRound(2048.0 * (1.0 + 11.0 * std::sin(PI * i / 22.0)))) << i;
    }
    // Triangles on the mel scale: a bin belongs to a filter strictly inside its outer edges.
    const double low = Mel(40.0);
    const double high = Mel(7800.0);
    // Filter b spans edges b to b + 2 and peaks at b + 1, so 40 filters need 42 edges, equally
    // spaced in mel.
    auto edge = [&](uint32_t i) { return low + (high - low) * i / (MFCC_FILTER_NUM + 1); };
    for (uint32_t b = 0; b < MFCC_FILTER_NUM; ++b) {
        const MelBanks &bank = MEL_BANKS[b];
        // The bins just outside the filter must lie on or beyond its edges, which proves that no
        // bin was left out. Bins are 16000 / 512 = 31.25 Hz apart: the first filter starts at bin
        // 2, and bin 1 at 31.25 Hz lies below the 40 Hz edge.
        EXPECT_LE(Mel((bank.mStartBin - 1) * 31.25), edge(b)) << b;
        EXPECT_GE(Mel((bank.mStartBin + bank.mBinCount) * 31.25), edge(b + 2)) << b;
        for (uint32_t j = 0; j < bank.mBinCount; ++j) {
            const double m = Mel((bank.mStartBin + j) * 31.25);
            const double height = m <= edge(b + 1) ? (m - edge(b)) / (edge(b + 1) - edge(b))
                                                   : (edge(b + 2) - m) / (edge(b + 2) - edge(b + 1));
            EXPECT_EQ(bank.mWeights[j], std::min(PlainRound(32768.0 * height), 32767)) << b << "," << j;
        }
    }
}

}  // namespace
