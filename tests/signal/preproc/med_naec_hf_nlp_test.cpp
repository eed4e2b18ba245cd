/*
 * Tests of the suppressor that follows the echo filters in mode 3: its curves, gain shaping,
 * divergence switch and band limits. SetUpMode3 sets up the fixture's canceller with the given
 * changes. A case then either runs echo frames through DoubleAecProcess or fills the suppressor's
 * fields and calls a single step. The steps keep state between calls, such as the run of loud
 * frames and the divergence state, so the order of the calls is part of what is tested.
 */
#include "signal/preproc/med_naec_hf_nlp.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"
#include "signal/fixed/med_fft.h"
#include "signal/preproc/echo_test_util.h"
#include "signal/preproc/med_aec_main.h"
#include "signal/preproc/med_naec_tables.h"
#include "signal/signal_test_util.h"

namespace {
using WakeupTest::NV_AEC;
using WakeupTest::NvTable;
constexpr size_t FRAME = MED_AEC_L;

// Echo mode 3 with the given echo-canceller parameters changed.
class MedNaecHfNlpTest : public WakeupTest::EchoCancellerTest {
protected:
    void SetUpMode3(std::initializer_list<std::pair<int, int16_t>> changes)
    {
        // Each pair is a parameter index and its value; index 0 is the echo mode.
        std::vector<std::pair<int, int16_t>> all = {{0, 3}};
        all.insert(all.end(), changes.begin(), changes.end());
        SetUpWith(all);
    }
    // Frames of echo (far end through a short path) through the echo stage.
    void RunEcho(size_t frames, uint32_t seed)
    {
        std::vector<int16_t> ref = WakeupTest::Noise(frames * FRAME, 8000, seed);
        std::vector<int16_t> mic = WakeupTest::Echo(ref, {{20, 0.5}});
        std::vector<int16_t> out(FRAME);
        for (size_t f = 0; f < ref.size(); f += FRAME) {
            DoubleAecProcess(ref.data() + f, mic.data() + f, mState, out.data());
        }
    }
};

TEST_F(MedNaecHfNlpTest, CurvesFollowTheirRules)
{
    SetUpMode3({});
    const MedNaecHfNlpState &nlp = mState->nlp;
    EXPECT_EQ(nlp.weight[0], 0);
    // Read as Q15 fractions, 3277 is 0.1 and 29491 is 0.9.
    EXPECT_EQ(nlp.weight[1], 3277);
    EXPECT_EQ(nlp.weight[320], 29491);
    EXPECT_EQ(nlp.curve[0], 0);
    EXPECT_NEAR(nlp.curve[19], 1500, 1);
    EXPECT_NEAR(nlp.curve[20], 1500, 1);
    EXPECT_NEAR(nlp.curve[320], 2000, 1);
    // Equal neighbours count as sorted, so the curve may be flat in places but must not fall.
    EXPECT_TRUE(std::is_sorted(nlp.curve, nlp.curve + MED_AEC_BINS));
}

TEST_F(MedNaecHfNlpTest, ForcedBinsAreSuppressed)
{
    // Parameter 20 forces the lowest ten bins down. Parameter 37 at 512 leaves the gains as they
    // are, so near-zero values here come from the forcing and not from the exponent.
    SetUpMode3({{20, 10}, {37, 512}});
    RunEcho(10, 11);
    for (int k = 0; k < 10; ++k) {
        EXPECT_LE(mState->nlp.h[k], 1) << k;
    }
    EXPECT_LE(std::abs(mState->nlp.E[0]), 1);
    // Bin k lies in the pair E[2k], E[2k + 1], so bins 1 to 9 fill entries 2 to 19. Bin 0 has the
    // single value E[0], and E[1] belongs to none of the forced bins.
    for (int i = 2; i < 20; ++i) {
        EXPECT_LE(std::abs(mState->nlp.E[i]), 1) << i;
    }
}

// The exponent: p37 >= 0 fixed (512 leaves H as it is), p37 < 0 the fixed p33 for the first
// p31 - 1 loud far-end frames, then the smoothed overdrive times the curve.
TEST_F(MedNaecHfNlpTest, ExponentFollowsTheLoudFrames)
{
    struct Case {
        int16_t p37;
        int loudFrame;  // loud frames including this one
    };
    // With p37 at -1 the rule changes between the 19th and 20th loud frame, so both sides of the
    // edge are tested. With 512 the count must make no difference.
    const Case cases[] = {{512, 1}, {512, 30}, {-1, 1}, {-1, 19}, {-1, 20}, {-1, 40}};
    for (const Case &c : cases) {
        SetUpMode3({{37, c.p37}});
        MedNaecHfNlpState &nlp = mState->nlp;
        std::vector<int16_t> h;
        for (int frame = 1; frame <= c.loudFrame; ++frame) {
            // Refilled for each frame because the smoothing rewrites h in place; 16384 is one half
            // in Q15. The copy below keeps the input gains, from which the expected ones are
            // worked out.
            std::fill(nlp.h, nlp.h + MED_AEC_BINS, 16384);
            nlp.fb = 32767;  // no blending with the band quantile
            h.assign(nlp.h, nlp.h + MED_AEC_BINS);
            MedNaecHfNlpSmoothGain(&nlp, 1000);
        }
        for (int k = 1; k < MED_AEC_BINS; k += 53) {
            // Exponents have nine fraction bits: 512 is 1, and 30720 is 60.
            int16_t exponent = c.p37 >= 0 ? c.p37 : (c.loudFrame < 20 ? 30720 : Mult(nlp.smOverdrive, nlp.curve[k]));
            EXPECT_EQ(nlp.h[k], Saturate(CodecOpLPower(h[k], 15, exponent, 9, 15))) << c.p37 << " " << c.loudFrame;
            if (c.p37 == 512) {
                // A power of one still goes through fixed-point rounding, hence a margin instead
                // of equality.
                EXPECT_NEAR(nlp.h[k], h[k], 64);
            }
        }
    }
}

TEST_F(MedNaecHfNlpTest, DivergedErrorIsReplacedByTheMicrophone)
{
    SetUpMode3({});
    MedNaecHfNlpState &nlp = mState->nlp;
    struct Step {
        int32_t errorPower;
        int32_t micPower;
        int16_t state;
        bool replaced;
    };
    // The steps share one state and show its hysteresis. A microphone power of 1040000 lies
    // between the error and 1.05 times the error, 1050000, so it keeps whatever state it finds: 1
    // in the third step, 0 in the last.
    const Step steps[] = {
        {1000000, 2000000, 0, false},
        {2000000, 1000000, 1, true},   // error above the microphone: switch
        {1000000, 1040000, 1, true},   // 1.05 x error still above the microphone
        {1000000, 1060000, 0, false},  // clearly weaker again
        {1000000, 1040000, 0, false},
    };
    for (const Step &s : steps) {
        std::fill(nlp.see, nlp.see + MED_AEC_BINS, s.errorPower);
        std::fill(nlp.sdd, nlp.sdd + MED_AEC_BINS, s.micPower);
        // Different marks for error and microphone, so a 9 found in E afterwards must have come
        // from D.
        std::fill(nlp.E, nlp.E + MED_AEC_N, 5);
        std::fill(nlp.D, nlp.D + MED_AEC_N, 9);
        MedNaecHfNlpDivergeProc(&nlp);
        EXPECT_EQ(nlp.divergeState, s.state) << s.errorPower << " " << s.micPower;
        EXPECT_EQ(nlp.E[7], s.replaced ? 9 : 5) << s.errorPower << " " << s.micPower;
    }
}

// Host-written band parameters are limited into the spectrum; frames then run cleanly.
TEST_F(MedNaecHfNlpTest, BandParametersAreClamped)
{
    struct Case {
        int16_t p20;
        int16_t p27;
        int16_t p29;
        int16_t p39;
        int16_t forced;
        int16_t low;
        int16_t high;
    };
    // Forced bins are limited to at most 321, the low edge to 1..320, and the high edge to between
    // the low edge and 321. The low edge wins over the high one: a low of 500 becomes 320 and
    // lifts the high from 161 to 320, and 100 lifts 50 to 100.
    const Case cases[] = {
        {400, 20, 161, 30, 321, 20, 161},
        {0, -5, 161, 30, 0, 1, 161},
        {0, 500, 161, 30, 0, 320, 320},
        {0, 100, 50, 30, 0, 100, 100},
        {0, 20, 400, 30, 0, 20, 321},
        {0, 20, 161, 0, 0, 20, 161},
    };
    for (const Case &c : cases) {
        SetUpMode3({{20, c.p20}, {27, c.p27}, {29, c.p29}, {39, c.p39}});
        EXPECT_EQ(mState->nlp.forcedBins, c.forced);
        EXPECT_EQ(mState->nlp.bandLow, c.low);
        EXPECT_EQ(mState->nlp.bandHigh, c.high);
        int16_t fbLow = mState->nlp.fbLow;
        RunEcho(6, 12);
        if (c.p39 == 0) {
            EXPECT_EQ(mState->nlp.fbLow, fbLow);  // no quantile position: nothing read
        }
    }
}
}  // namespace
