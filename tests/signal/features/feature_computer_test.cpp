/*
 * Checks the fixed-point feature front end from raw samples to the final coefficients, both stage
 * by stage and as a whole. A double-precision model of the same pipeline supplies expected values
 * along with an error bound for each, so tolerances follow the signal level instead of being
 * fixed. The stages up to the logarithm are also run by hand, which separates an error in the
 * spectrum from one in the DCT or scaling. Other cases cover refused arguments, silence, full
 * scale and empty filters. The FFT objects have to be filled once before any of this runs.
 */
#include "signal/features/feature_computer.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/features/speech_frames.h"
#include "signal/fixed/basic_op.h"
#include "signal/fixed/med_fft.h"
#include "support/log_capture.h"
#include "vex_log.h"

namespace {
using namespace AudioEngine::LiteAsr;
using Samples = std::vector<int16_t>;
using WakeupTest::LogCapture;
using WakeupTest::SpeechLikeFrame;

const double PI = std::acos(-1.0);

class FeatureComputerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MedFftInitAllObjs();
    }

    // Uses EXPECT rather than ASSERT because a gtest ASSERT can't be used in a function that
    // returns a value; after a failure the caller still gets the buffer and goes on.
    Samples Compute(const Samples &frame)
    {
        Samples out(FEATURE_DIM, 0);
        EXPECT_EQ(mComputer->ComputeFeature(frame.data(), static_cast<uint32_t>(frame.size()), out.data(),
                      FEATURE_DIM), 0);
        return out;
    }

    // gtest builds a fixture object for each test, so state left in the computer carries over
    // between calls within a test but not between tests.
    std::unique_ptr<FeatureComputer> mComputer = std::make_unique<FeatureComputer>();
};

TEST_F(FeatureComputerTest, ArgumentErrorsLeaveTheOutputAlone)
{
    struct Case {
        bool nullIn;
        uint32_t inLen;
        bool nullOut;
        uint32_t outLen;
    };
    // The first five cases each break one argument and the last breaks both lengths. The input may
    // be longer than 400, as the next test shows with 480, but an output length of 39 or 41 is
    // refused: it has to be exactly 40.
    const std::vector<Case> cases = {
        {false, 399, false, 40}, {false, 400, false, 39}, {false, 400, false, 41},
        {true, 400, false, 40}, {false, 400, true, 40}, {false, 0, false, 0},
    };
    const Samples frame = SpeechLikeFrame(FEATURE_FRAME_LEN, 150.0, 8000.0, 1);
    for (const Case &c : cases) {
        LogCapture capture;
        // One element more than the feature count, so the case with an output length of 41 still
        // describes a real buffer. The fill pattern reveals any write made before the refusal.
        Samples out(41, 0x5A5A);
        EXPECT_EQ(mComputer->ComputeFeature(c.nullIn ? nullptr : frame.data(), c.inLen,
                      c.nullOut ? nullptr : out.data(), c.outLen), -1);
        EXPECT_EQ(out, Samples(41, 0x5A5A));
        const std::string line = "Compute feature: param is null or in buf len is error(" + std::to_string(c.inLen) +
            "), out buf len is error(" + std::to_string(c.outLen) + ")";
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "FeatureComputer", line)) << line;
    }
}

TEST_F(FeatureComputerTest, FramesOfKnownShape)
{
    const Samples frame = SpeechLikeFrame(480, 150.0, 8000.0, 2);
    // Samples past the frame length must have no influence, so 480 samples and their first 400
    // have to give equal features.
    const Samples first400(frame.begin(), frame.begin() + FEATURE_FRAME_LEN);
    const Samples features = Compute(frame);
    EXPECT_EQ(features, Compute(first400));

    // Whatever the ping-pong state left by the frames before, the same frame gives the same result.
    (void)Compute(SpeechLikeFrame(FEATURE_FRAME_LEN, 210.0, 20000.0, 3));
    EXPECT_EQ(Compute(frame), features);
    (void)Compute(Samples(FEATURE_FRAME_LEN, 0));
    EXPECT_EQ(Compute(frame), features);

    EXPECT_EQ(Compute(Samples(FEATURE_FRAME_LEN, 0)), Samples(FEATURE_DIM, 0));
    // The offset removal takes a constant frame down to the rounding of its 1/400 (82 in Q15 is
    // 1/399.6), also at full scale, where the offset must not wrap to the other sign.
    for (int level : {1, 1000, -7777, 16383, 16384, 32767, -32768}) {
        const Samples constant(FEATURE_FRAME_LEN, static_cast<int16_t>(level));
        Samples doubled(FEATURE_FRAME_LEN);
        Samples removed(FEATURE_FRAME_LEN);
        mComputer->VecMul2(constant.data(), doubled.data(), FEATURE_FRAME_LEN);
        mComputer->RemoveDcOffset(doubled.data(), removed.data(), FEATURE_FRAME_LEN);
        // The mean is computed with 82/32768 in place of 1/400, which makes it too large by a
        // factor of 1.00098. A level of 16384 doubles to a saturated 32767, so up to 32 may
        // remain, plus 1 for rounding, a limit of about 33. For a level of 1 the limit is just
        // over 1.
        const double rounding = std::fabs(doubled[0]) * (82.0 * 400.0 / 32768.0 - 1.0) + 1.0;
        for (int16_t sample : removed) {
            ASSERT_LE(std::abs(sample), rounding) << level;
        }
    }

    // Starts after the earlier calls, so the check for an empty log covers the loud frame alone.
    LogCapture capture;
    Samples fullScale(FEATURE_FRAME_LEN);
    for (size_t n = 0; n < fullScale.size(); ++n) {
        // Eight samples up and eight down make a square wave that touches both 16-bit limits, the
        // hardest input for the doubling and the pre-emphasis.
        fullScale[n] = (n / 8) % 2 == 0 ? MAX_16 : MIN_16;
    }
    const Samples loud = Compute(fullScale);
    EXPECT_NE(loud, Samples(FEATURE_DIM, 0));
    EXPECT_TRUE(capture.Records().empty());
}

// The same pipeline in double precision: x = 2 in (saturated) minus its mean, pre-emphasis, the window's
// formula, a 512-point DFT, the mel weights, natural logarithms, the DCT and lifter formulas.
struct Reference {
    std::vector<double> logMel;      // ln(energy), the front end's Q8 values / 256
    std::vector<double> logMelBound; // in Q8 units
    std::vector<double> features;    // Q7 units
    std::vector<double> featureBound;
};

// The quadratic behind the logarithm is within 0.0088 of log2; the Q10 and Q8 steps truncate.
constexpr double LOG2_APPROXIMATION = 0.0088;
// The 512-point forward transform's rounding, per part of the spectrum (its four stages and the
// unite step, one unit each).
constexpr double SPECTRUM_ROUNDING = 5.0;

// Returns expected values and tolerances together. The frame must not be silent: a peak that
// rounds to 0 has no logarithm for the shift, and a band without energy would give minus infinity.
Reference ReferencePipeline(const Samples &frame)
{
    std::vector<double> x(FEATURE_FRAME_LEN);
    double mean = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        x[n] = std::clamp(2.0 * frame[n], -32768.0, 32767.0);
        mean += x[n] / FEATURE_FRAME_LEN;
    }
    std::vector<double> z(FEATURE_FFT_LEN, 0.0);
    double peak = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        // The first sample has no predecessor and is treated as if it followed itself, x - 0.97x,
        // which leaves the factor 0.03.
        const double y = n == 0 ? 0.03 * (x[0] - mean) : (x[n] - mean) - 0.97 * (x[n - 1] - mean);
        peak = std::max(peak, std::fabs(y));
        // The window is symmetric and described by its first half: n = 200 maps back to 199, and n
        // = 399 to 0.
        const size_t m = n < 200 ? n : 399 - n;
        z[n] = y * std::pow(0.5 - 0.5 * std::cos(2.0 * PI * m / 399.0), 0.85);
    }
    // The left shift that brings the peak into 16384..32767, as NormS finds it in the fixed-point
    // path. A peak of 5000 has a floored log2 of 12, so the shift is 2 and the peak becomes 20000.
    // It serves only the error bound; the energies here stay unscaled.
    const int shift = 14 - static_cast<int>(std::floor(std::log2(std::lround(peak))));
    std::vector<double> power(FEATURE_FFT_LEN / 2);
    for (size_t k = 0; k < power.size(); ++k) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < z.size(); ++n) {
            // Reducing k * n modulo the length keeps the angle within one turn without changing
            // the result: k = 255 and n = 399 give 101745, which becomes 369.
            sum += z[n] * std::polar(1.0, -2.0 * PI * static_cast<double>(k * n % FEATURE_FFT_LEN) / FEATURE_FFT_LEN);
        }
        power[k] = std::norm(sum);
    }
    Reference reference;
    for (uint32_t b = 0; b < MFCC_FILTER_NUM; ++b) {
        double energy = 0.0;
        double weights = 0.0;
        for (uint32_t j = 0; j < MEL_BANKS[b].mBinCount; ++j) {
            energy += MEL_BANKS[b].mWeights[j] / 32768.0 * power[MEL_BANKS[b].mStartBin + j];
            weights += MEL_BANKS[b].mWeights[j] / 32768.0;
        }
        // The front end sees the spectrum of the normalised frame divided by 512.
        const double rmsBin = std::sqrt(energy / weights * std::ldexp(1.0, 2 * shift - 18));
        // An amplitude error e on a bin of size A changes its power by 2e/A + (e/A)^2. With e = 5
        // and A = 100 that is 0.1025, so quiet bands get a much wider tolerance than loud ones.
        const double relative = 2.0 * SPECTRUM_ROUNDING / rmsBin + std::pow(SPECTRUM_ROUNDING / rmsBin, 2);
        reference.logMel.push_back(std::log(energy));
        // The log2 error is multiplied by ln 2 to become a natural-log error, and 256 turns it
        // into Q8 units, about 1.6. The relative power error bounds the change of the logarithm
        // directly, and 3 units are left for truncation.
        reference.logMelBound.push_back(256.0 * (LOG2_APPROXIMATION * std::log(2.0) + relative) + 3.0);
    }
    for (uint32_t i = 0; i < MFCC_COEFFICIENT_NUM; ++i) {
        const double c = std::sqrt((i == 0 ? 1.0 : 2.0) / MFCC_FILTER_NUM);
        const double lifter = 1.0 + 11.0 * std::sin(PI * i / 22.0);
        double sum = 0.0;
        double bound = 0.0;
        for (uint32_t j = 0; j < MFCC_FILTER_NUM; ++j) {
            const double d = c * std::cos(PI * i * (j + 0.5) / MFCC_FILTER_NUM);
            sum += d * reference.logMel[j];
            // The logarithm's error through the DCT, and the Q14 rounding of its entries.
            bound += std::fabs(d) * reference.logMelBound[j] / 256.0 + 0.5 / 16384.0 * std::fabs(reference.logMel[j]);
        }
        reference.features.push_back(128.0 * lifter * sum);
        // The factor 128 puts the bound in Q7 like the feature itself. The lifter goes negative
        // for the higher coefficients, hence its absolute value, and 2 units cover the last
        // roundings.
        reference.featureBound.push_back(128.0 * std::fabs(lifter) * bound + 2.0);
    }
    return reference;
}

// Runs the stages up to the logarithm, as ComputeFeature does.
Samples LogMel(const FeatureComputer &computer, const Samples &frame)
{
    Samples a(FEATURE_FFT_LEN);
    Samples b(FEATURE_FFT_LEN);
    computer.VecMul2(frame.data(), a.data(), FEATURE_FRAME_LEN);
    computer.RemoveDcOffset(a.data(), b.data(), FEATURE_FRAME_LEN);
    computer.PreEmphasize(b.data(), a.data(), FEATURE_FRAME_LEN, 31784);
    int16_t peak = 0;
    for (size_t n = 0; n < FEATURE_FRAME_LEN; ++n) {
        // The absolute value of -32768 doesn't fit 16 bits and would turn negative in the cast,
        // hiding the loudest sample from the maximum. It counts as 32767 instead.
        peak = std::max<int16_t>(peak, a[n] == MIN_16 ? MAX_16 : static_cast<int16_t>(std::abs(a[n])));
    }
    const int16_t shift = NormS(peak);
    for (size_t n = 0; n < FEATURE_FRAME_LEN; ++n) {
        a[n] = Shl(a[n], shift);
    }
    computer.Window(a.data(), b.data(), PARAM_WINDOW, FEATURE_FRAME_LEN);
    // Extends b in place from the frame length to the FFT length; the transform would otherwise
    // read leftovers behind the windowed samples.
    computer.PadZero(b.data(), FEATURE_FRAME_LEN, FEATURE_FFT_LEN);
    computer.RealFft(b.data(), a.data(), FEATURE_FFT_LEN);
    std::vector<int32_t> power(FEATURE_FFT_LEN / 2);
    std::vector<int32_t> mel(MFCC_FILTER_NUM);
    computer.FftToAmp(a.data(), power.data(), FEATURE_FFT_LEN);
    computer.MelFilter(power.data(), FEATURE_FFT_LEN / 2, mel.data(), MFCC_FILTER_NUM, MEL_BANKS);
    Samples logMel(MFCC_FILTER_NUM);
    // The shift is passed on so that the logarithm can take the normalisation back out. The result
    // is compared with the logarithm of the unscaled energy.
    computer.FeatureVecLn(mel.data(), logMel.data(), MFCC_FILTER_NUM, shift);
    return logMel;
}

TEST_F(FeatureComputerTest, CloseToTheDoublePrecisionPipeline)
{
    uint32_t seed = 10;
    for (double f0 : {110.0, 150.0, 210.0}) {
        for (double amplitude : {3000.0, 12000.0, 30000.0}) {
            const Samples frame = SpeechLikeFrame(FEATURE_FRAME_LEN, f0, amplitude, ++seed);
            const Reference reference = ReferencePipeline(frame);
            // The log energies are checked before the features, so a failure only in the second
            // loop points to the DCT or the lifter.
            const Samples logMel = LogMel(*mComputer, frame);
            for (uint32_t b = 0; b < MFCC_FILTER_NUM; ++b) {
                EXPECT_NEAR(logMel[b], 256.0 * reference.logMel[b], reference.logMelBound[b])
                    << "f0 " << f0 << " amplitude " << amplitude << " band " << b;
            }
            const Samples features = Compute(frame);
            for (uint32_t i = 0; i < FEATURE_DIM; ++i) {
                EXPECT_NEAR(features[i], reference.features[i], reference.featureBound[i])
                    << "f0 " << f0 << " amplitude " << amplitude << " coefficient " << i;
            }
        }
    }
}

TEST_F(FeatureComputerTest, StagesRefuseNullPointersWithTheirLines)
{
    const FeatureComputer &c = *mComputer;
    // Both buffers serve as inputs and outputs below and hold only ones, so the two comparisons at
    // the end show that no refused call wrote anything.
    Samples s(FEATURE_FFT_LEN, 1);
    std::vector<int32_t> w(FEATURE_FFT_LEN, 1);
    struct Case {
        std::function<void()> call;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[&] { c.VecMul2(nullptr, s.data(), 4); }, "Vec mul: param is null"},
        {[&] { c.RemoveDcOffset(s.data(), nullptr, 4); }, "Remove dc offset: in buf or out buf is null"},
        {[&] { c.PreEmphasize(nullptr, s.data(), 4, 31784); }, "Pre emphasize: in buf or out buf is null"},
        {[&] { c.Window(s.data(), nullptr, PARAM_WINDOW, 4); }, "Window: in buf or out buf is null"},
        {[&] { c.PadZero(nullptr, 0, 4); }, "Pad zero: in buf is null"},
        {[&] { c.RealFft(nullptr, s.data(), FEATURE_FFT_LEN); }, "Real fft: in buf or out buf is null"},
        {[&] { c.RealFft(s.data(), s.data(), 256); }, "Real fft: len is error(256)"},
        {[&] { c.FftToAmp(s.data(), nullptr, 4); }, "Fft to amp: in buf or out buf is null"},
        {[&] { EXPECT_EQ(c.FeatureVecDotMpyLs(w.data(), nullptr, 4), 0); }, "Feature vec dot: x or y is null"},
        {[&] { c.MelFilter(nullptr, 256, w.data(), 1, MEL_BANKS); }, "Mel filter: param is null"},
        {[&] { c.FeatureVecLn(w.data(), nullptr, 4, 0); }, "Feature vec ln: param is null"},
        {[&] { c.DctTransform(s.data(), nullptr, 4, DCT_MATRIX); }, "Dct transform: param is null"},
        {[&] { c.Scale(w.data(), nullptr, 4, MFCC_SCALE); }, "Scale: param is null"},
    };
    for (const Case &item : cases) {
        LogCapture capture;
        item.call();
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "FeatureComputer", item.line)) << item.line;
    }
    EXPECT_EQ(s, Samples(FEATURE_FFT_LEN, 1));
    EXPECT_EQ(w, std::vector<int32_t>(FEATURE_FFT_LEN, 1));
}

TEST_F(FeatureComputerTest, FiltersWithoutBinsOrWeightsGiveZero)
{
    const std::vector<int32_t> power(256, 1 << 20);
    // The first filter has no bins, the second has three bins but no weights, and the third is a
    // normal one showing that the loop carries on after them. Only the second reaches the null
    // check of the dot product, hence exactly one log line.
    const MelBanks banks[3] = {{2, 0, MEL_BANKS[0].mWeights}, {2, 3, nullptr}, MEL_BANKS[0]};
    // Starts at -1 so that a zero result must have been written and not merely left there.
    std::vector<int32_t> out(3, -1);
    LogCapture capture;
    mComputer->MelFilter(power.data(), 256, out.data(), 3, banks);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_GT(out[2], 0);
    EXPECT_EQ(capture.Count("Feature vec dot: x or y is null"), 1U);

    // A non-positive energy has a logarithm of 0.
    const std::vector<int32_t> energies = {0, -5, 1};
    Samples logs(3, 99);
    mComputer->FeatureVecLn(energies.data(), logs.data(), 3, 0);
    EXPECT_EQ(logs[0], 0);
    EXPECT_EQ(logs[1], 0);
    // An energy of 1 belongs to a spectrum already divided by 512, so it stands for 2^18 in
    // unscaled units: 18 * ln 2 = 12.477, times 256 is 3194.
    EXPECT_NEAR(logs[2], 3194, 2);
}

}  // namespace
