/*
 * Round-trip tests of the 16 kHz analysis and synthesis pair of the echo stage. The fixture
 * prepares the transforms and one state. RoundTrip then sends each 320-sample frame through
 * MedAecTime2Freq and straight back through MedAecFreq2Time, handing the block shift from one to
 * the other. Both calls share the state, so frames must go through in order, and a case that needs
 * a fresh start has to reset it.
 */
#include "signal/preproc/med_aec_trans.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "signal/fixed/med_fft.h"
#include "signal/preproc/med_aec_windows.h"
#include "signal/signal_test_util.h"

namespace {
constexpr int FRAME = 320;

class MedAecTransTest : public testing::Test {
protected:
    void SetUp() override
    {
        MedFftInitAllObjs();
        MedAecTransInit(nullptr, 16000, &mState);
    }

    // Analysis of each frame followed by synthesis with unit gains.
    std::vector<int16_t> RoundTrip(const std::vector<int16_t> &input, std::vector<int16_t> *shifts = nullptr)
    {
        std::vector<int16_t> output(input.size());
        for (size_t f = 0; f + FRAME <= input.size(); f += FRAME) {
            int16_t spectrum[MED_AEC_MAX_FFT_LEN];
            // Starts at -1 so that the zero-frame case, which expects 0, can pass only if the
            // analysis writes the shift itself.
            int16_t shift = -1;
            MedAecTime2Freq(&mState, input.data() + f, spectrum, &shift);
            if (shifts != nullptr) {
                shifts->push_back(shift);
            }
            MedAecFreq2Time(&mState, spectrum, shift, output.data() + f);
        }
        return output;
    }

    MedAecTransState mState{};
};

TEST_F(MedAecTransTest, WindowSpotValues)
{
    EXPECT_EQ(g_medSqrtHannWinWb[0], 0);
    EXPECT_EQ(g_medSqrtHannWinWb[320], 32767);
    EXPECT_EQ(g_medSqrtHannWinWb[160], 23170);  // sqrt(0.5)
    // The window is periodic over 640 points, so point n mirrors point 640 - n and the peak at 320
    // stands alone.
    EXPECT_EQ(g_medSqrtHannWinWb[1], g_medSqrtHannWinWb[639]);
    EXPECT_EQ(g_medSqrtHannWinNb[0], 0);
    EXPECT_EQ(g_medSqrtHannWinNb[160], 32767);
    EXPECT_EQ(mState.fftLen, 640);
    EXPECT_EQ(mState.win, g_medSqrtHannWinWb);
}

// Any level from near silence to full scale comes back one frame later: the block normalisation
// keeps the transform's rounding relative to the block's peak.
TEST_F(MedAecTransTest, UnitGainsReturnTheInputOneFrameLater)
{
    for (int amplitude : {3, 200, 32000}) {
        // Clears what the previous amplitude left behind; otherwise its tail would show up in the
        // first output frame, which is checked below for being near zero.
        mState = MedAecTransState{};
        MedAecTransInit(nullptr, 16000, &mState);
        std::vector<int16_t> input = WakeupTest::Noise(20 * FRAME, amplitude, 3);
        std::vector<int16_t> output = RoundTrip(input);
        int worst = 0;
        // The last input frame is left out, since its reconstruction would need one more call:
        // with 6400 samples, t stops at 6079.
        for (size_t t = 0; t + FRAME < input.size(); ++t) {
            worst = std::max(worst, std::abs(output[t + FRAME] - input[t]));
        }
        int tolerance = WakeupTest::RoundTripTolerance(amplitude);
        EXPECT_LE(worst, tolerance) << "amplitude " << amplitude;
        EXPECT_TRUE(std::all_of(output.begin(), output.begin() + FRAME,
            [tolerance](int16_t x) { return std::abs(x) <= tolerance; }));
    }
}

TEST_F(MedAecTransTest, ZeroFramesGiveShiftZeroAndZeros)
{
    std::vector<int16_t> shifts;
    std::vector<int16_t> output = RoundTrip(std::vector<int16_t>(2 * FRAME, 0), &shifts);
    EXPECT_EQ(shifts, (std::vector<int16_t>{0, 0}));
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](int16_t x) { return x == 0; }));
}
}  // namespace
