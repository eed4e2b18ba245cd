/*
 * Checks the in-place filtering of 16-bit samples by IIRFilter against the same recursion restated
 * in double precision. A test makes an input, filters it and compares the samples with the
 * reference output clamped to 16 bits, or with a second run over the same input. The filter
 * carries its history from one call to the next, so runs are comparable only from equal starting
 * states, and several tests read the state members directly. The later tests load coefficients
 * from JSON files in a temporary directory and judge the outcome by the coefficients and the
 * captured log.
 */
#include "iir_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/signal_test_util.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {
using AudioEngine::Wakeup::IIR_COEFFICIENT_NUM;
using AudioEngine::Wakeup::IIRFilter;
using WakeupTest::AddSine;
using WakeupTest::LogCapture;
using WakeupTest::Noise;
using WakeupTest::TempDir;

using Coefficients = std::vector<int64_t>;
// Fractions of 2^19, five per stage: three for the stage's input and its two predecessors, then
// two for feedback. The first three sum to zero (520661 - 1041322 + 520661), which is why a
// constant input dies out.
const Coefficients DEFAULTS = {520661, -1041322, 520661, -1041297, 517059, 204792, 409585, 204792, 226721, 68161};

Coefficients CoefficientsOf(const IIRFilter &filter)
{
    return Coefficients(filter.mCoefficients, filter.mCoefficients + IIR_COEFFICIENT_NUM);
}

// The recursion in double precision (exact at these magnitudes), rounded where the filter rounds.
class ReferenceFilter {
public:
    explicit ReferenceFilter(const Coefficients &c) : mC(c.begin(), c.end()) {}

    // Returns the output before saturation.
    double Step(int16_t x)
    {
        // Stage values carry 14 extra fraction bits. From zero state, x = 10000 gives 520661 *
        // 10000 * 16384 / 2^19 = 162706562.5, rounded to 162706563; the second stage scales that
        // by 204792 / 2^19, and the last rounding by 2^14 returns 3879.
        double y1 = Round((mC[0] * x + mC[1] * mX1 + mC[2] * mX2) * 16384.0 - (mC[3] * mY11 + mC[4] * mY12), 19);
        double y2 = Round(mC[5] * y1 + mC[6] * mY11 + mC[7] * mY12 - (mC[8] * mY21 + mC[9] * mY22), 19);
        // History moves only after both stages are computed, since the second stage also reads the
        // first stage's two earlier outputs. Each older value is saved before the newer one
        // overwrites it.
        mX2 = mX1;
        mX1 = x;
        mY12 = mY11;
        mY11 = y1;
        mY22 = mY21;
        mY21 = y2;
        return Round(y2, 14);
    }

private:
    static double Round(double value, int shift)
    {
        // Halves go towards plus infinity, as when half is added before an arithmetic right shift:
        // with shift 14, 24576 (1.5) becomes 2 and -24576 (-1.5) becomes -1.
        double scale = std::ldexp(1.0, shift);
        return std::floor((value + scale / 2.0) / scale);
    }

    std::vector<double> mC;
    double mX1 = 0, mX2 = 0, mY11 = 0, mY12 = 0, mY21 = 0, mY22 = 0;
};

std::vector<double> Reference(const std::vector<int16_t> &input, const Coefficients &c = DEFAULTS)
{
    ReferenceFilter reference(c);
    std::vector<double> output;
    for (int16_t x : input) {
        output.push_back(reference.Step(x));
    }
    return output;
}

int16_t Saturated(double value)
{
    // The clamp must precede the cast, because converting an out-of-range double to int16_t is
    // undefined.
    return static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, value)));
}

std::vector<int16_t> Chirp(size_t count, double amplitude)
{
    // 20 Hz to 8 kHz, linear over the buffer.
    const double pi = std::acos(-1.0);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double t = i / WakeupTest::SAMPLE_RATE;
        double duration = count / WakeupTest::SAMPLE_RATE;
        // The phase is the integral of the frequency 20 + 7980 * t / duration, hence the factor of
        // two under the squared term.
        double phase = 2.0 * pi * (20.0 * t + (8000.0 - 20.0) * t * t / (2.0 * duration));
        samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
    }
    return samples;
}

// Samples and filter are both taken by value: the caller's input stays intact, and its filter does
// not advance, so one filter can serve several comparisons from the same state.
std::vector<int16_t> Filtered(std::vector<int16_t> samples, IIRFilter filter = IIRFilter())
{
    filter.Filter(samples.data(), static_cast<uint32_t>(samples.size()));
    return samples;
}

TEST(IIRFilterTest, NewFilterHasZeroStateAndTheDefaultCoefficients)
{
    IIRFilter filter;
    EXPECT_EQ(CoefficientsOf(filter), DEFAULTS);
    // The OR is zero only if every operand is zero.
    EXPECT_EQ(filter.mY1Prev1 | filter.mY1Prev2 | filter.mY2Prev1 | filter.mY2Prev2, 0);
    EXPECT_EQ(filter.mXPrev1 | filter.mXPrev2, 0);
}

TEST(IIRFilterTest, MatchesTheReferenceOnChirpAndNoise)
{
    const std::vector<std::vector<int16_t>> signals = {Chirp(16000, 20000.0), Noise(16000, 20000, 21)};
    for (const auto &input : signals) {
        std::vector<int16_t> output = Filtered(input);
        std::vector<double> expected = Reference(input);
        for (size_t i = 0; i < input.size(); ++i) {
            // Clamping is applied to the reference output alone; the recursion goes on from the
            // unclamped values.
            ASSERT_EQ(output[i], Saturated(expected[i])) << "sample " << i;
        }
    }
}

TEST(IIRFilterTest, BufferSplitsGiveTheSameOutput)
{
    const std::vector<int16_t> input = Noise(5000, 30000, 22);
    const std::vector<int16_t> whole = Filtered(input);
    // Sizes are used in rotation. 1, 2, 317 makes fifteen rounds of 320 samples, then 1, 2 and a
    // last piece cut to 197; 2345 runs twice and leaves 310. A one-sample call must keep the
    // previous call's last input as its second-last.
    for (const std::vector<uint32_t> &sizes : {std::vector<uint32_t>{1, 2, 317}, std::vector<uint32_t>{2345}}) {
        IIRFilter filter;
        std::vector<int16_t> pieces = input;
        uint32_t done = 0;
        for (size_t k = 0; done < pieces.size(); ++k) {
            uint32_t count = std::min<uint32_t>(sizes[k % sizes.size()], static_cast<uint32_t>(pieces.size()) - done);
            filter.Filter(pieces.data() + done, count);
            done += count;
        }
        EXPECT_EQ(pieces, whole);
        // The history must hold input samples, although the buffer they came from has been
        // overwritten with output.
        EXPECT_EQ(filter.mXPrev1, input.back());
        EXPECT_EQ(filter.mXPrev2, input[input.size() - 2]);
    }
}

// A caller's PCM may start at an odd address: filtered in bytes it gives the same samples, at
// either alignment and across the chunks an odd buffer is worked in.
TEST(IIRFilterTest, BytesAtAnyAddressGiveTheSameOutput)
{
    const std::vector<int16_t> input = Noise(1000, 30000, 25);
    const std::vector<int16_t> whole = Filtered(input);
    const size_t bytes = input.size() * sizeof(int16_t);
    for (size_t offset : {0, 1}) {
        SCOPED_TRACE(offset);
        // Two spare bytes leave room for the shifted start. Samples go in and out through memcpy,
        // since an int16_t must not be accessed at an odd address.
        std::vector<uint8_t> storage(bytes + 2);
        uint8_t *pcm = storage.data() + offset;
        std::memcpy(pcm, input.data(), bytes);
        IIRFilter filter;
        filter.FilterBytes(pcm, static_cast<uint32_t>(input.size()));
        std::vector<int16_t> output(input.size());
        std::memcpy(output.data(), pcm, bytes);
        EXPECT_EQ(output, whole);
        EXPECT_EQ(filter.mXPrev1, input.back());
    }
    IIRFilter untouched;
    untouched.FilterBytes(nullptr, 10);
    EXPECT_EQ(untouched.mXPrev1, 0);
}

TEST(IIRFilterTest, ConstantInputDecaysToZero)
{
    std::vector<int16_t> output = Filtered(std::vector<int16_t>(16000, 10000));
    // Guards against a filter that passes the zero check below by being silent from the start.
    EXPECT_GT(*std::max_element(output.begin(), output.begin() + 100), 5000);
    for (size_t i = 8000; i < output.size(); ++i) {
        ASSERT_EQ(output[i], 0) << "sample " << i;
    }
}

TEST(IIRFilterTest, OvershootIsSaturated)
{
    // Full-scale steps overshoot both ways.
    std::vector<int16_t> input(4000);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = (i / 500) % 2 == 0 ? 32767 : -32768;
    }
    std::vector<int16_t> output = Filtered(input);
    std::vector<double> expected = Reference(input);
    // The reference must really leave the 16-bit range on both sides, or the comparison below
    // would not exercise saturation.
    EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 32767.0);
    EXPECT_LT(*std::min_element(expected.begin(), expected.end()), -32768.0);
    for (size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(output[i], Saturated(expected[i])) << "sample " << i;
    }
}

TEST(IIRFilterTest, ClearRestartsTheRecursionAndKeepsTheCoefficients)
{
    // Halves the input, then adds half of the previous output, as the negative feedback
    // coefficient is subtracted. A lone 1000 gives 500, 250, 125 and so on, so leftover state
    // would show in the next run.
    const Coefficients halfGain = {262144, 0, 0, 0, 0, 524288, 0, 0, -262144, 0};
    IIRFilter filter;
    std::copy(halfGain.begin(), halfGain.end(), filter.mCoefficients);
    // Copied before any sample is processed, so it has the same coefficients with untouched state.
    IIRFilter fresh = filter;
    std::vector<int16_t> input = Noise(1000, 10000, 23);
    std::vector<int16_t> used = input;
    filter.Filter(used.data(), static_cast<uint32_t>(used.size()));
    filter.Clear();
    EXPECT_EQ(CoefficientsOf(filter), halfGain);
    EXPECT_EQ(Filtered(input, filter), Filtered(input, fresh));
    // Shows that the custom coefficients are in effect; otherwise the equality above would also
    // hold for a Clear that restored the defaults.
    EXPECT_NE(Filtered(input, filter), Filtered(input));
}

TEST(IIRFilterTest, NullOrEmptyBufferChangesNothing)
{
    IIRFilter filter;
    std::vector<int16_t> input = Noise(100, 10000, 24);
    // Real samples first, so that a call which wrongly reset the state would be noticed.
    filter.Filter(input.data(), static_cast<uint32_t>(input.size()));
    IIRFilter before = filter;
    filter.Filter(nullptr, 100);
    int16_t sample = 1234;
    filter.Filter(&sample, 0);
    EXPECT_EQ(sample, 1234);
    EXPECT_EQ(filter.mY1Prev1, before.mY1Prev1);
    EXPECT_EQ(filter.mY2Prev2, before.mY2Prev2);
    EXPECT_EQ(filter.mXPrev1, before.mXPrev1);
}

TEST(IIRFilterTest, ExtremeCoefficientsStayDefined)
{
    // The largest configurable values overflow 64 bits within a few samples.
    IIRFilter filter;
    for (uint32_t i = 0; i < IIR_COEFFICIENT_NUM; ++i) {
        filter.mCoefficients[i] = i % 2 == 0 ? INT32_MAX : INT32_MIN;
    }
    std::vector<int16_t> samples = Noise(2000, 32767, 25);
    filter.Filter(samples.data(), static_cast<uint32_t>(samples.size()));
    // No output is compared: the test passes when the filter call returns, and it gives
    // overflow-trapping builds something to catch.
    SUCCEED();
}

class IIRFilterInitTest : public testing::Test {
protected:
    // Initialises a filter from a file with the given content; returns its coefficients.
    Coefficients InitFrom(const std::string &content, IIRFilter &filter)
    {
        filter.Init(mDir.Write("wakeup_config.json", content));
        return CoefficientsOf(filter);
    }

    TempDir mDir;
};

TEST_F(IIRFilterInitTest, TenIntegersReplaceTheCoefficients)
{
    IIRFilter filter;
    LogCapture logs;
    Coefficients read = InitFrom(
        R"({"other": 1, "IIRFilterParams": [1, -2, 3, -4, 5, 6.0, 7, 8, -2147483648, 2147483647]})", filter);
    // 6.0 counts as an integer, both ends of the 32-bit range are accepted, and the unrelated key
    // is ignored.
    EXPECT_EQ(read, (Coefficients{1, -2, 3, -4, 5, 6, 7, 8, -2147483648LL, 2147483647}));
    EXPECT_FALSE(logs.Has("parse coefficient failed"));
    EXPECT_EQ(filter.mXPrev1, 0);
}

TEST_F(IIRFilterInitTest, BadContentKeepsTheCoefficientsWithAWarning)
{
    // Most arrays begin with nine valid numbers, so a parser that stored values as it went would
    // leave 1 to 9 behind. The coefficients must change all together or not at all.
    const std::string nine = "[1, 2, 3, 4, 5, 6, 7, 8, 9]";
    const std::string contents[] = {
        R"({"IIRFilterParams": )" + nine + "}",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]})",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, "10"]})",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, true]})",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, null]})",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, 2147483648]})",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, -1e20]})",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, [10]]})",
        R"({"IIRFilterParams": {"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10}})",
        R"({"iirFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})",
        R"([1, 2, 3, 4, 5, 6, 7, 8, 9, 10])",
        R"("IIRFilterParams")",
        R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10)",
    };
    for (const auto &content : contents) {
        IIRFilter filter;
        // A new capture for each content, so that one case's warning cannot satisfy the next.
        LogCapture logs;
        EXPECT_EQ(InitFrom(content, filter), DEFAULTS) << content;
        EXPECT_TRUE(logs.Has(5, "IIRFilter", "parse coefficient failed")) << content;
    }
}

TEST_F(IIRFilterInitTest, FailedReadKeepsAnEarlierOne)
{
    IIRFilter filter;
    const Coefficients read = InitFrom(R"({"IIRFilterParams": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]})", filter);
    LogCapture logs;
    filter.Init(mDir.File("missing.json"));
    // The values from the first file must survive, rather than fall back to the defaults.
    EXPECT_EQ(CoefficientsOf(filter), read);
    EXPECT_TRUE(logs.Has("parse coefficient failed"));
    EXPECT_FALSE(filter.ParseCoefficientFromFile(mDir.File("missing.json")));
}

}  // namespace
