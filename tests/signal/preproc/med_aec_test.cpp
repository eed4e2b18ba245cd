#include "signal/preproc/med_aec_main.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "signal/fixed/med_fft.h"
#include "signal/preproc/chain_session.h"
#include "signal/preproc/pre_proc.h"
#include "signal/signal_test_util.h"

namespace {
using WakeupTest::NV_AEC;
using WakeupTest::NvTable;
constexpr size_t FRAME = MED_AEC_FRAME_LEN;

// Runs mic and reference through the chain frame by frame; noise reduction off.
std::vector<int16_t> RunChain(NvTable table, const std::vector<int16_t> &mic, const std::vector<int16_t> &ref,
    std::vector<int16_t> *farSeen = nullptr)
{
    table[WakeupTest::NV_ANR_ENABLE] = 0;
    std::vector<int16_t> out(mic.size(), 0);
    WakeupTest::ChainSession chain(table);
    EXPECT_TRUE(chain.Ready());
    for (size_t f = 0; f + FRAME <= mic.size(); f += FRAME) {
        EXPECT_EQ(chain.Process(mic.data() + f, ref.data() + f, out.data() + f), 0);
        if (farSeen != nullptr) {
            const MedAecState *aec = PreProcEchoCanceller();
            farSeen->insert(farSeen->end(), aec->af.far, aec->af.far + FRAME);
        }
    }
    return out;
}

// White-noise far end through a short echo path: after convergence the output holds the echo
// at least 10 dB down, and never grows beyond the microphone. A single strong tap concentrates
// the filter in time, which its constraint step must carry without overflow.
TEST(MedAecTest, CancelsASyntheticEcho)
{
    struct Case {
        int16_t mode;
        size_t lag;  // frames of latency: the synthesis, and the suppressor's own
        std::vector<WakeupTest::Tap> taps;
    };
    const std::vector<Case> cases = {
        {1, 1, {{40, 0.9}}},
        {1, 1, {{12, 0.5}, {13, -0.25}, {30, 0.15}, {250, -0.1}}},
        {3, 2, {{40, 0.9}}},
        {3, 2, {{12, 0.5}, {13, -0.25}, {30, 0.15}, {250, -0.1}}},
    };
    const std::vector<int16_t> ref = WakeupTest::Noise(5 * 16000, 8000, 3);
    for (const Case &c : cases) {
        std::vector<int16_t> mic = WakeupTest::Echo(ref, c.taps);
        NvTable table = WakeupTest::DefaultNvTable();
        table[NV_AEC + 0] = c.mode;
        std::vector<int16_t> out = RunChain(table, mic, ref);
        size_t from = 3 * 16000;
        size_t count = mic.size() - from - c.lag * FRAME;
        double erle = WakeupTest::Decibel(WakeupTest::MeanSquare(mic, from, count)) -
            WakeupTest::Decibel(WakeupTest::MeanSquare(out, from + c.lag * FRAME, count));
        EXPECT_GT(erle, 10.0) << "mode " << c.mode << ", " << c.taps.size() << " taps";
        int16_t micPeak = *std::max_element(mic.begin(), mic.end());
        for (int16_t sample : out) {
            ASSERT_LE(std::abs(sample), 2 * micPeak) << "mode " << c.mode;
        }
    }
}

TEST(MedAecTest, ReferenceIsHalvedOnce)
{
    for (int16_t delay : {int16_t{60}, int16_t{0}, int16_t{100}, int16_t{960}}) {
        NvTable table = WakeupTest::DefaultNvTable();
        table[NV_AEC + 0] = 1;
        table[NV_AEC + 2] = delay;
        const std::vector<int16_t> ref(8 * FRAME, 1000);
        std::vector<int16_t> far;
        (void)RunChain(table, std::vector<int16_t>(ref.size(), 0), ref, &far);
        // Past the delay line's initial zeros, the far end is half the reference.
        EXPECT_TRUE(std::all_of(far.end() - FRAME, far.end(), [](int16_t x) { return x == 500; })) << delay;
    }
}

using MedAecObjectTest = WakeupTest::EchoCancellerTest;

TEST_F(MedAecObjectTest, ModesWithoutCancellingPassTheMicrophone)
{
    for (int16_t mode : {int16_t{0}, int16_t{2}, int16_t{-1}}) {
        SetUpWith({{0, mode}});
        std::vector<int16_t> ref = WakeupTest::Noise(FRAME, 8000, 4);
        std::vector<int16_t> mic = WakeupTest::Noise(FRAME, 8000, 5);
        std::vector<int16_t> out(FRAME, 0);
        for (int frame = 0; frame < 3; ++frame) {
            DoubleAecProcess(ref.data(), mic.data(), mState, out.data());
            EXPECT_EQ(out, mic) << "mode " << mode;
        }
    }
}

// While the far end is silent both stages pass the microphone and keep their weights.
TEST_F(MedAecObjectTest, SilentFarEndFreezesBothStages)
{
    SetUpWith({{0, 1}});
    std::vector<int16_t> ref = WakeupTest::Noise(20 * FRAME, 8000, 6);
    std::vector<int16_t> mic = WakeupTest::Echo(ref, {{20, 0.5}});
    std::vector<int16_t> out(FRAME);
    for (size_t f = 0; f < ref.size(); f += FRAME) {
        std::vector<int16_t> r(ref.begin() + f, ref.begin() + f + FRAME);
        DoubleAecProcess(r.data(), mic.data() + f, mState, out.data());
    }
    std::vector<int16_t> silence(FRAME, 0);
    std::vector<int16_t> near = WakeupTest::Noise(FRAME, 3000, 7);
    int muted = 0;
    for (int frame = 0; frame < 16; ++frame) {
        MedAecState before = *mState;
        DoubleAecProcess(silence.data(), near.data(), mState, out.data());
        if (mState->dtd.flag != MED_AEC_DTD_MUTE) {
            continue;
        }
        ++muted;
        EXPECT_EQ(out, near) << "frame " << frame;
        EXPECT_EQ(std::memcmp(before.af.wF, mState->af.wF, sizeof(before.af.wF)), 0);
        EXPECT_EQ(std::memcmp(before.af.wA, mState->af.wA, sizeof(before.af.wA)), 0);
        EXPECT_EQ(std::memcmp(before.hfAf.w, mState->hfAf.w, sizeof(before.hfAf.w)), 0);
    }
    // The smoothed energy needs six quiet frames to fall below the threshold, the counter five more.
    EXPECT_EQ(muted, 7);
}

// The first stage on its own keeps a pure delay: its constraint step must not overflow the
// unscaled inverse transform when the response sits in a single tap.
TEST_F(MedAecObjectTest, FirstStageHoldsAPureDelay)
{
    SetUpWith({{0, 1}});
    std::vector<int16_t> ref = WakeupTest::Noise(5 * 16000, 8000, 8);
    std::vector<int16_t> mic = WakeupTest::Echo(ref, {{40, 0.9}});
    std::vector<int16_t> out(mic.size());
    for (size_t f = 0; f < ref.size(); f += FRAME) {
        for (size_t i = 0; i < FRAME; ++i) {
            mState->af.far[i] = static_cast<int16_t>(ref[f + i] / 2);
        }
        MedAecAfMain(&mState->af, mic.data() + f, 0, out.data() + f);
    }
    size_t from = 3 * 16000;
    size_t count = mic.size() - from;
    double erle = WakeupTest::Decibel(WakeupTest::MeanSquare(mic, from, count)) -
        WakeupTest::Decibel(WakeupTest::MeanSquare(out, from, count));
    EXPECT_GT(erle, 15.0);
}

TEST_F(MedAecObjectTest, DivergenceJudgeZeroesTheFrameOnNegativeEnergies)
{
    SetUpWith({{0, 1}});
    struct Case {
        int32_t MedAecAfState::*energy;
        int32_t value;
        bool zeroed;
    };
    const Case cases[] = {
        {&MedAecAfState::syy, -1, true},
        {&MedAecAfState::sxx, -5, true},
        {&MedAecAfState::see, INT32_MIN, true},
        {&MedAecAfState::syy, 5, false},
        // Saturated 32-bit sums stay below the bound of 640,000,000 after the shift by 10.
        {&MedAecAfState::sff, INT32_MAX, false},
        {&MedAecAfState::sxx, INT32_MAX, false},
    };
    for (const Case &c : cases) {
        MedAecAfState af = mState->af;
        af.*c.energy = c.value;
        std::vector<int16_t> out(FRAME, 77);
        MedAecAfResetJudge(&af, out.data());
        EXPECT_EQ(out == std::vector<int16_t>(FRAME, 0), c.zeroed) << c.value;
    }
}
}  // namespace
