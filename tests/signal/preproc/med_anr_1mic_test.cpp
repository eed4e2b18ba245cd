/*
 * Tests of the single-microphone noise reducer, driven as a pair of instances. The fixture claims
 * both slots of the pool, SetUpBoth gives them the same parameters, and AnrMain then takes one hop
 * of samples at a time and writes one gain per bin. With the flag at 0 those gains are the common
 * instance's own; with it at 1 they are, bin by bin, the smaller of the two instances' gains.
 * State builds up from frame to frame, so the frames have to be fed in order.
 */
#include "signal/preproc/med_anr_1mic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "signal/fixed/med_fft.h"
#include "signal/signal_test_util.h"

namespace {
using Params = std::array<int16_t, ANR_NV_LEN>;
// Enable switch, then the level in dB: -10 gives a floor gain of 10^(-10/20), about 0.316.
constexpr Params DEFAULTS = {1, -10};

class MedAnr1MicTest : public testing::Test {
protected:
    // Takes both instances the pool has, so inside a test body a further claim fails until one is
    // destroyed.
    void SetUp() override
    {
        MedFftInitAllObjs();
        mCommon = MedAnr1MicCreate();
        mShake = MedAnr1MicCreate();
        ASSERT_NE(mCommon, nullptr);
        ASSERT_NE(mShake, nullptr);
    }

    // The results are ignored because a pointer may be null after a failed set-up, which the
    // destroy call answers with 2.
    void TearDown() override
    {
        (void)MedAnr1MicDestroy(&mCommon);
        (void)MedAnr1MicDestroy(&mShake);
    }

    void SetUpBoth()
    {
        // A local copy, since the set-up writes the limited level back into the array it is given.
        Params params = DEFAULTS;
        ASSERT_EQ(MedAnr1MicSetPara(mCommon, params.data(), ANR_NV_LEN, 16000), 0);
        ASSERT_EQ(MedAnr1MicSetPara(mShake, params.data(), ANR_NV_LEN, 16000), 0);
    }

    MedAnr1MicState *mCommon = nullptr;
    MedAnr1MicState *mShake = nullptr;
};

TEST_F(MedAnr1MicTest, SetUpChecksAndLimitsItsParameters)
{
    struct Case {
        int16_t enable;
        int16_t level;
        int16_t count;
        int16_t result;
        int16_t levelAfter;
    };
    // The level is limited to -30..0 and written back, so 3 becomes 0 and -40 becomes -30, even
    // with the enable switch at 0. An enable value other than 0 or 1 gives 3. The last row passes
    // a count one short: it gives 3 and -50 stays as it was, so a wrong count leaves the array
    // unchanged.
    const Case cases[] = {
        {1, 3, ANR_NV_LEN, 0, 0},
        {1, -40, ANR_NV_LEN, 0, -30},
        {0, -31, ANR_NV_LEN, 0, -30},
        {1, -30, ANR_NV_LEN, 0, -30},
        {2, -10, ANR_NV_LEN, 3, -10},
        {-1, -10, ANR_NV_LEN, 3, -10},
        {1, -50, ANR_NV_LEN - 1, 3, -50},
    };
    for (const Case &c : cases) {
        Params params = {c.enable, c.level};
        EXPECT_EQ(MedAnr1MicSetPara(mCommon, params.data(), c.count, 16000), c.result) << c.enable << " " << c.level;
        EXPECT_EQ(params[1], c.levelAfter);
        if (c.result == 0) {
            EXPECT_EQ(mCommon->level, c.levelAfter);
            // The floor follows the limited level, not the requested one: a request of -40 gives
            // 10^(-30/20), about 0.0316.
            EXPECT_FLOAT_EQ(mCommon->gMin, std::pow(10.0f, c.levelAfter / 20.0f));
        }
    }
    Params params = DEFAULTS;
    // Did not come from the pool, so it is refused although the parameters are good.
    MedAnr1MicState unclaimed{};
    EXPECT_EQ(MedAnr1MicSetPara(&unclaimed, params.data(), ANR_NV_LEN, 16000), 3);
    EXPECT_EQ(MedAnr1MicSetPara(mCommon, nullptr, ANR_NV_LEN, 16000), 3);
}

TEST_F(MedAnr1MicTest, PoolHoldsTwoInstancesAndDestroyReleasesOne)
{
    EXPECT_EQ(MedAnr1MicCreate(), nullptr);
    // Keeps the slot's address, because the destroy call sets the pointer it is given to null.
    MedAnr1MicState *first = mCommon;
    EXPECT_EQ(MedAnr1MicDestroy(&mCommon), 0);
    EXPECT_EQ(mCommon, nullptr);
    EXPECT_EQ(MedAnr1MicDestroy(&mCommon), 2);
    MedAnr1MicState *stale = first;
    // A pointer to a released slot is told apart from a null one: 1 here, 2 above.
    EXPECT_EQ(MedAnr1MicDestroy(&stale), 1);
    mCommon = MedAnr1MicCreate();
    EXPECT_EQ(mCommon, first);
}

// White noise: no gain ever exceeds one, and once the noise estimate has converged most bins sit
// near the -10 dB floor.
TEST_F(MedAnr1MicTest, WhiteNoiseGainsSettleNearTheFloor)
{
    SetUpBoth();
    const float floorGain = std::pow(10.0f, -10.0f / 20.0f);
    std::vector<int16_t> noise = WakeupTest::Noise(150 * ANR_HOP, 2000, 21);
    std::array<float, ANR_BIN_LEN> gains{};
    float largest = 0.0f;
    for (size_t f = 0; f < 150; ++f) {
        AnrMain(mCommon, mShake, noise.data() + f * ANR_HOP, gains.data(), 0);
        largest = std::max(largest, *std::max_element(gains.begin(), gains.end()));
        ASSERT_TRUE(std::equal(gains.begin(), gains.end(), mCommon->gains)) << "frame " << f;
    }
    EXPECT_LE(largest, 1.0f);
    // Near the floor means 0.5 to 1.5 times 0.316, about 0.158 to 0.474, judged on the gains of
    // the last frame.
    size_t nearFloor = std::count_if(gains.begin(), gains.end(),
        [floorGain](float g) { return g > 0.5f * floorGain && g < 1.5f * floorGain; });
    EXPECT_GT(nearFloor, ANR_BIN_LEN * 3 / 4);
    EXPECT_TRUE(std::all_of(mShake->gains, mShake->gains + ANR_BIN_LEN, [](float g) { return g == 1.0f; }));
}

TEST_F(MedAnr1MicTest, FlaggedFramesBoundTheCommonGains)
{
    SetUpBoth();
    std::vector<int16_t> signal = WakeupTest::Noise(60 * ANR_HOP, 2000, 22);
    // Noise alone for 20 frames, then an 800 Hz tone for 10 frames of every 20, so the minimum is
    // checked both with and without a tone.
    WakeupTest::AddToneBursts(signal, 20 * ANR_HOP, 10 * ANR_HOP, 20 * ANR_HOP, 6000.0, 800.0);
    std::array<float, ANR_BIN_LEN> gains{};
    for (size_t f = 0; f < 60; ++f) {
        AnrMain(mCommon, mShake, signal.data() + f * ANR_HOP, gains.data(), 1);
        // The count covers flagged frames in a row: 1 after the first, 60 after the loop, and back
        // to 0 after the single unflagged call below.
        ASSERT_EQ(mShake->flagCount, static_cast<int32_t>(f + 1));
        for (int k = 0; k < ANR_BIN_LEN; ++k) {
            ASSERT_EQ(gains[k], std::min(mCommon->gains[k], mShake->gains[k])) << "frame " << f << " bin " << k;
        }
    }
    AnrMain(mCommon, mShake, signal.data(), gains.data(), 0);
    EXPECT_EQ(mShake->flagCount, 0);
}

// The gains of both instances over a long varied input (noisy speech, silence, full-scale noise,
// a clipped tone; runs with and without the flag) hash to the recorded value: a faster path that
// changes a single bit of any gain fails here.
TEST_F(MedAnr1MicTest, GainsOfAVariedInputKeepTheirRecordedHash)
{
    SetUpBoth();
    constexpr size_t SPEECH_FRAMES = 300;
    constexpr size_t SILENCE_FRAMES = 40;
    constexpr size_t LOUD_FRAMES = 60;
    constexpr size_t TONE_FRAMES = 60;
    constexpr size_t FRAMES = SPEECH_FRAMES + SILENCE_FRAMES + LOUD_FRAMES + TONE_FRAMES;
    std::vector<int16_t> signal = WakeupTest::Noise(SPEECH_FRAMES * ANR_HOP, 1000, 5);
    WakeupTest::AddVoicedBursts(signal, 50 * ANR_HOP, 25 * ANR_HOP, 50 * ANR_HOP, 9000.0);
    signal.resize(signal.size() + SILENCE_FRAMES * ANR_HOP, 0);
    std::vector<int16_t> loud = WakeupTest::Noise(LOUD_FRAMES * ANR_HOP, 32767, 6);
    signal.insert(signal.end(), loud.begin(), loud.end());
    std::vector<int16_t> tone = WakeupTest::Noise(TONE_FRAMES * ANR_HOP, 30, 7);
    WakeupTest::AddSine(tone, 0, tone.size(), 40000.0, 1000.0);
    signal.insert(signal.end(), tone.begin(), tone.end());
    uint64_t hash = 14695981039346656037ULL;  // 64-bit FNV-1a over the gains' bits
    auto mix = [&hash](const float *gains) {
        for (int k = 0; k < ANR_BIN_LEN; ++k) {
            uint32_t bits;
            // Copies the bits, since reading a float through an integer pointer would break the
            // aliasing rules. The shifts below take the low byte first, which keeps the hash
            // independent of the machine's byte order.
            std::memcpy(&bits, &gains[k], sizeof(bits));
            for (int byte = 0; byte < 4; ++byte) {
                hash = (hash ^ ((bits >> (8 * byte)) & 0xFFU)) * 1099511628211ULL;
            }
        }
    };
    std::array<float, ANR_BIN_LEN> gains{};
    for (size_t f = 0; f < FRAMES; ++f) {
        // The flag changes every 70 frames, starting at 0. Over the 460 frames it is set in
        // 70-139, 210-279 and 350-419, so the loud noise (340-399) and the tone (400-459) each
        // meet both states.
        int16_t flag = (f / 70) % 2 == 1 ? 1 : 0;
        AnrMain(mCommon, mShake, signal.data() + f * ANR_HOP, gains.data(), flag);
        mix(gains.data());
        // Hashed as well because the minimum in the output can hide a change in the larger of the
        // two gains.
        mix(mShake->gains);
    }
    // The same on every target: the reducer fuses no multiply-add.
    constexpr uint64_t RECORDED = 8508483570214437804ULL;
    EXPECT_EQ(hash, RECORDED);
}
}  // namespace
