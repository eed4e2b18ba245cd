// The noise reducer's per-bin loops in use (vector where built) against their scalar forms, bit
// for bit.
#include "signal/preproc/anr_kernels.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "signal/preproc/anr_tables.h"
#include "signal/preproc/med_anr_1mic.h"

namespace {
using Floats = std::vector<float>;

// Compares bytes because == would reject equal NaNs and accept 0.0 for -0.0. The empty check keeps
// memcmp away from the null pointer that data() may return for an empty vector.
bool SameBits(const Floats &a, const Floats &b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The same seed repeats the same values within one standard library. Another library may map the
// generator to other floats, which does no harm, as both forms get the same input.
Floats Draw(size_t n, uint32_t seed, float low, float high)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(low, high);
    Floats values(n);
    for (auto &v : values) {
        v = value(generator);
    }
    return values;
}

TEST(AnrKernelsTest, ConvSmoothEqualsScalarAtEveryLength)
{
    // Every length up to 40, then steps of 37 (77, 114 and so on), to vary what is left after
    // whole vectors.
    for (int n = 1; n <= ANR_BIN_LEN; n += (n < 40 ? 1 : 37)) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Floats in = Draw(static_cast<size_t>(n), seed, 0.0f, 1e6f);
            // The smallest positive denormal, to show whether one form flushes such values to zero
            // and the other does not.
            in[0] = std::numeric_limits<float>::denorm_min();
            Floats expected(in.size());
            Floats out(in.size());
            AnrConvSmoothScalar(in.data(), g_smoothWinGlbTab, expected.data(), n);
            AnrConvSmooth(in.data(), g_smoothWinGlbTab, out.data(), n);
            EXPECT_TRUE(SameBits(out, expected)) << "length " << n << " seed " << seed;
        }
    }
}

TEST(AnrKernelsTest, ExpIntegralSeriesEqualsScalar)
{
    // Beyond the bins packed at a time, with negative, infinite and NaN values among them.
    constexpr int LONGEST = 1300;
    Floats v = Draw(LONGEST, 7, 0.0f, 6.0f);
    // 4.999999, 5.0 and 5.000001 lie around the 5.0 passed to both routines, so a different choice
    // at that limit would show.
    const Floats special = {0.0f, 1e-30f, 1e-7f, 0.5f, 4.999999f, 5.0f, 5.000001f, 100.0f,
        std::numeric_limits<float>::denorm_min(), 30.0f};
    std::copy(special.begin(), special.end(), v.begin());
    const float inf = std::numeric_limits<float>::infinity();
    const Floats extreme = {-0.0f, -1.0f, -60.0f, -1e30f, -inf, inf, std::numeric_limits<float>::quiet_NaN()};
    for (size_t i = 0; i < extreme.size(); ++i) {
        // Only lengths above ANR_BIN_LEN reach these values. The spacing of three moves them
        // through a group of four: offsets 0, 3, 6 and 9 fall at places 0, 3, 2 and 1.
        v[ANR_BIN_LEN + 3 * i] = extreme[i];
    }
    for (int n : {0, 1, 3, 4, 5, 9, 17, ANR_BIN_LEN, 511, 512, 513, LONGEST}) {
        Floats expected(static_cast<size_t>(n));
        Floats series(static_cast<size_t>(n));
        AnrExpIntegralSeriesScalar(v.data(), n, 5.0f, expected.data());
        AnrExpIntegralSeries(v.data(), n, 5.0f, series.data());
        EXPECT_TRUE(SameBits(series, expected)) << "length " << n;
    }
}

// Samples over the whole 16-bit range under windows that saturate them, at every tail length;
// blocks whose peak leaves no shift, a large one and none at all (silence).
TEST(AnrKernelsTest, NormalisedBlockEqualsScalar)
{
    std::mt19937 generator(31);
    std::uniform_int_distribution<int> sample(INT16_MIN, INT16_MAX);
    // A factor near 3 takes a full-scale sample to about 98000, far outside 16 bits.
    const Floats window = Draw(ANR_FFT_LEN, 32, -3.0f, 3.0f);
    struct Case {
        int16_t peak;
        const char *name;
    };
    for (const Case &c : {Case{INT16_MAX, "full scale"}, Case{200, "quiet"}, Case{1, "one unit"}, Case{0, "silence"}}) {
        std::vector<int16_t> samples(ANR_FFT_LEN);
        for (auto &value : samples) {
            // The remainder keeps its sign, so values lie in -peak to peak, and a peak of 0 gives
            // all zeros. The sum is done in int, so INT16_MAX + 1 does not overflow.
            value = static_cast<int16_t>(sample(generator) % (c.peak + 1));
        }
        // Makes sure the peak occurs in every length above five. The draw cannot yield INT16_MIN,
        // as -32768 % 32768 is 0, so it is placed here; its magnitude does not fit in int16_t.
        samples[5] = c.peak == INT16_MAX ? INT16_MIN : c.peak;
        for (int n : {0, 1, 3, 4, 7, 8, 9, 17, ANR_FFT_LEN - 1, ANR_FFT_LEN}) {
            // Both buffers keep their full size and start from the same fill, so a write past n by
            // one form alone also fails the comparison.
            std::vector<int16_t> expected(ANR_FFT_LEN, 7);
            std::vector<int16_t> block(ANR_FFT_LEN, 7);
            const int16_t expectedShift = AnrNormalisedBlockScalar(samples.data(), window.data(), n, expected.data());
            EXPECT_EQ(AnrNormalisedBlock(samples.data(), window.data(), n, block.data()), expectedShift)
                << c.name << ", length " << n;
            EXPECT_EQ(block, expected) << c.name << ", length " << n;
        }
    }
}

// Power, smoothed power and minima drawn so that about half the bins count as noise only, with
// runs of either kind; every length from the smallest.
TEST(AnrKernelsTest, NoiseOnlySmoothEqualsScalar)
{
    const Floats power = Draw(ANR_BIN_LEN, 41, 0.0f, 1e6f);
    Floats s = Draw(ANR_BIN_LEN, 42, 0.0f, 1e6f);
    const Floats sMin = Draw(ANR_BIN_LEN, 43, 0.0f, 3e5f);
    const Floats sTilde = Draw(ANR_BIN_LEN, 44, 0.0f, 1e6f);
    // A run of zeros longer than a few vectors. Length 43 below ends three bins into it, which
    // leaves zeros in the tail.
    for (int k = 40; k < 60; ++k) {
        s[k] = 0.0f;
    }
    const AnrNoiseOnlyIn in{power.data(), s.data(), sMin.data(), sTilde.data(), 1.66f * 4.6f, 1.67f * 1.66f, 1e-10f};
    for (int n = 0; n <= ANR_BIN_LEN; n += (n < 20 ? 1 : 23)) {
        Floats expected[2] = {Floats(static_cast<size_t>(n)), Floats(static_cast<size_t>(n))};
        Floats out[2] = {Floats(static_cast<size_t>(n)), Floats(static_cast<size_t>(n))};
        AnrNoiseOnlySmoothScalar(in, n, expected[0].data(), expected[1].data());
        AnrNoiseOnlySmooth(in, n, out[0].data(), out[1].data());
        EXPECT_TRUE(SameBits(out[0], expected[0])) << "flags, length " << n;
        EXPECT_TRUE(SameBits(out[1], expected[1])) << "smoothed, length " << n;
    }
}

TEST(AnrKernelsTest, SnrAndRunningMinimaEqualScalar)
{
    const Floats power = Draw(ANR_BIN_LEN, 11, 0.0f, 1e7f);
    Floats lambda = Draw(ANR_BIN_LEN, 12, 0.0f, 1e6f);
    // This zero is seen twice: as an input to the SNR routines and as a starting minimum further
    // down.
    lambda[3] = 0.0f;
    const Floats g2Gamma = Draw(ANR_BIN_LEN, 13, 0.0f, 50.0f);
    for (int n : {0, 1, 4, 5, ANR_BIN_LEN}) {
        // Full-sized for every n, so entries past n are compared too and must stay alike.
        Floats expected[3] = {Floats(ANR_BIN_LEN), Floats(ANR_BIN_LEN), Floats(ANR_BIN_LEN)};
        Floats out[3] = {Floats(ANR_BIN_LEN), Floats(ANR_BIN_LEN), Floats(ANR_BIN_LEN)};
        const AnrSnrIn in{power.data(), lambda.data(), g2Gamma.data(), 0.001f, 0.95f, 1e-10f};
        AnrSnrScalar(in, n, {expected[0].data(), expected[1].data(), expected[2].data()});
        AnrSnr(in, n, {out[0].data(), out[1].data(), out[2].data()});
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(SameBits(out[i], expected[i])) << "length " << n << " output " << i;
        }
        for (bool initialising : {false, true}) {
            // The running minima are updated in place, so each form needs its own copy of the same
            // starting values for either flag.
            Floats minimum = lambda;
            Floats windowMin = g2Gamma;
            Floats expectedMinimum = lambda;
            Floats expectedWindowMin = g2Gamma;
            AnrRunningMinScalar(expectedMinimum.data(), expectedWindowMin.data(), power.data(), initialising, n);
            AnrRunningMin(minimum.data(), windowMin.data(), power.data(), initialising, n);
            EXPECT_TRUE(SameBits(minimum, expectedMinimum)) << "length " << n;
            EXPECT_TRUE(SameBits(windowMin, expectedWindowMin)) << "length " << n;
        }
    }
}
// Across the chunks in which undecided bins are collected, with limits, zeros, infinities and
// NaN among the values.
TEST(AnrKernelsTest, PresenceEqualsScalar)
{
    constexpr int LONGEST = 1100;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Floats zeta = Draw(LONGEST, 21, 0.0f, 0.5f);
    // 0.1f and 0.3162f equal the limits passed below, and 0.10000001f is the next float above the
    // lower one. The copy at 600 is reached by the longest run only.
    const Floats zetaSpecial = {0.1f, 0.3162f, 0.2f, 0.0f, -1.0f, inf, nan, 0.10000001f, 0.31619998f};
    std::copy(zetaSpecial.begin(), zetaSpecial.end(), zeta.begin() + 600);
    std::copy(zetaSpecial.begin(), zetaSpecial.end(), zeta.begin());
    Floats power = Draw(LONGEST, 22, 0.0f, 100.0f);
    const Floats s = Draw(LONGEST, 23, 0.0f, 40.0f);
    Floats sTildeMin = Draw(LONGEST, 24, 0.0f, 20.0f);
    const Floats xi = Draw(LONGEST, 25, 0.0f, 10.0f);
    Floats v = Draw(LONGEST, 26, 0.0f, 10.0f);
    // Placed around 512 so that the lengths admit them one by one: 511 takes in the zero, 512 the
    // infinity, 513 the NaN, and 517 both changed values of v.
    sTildeMin[510] = 0.0f;
    power[511] = inf;
    power[512] = nan;
    v[513] = 100.0f;
    v[514] = nan;
    for (int n : {0, 1, 4, 5, 7, ANR_BIN_LEN, 511, 512, 513, 517, LONGEST}) {
        Floats expected(LONGEST);
        Floats out(LONGEST);
        AnrPresenceFactorsScalar(zeta.data(), n, {0.1f, 0.3162f, 0.005f}, expected.data());
        AnrPresenceFactors(zeta.data(), n, {0.1f, 0.3162f, 0.005f}, out.data());
        EXPECT_TRUE(SameBits(out, expected)) << "factors, length " << n;
        const AnrPresenceIn in{power.data(), s.data(), sTildeMin.data(), xi.data(), v.data(), 1.66f, 3.0f, 1.67f, 1e-10f};
        // The presence routines receive the arrays just filled with factors, so the two forms
        // start from equal contents only if the factors matched.
        AnrSpeechPresenceScalar(in, n, expected.data());
        AnrSpeechPresence(in, n, out.data());
        EXPECT_TRUE(SameBits(out, expected)) << "presence, length " << n;
    }
}
}  // namespace
