/*
 * Tests of the whole preprocessing chain at two levels: ReduceNoise on a shared buffer, and the
 * calls PreProcInit, PreProcSetPara, PreProcMain and PreProcDestroy, which have to come in that
 * order. There is one chain per process, and ReduceNoise reads its parameters from the global
 * g_anrAecNv. Cases for ReduceNoise therefore edit that array, while cases that drive the chain
 * themselves pass a local copy. The fixture puts the global table back and releases the chain
 * after each case, so that none affects the next.
 */
#include "signal/preproc/pre_proc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "anr_aec_nv.h"
#include "signal/preproc/reduce_noise.h"
#include "signal/signal_test_util.h"
#include "support/log_capture.h"
#include "vex_log.h"

namespace {
using AudioEngine::SpeechUtils::ReduceNoise;
using WakeupTest::LogCapture;
using WakeupTest::MeanSquare;
using WakeupTest::Noise;

constexpr size_t FRAME = PRE_PROC_FRAME_LEN;
// In the table, entries 0 and 1 select the microphone and the reference, the echo parameters start
// at 2, and the noise reducer has its switch at 43 and its level at 44.
constexpr int NV_ANR_LEVEL = 44;
constexpr int NV_AEC = 2;  // table index of the first echo-canceller parameter

std::array<int16_t, ANR_AEC_NV_LEN> DefaultTable()
{
    std::array<int16_t, ANR_AEC_NV_LEN> table{};
    std::copy(g_anrAecNv, g_anrAecNv + ANR_AEC_NV_LEN, table.begin());
    return table;
}

std::shared_ptr<short> SharedCopy(const std::vector<int16_t> &samples)
{
    // The array deleter is needed because shared_ptr<short> would otherwise call plain delete on
    // memory from new[].
    std::shared_ptr<short> pcm(new short[samples.size()], std::default_delete<short[]>());
    std::copy(samples.begin(), samples.end(), pcm.get());
    return pcm;
}

// Returns the whole buffer and not just the first count samples, so that a caller can check the
// tail which the call must leave alone.
std::vector<int16_t> Reduced(const std::vector<int16_t> &input, size_t count)
{
    std::shared_ptr<short> pcm = SharedCopy(input);
    ReduceNoise(pcm, static_cast<unsigned>(count));
    return std::vector<int16_t>(pcm.get(), pcm.get() + input.size());
}

// Restores the process-wide table after a case that edits it.
class PreProcTest : public testing::Test {
protected:
    // The result of the destroy call is ignored: it is 1 after a case that has already released
    // the chain.
    void TearDown() override
    {
        std::copy(mSaved.begin(), mSaved.end(), g_anrAecNv);
        (void)PreProcDestroy();
    }

    // Claims and sets the chain up; true when both succeed.
    static bool StartChain(std::array<int16_t, ANR_AEC_NV_LEN> &table)
    {
        // The set-up runs only if the claim succeeded. The table is not const because the set-up
        // writes the limited noise level back into it.
        return PreProcInit() == 0 && PreProcSetPara(table.data()) == 0;
    }

    // Filled when the fixture is constructed, which gtest does anew for each test and before its
    // body can edit the global table.
    std::array<int16_t, ANR_AEC_NV_LEN> mSaved = DefaultTable();
};

// 2 s of noise, then 0.4 s bursts every second of a harmonic tone (250 Hz to 3 kHz). A single
// sine would cover too few bins: the reducer takes a frame whose local speech presence is low
// over most of the band for noise.
struct BurstSignal {
    static constexpr size_t LEAD = 32000;
    static constexpr size_t ON = 6400;
    static constexpr size_t PERIOD = 16000;
    // Has to stay declared before input, which is built from it: members are initialised in the
    // order of their declaration.
    std::vector<int16_t> noise = Noise(6 * 16000, 600, 7);
    std::vector<int16_t> input = WithBursts(noise);

    static std::vector<int16_t> WithBursts(std::vector<int16_t> samples)
    {
        for (int harmonic = 1; harmonic <= 12; ++harmonic) {
            // Twelve tones of 1200 add up to at most 14400, which leaves room for the noise before
            // 16-bit samples would clip.
            WakeupTest::AddToneBursts(samples, LEAD, ON, PERIOD, 1200.0, 250.0 * harmonic);
        }
        return samples;
    }
};

TEST_F(PreProcTest, DefaultTableRemovesNoiseBetweenBurstsAndKeepsTheTone)
{
    BurstSignal signal;
    std::vector<int16_t> output = Reduced(signal.input, signal.input.size());
    // Six seconds of input give four bursts, starting at 32000, 48000, 64000 and 80000.
    for (size_t burst = BurstSignal::LEAD; burst + BurstSignal::PERIOD <= signal.input.size();
         burst += BurstSignal::PERIOD) {
        // Output sample t + FRAME is the reconstruction of input sample t.
        size_t tone = burst + 1600;
        // Leaves out the first 1600 samples of the burst, where the gains may still be rising, and
        // measures the remaining 4800.
        size_t toneLen = BurstSignal::ON - 1600;
        double toneIn = MeanSquare(signal.input, tone, toneLen);
        double toneOut = MeanSquare(output, tone + FRAME, toneLen);
        EXPECT_NEAR(WakeupTest::Decibel(toneOut), WakeupTest::Decibel(toneIn), 1.0) << "burst at " << burst;
        size_t pause = burst + BurstSignal::ON + 1600;
        // Keeps 1600 samples clear of the burst on either side: 16000 - 6400 - 3200 leaves 6400.
        // The margin at the end also keeps the read shifted by one frame inside the buffer after
        // the last burst.
        size_t pauseLen = BurstSignal::PERIOD - BurstSignal::ON - 3200;
        double noiseIn = MeanSquare(signal.input, pause, pauseLen);
        double noiseOut = MeanSquare(output, pause + FRAME, pauseLen);
        EXPECT_LT(WakeupTest::Decibel(noiseOut), WakeupTest::Decibel(noiseIn) - 6.0) << "pause after " << burst;
    }
}

TEST_F(PreProcTest, OutputLagsOneFrameAndStartsSilent)
{
    BurstSignal signal;
    std::vector<int16_t> output = Reduced(signal.input, signal.input.size());
    // The first output frame has no earlier frame to overlap with, so it must lie at least 20 dB
    // below the first input frame.
    EXPECT_LT(WakeupTest::Decibel(MeanSquare(output, 0, FRAME)), WakeupTest::Decibel(MeanSquare(signal.input, 0, FRAME)) - 20.0);
    // The gains are real, so the filtered noise correlates with the input at the chain's lag only.
    EXPECT_EQ(WakeupTest::BestLag(signal.input, output, 16000, 8000, 2 * FRAME), FRAME);
}

struct SizeCase {
    size_t count;
    size_t filtered;  // samples the call may change
};

TEST_F(PreProcTest, FiltersWholeFramesOnly)
{
    const std::vector<int16_t> input = Noise(1000, 3000, 11);
    // 319 samples hold no whole frame, 700 hold two with 60 left over, and 960 are exactly three.
    // The buffer has 1000 samples, so even the last case has a tail to compare.
    for (const SizeCase &c : {SizeCase{319, 0}, SizeCase{700, 640}, SizeCase{960, 960}}) {
        std::vector<int16_t> output = Reduced(input, c.count);
        EXPECT_TRUE(std::equal(output.begin() + c.filtered, output.end(), input.begin() + c.filtered))
            << c.count << " samples";
        // With nothing filtered the range is empty, and std::equal calls empty ranges equal, so
        // the check would fail.
        if (c.filtered > 0) {
            EXPECT_FALSE(std::equal(output.begin(), output.begin() + c.filtered, input.begin())) << c.count;
        }
    }
}

TEST_F(PreProcTest, ConsecutiveCallsBothFilter)
{
    const std::vector<int16_t> input = Noise(3200, 3000, 12);
    std::vector<int16_t> first = Reduced(input, input.size());
    std::vector<int16_t> second = Reduced(input, input.size());
    EXPECT_NE(first, input);
    // Equal output for equal input means that the second call starts afresh, with no noise
    // estimate or overlap left from the first.
    EXPECT_EQ(first, second);
}

TEST_F(PreProcTest, EmptyBufferLogsAndReturns)
{
    LogCapture capture;
    std::shared_ptr<short> pcm = SharedCopy(std::vector<int16_t>(FRAME, 5));
    ReduceNoise(nullptr, 320);
    ReduceNoise(pcm, 0);
    EXPECT_EQ(capture.Count("buffer is nullptr or size is zero"), 2U);
    EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "TRY_CATCH_UTILS", "buffer is nullptr or size is zero"));
    EXPECT_EQ(pcm.get()[0], 5);
}

// Table entries that the set-up refuses: the chain is released and the buffer left untouched.
TEST_F(PreProcTest, RefusedTableLeavesBufferUntouched)
{
    struct Case {
        int p;
        int16_t value;
    };
    const std::vector<int16_t> input = Noise(1600, 3000, 13);
    // For p2 both rows lie one step outside the range: -900 and 960 are still accepted in
    // DelayAlignmentMovesTheMicrophone.
    for (const Case &c : {Case{7, 1}, Case{38, 61}, Case{2, -901}, Case{2, 961}, Case{37, -2}}) {
        // Starts each row from the saved table, so that one entry at a time is wrong.
        std::copy(mSaved.begin(), mSaved.end(), g_anrAecNv);
        g_anrAecNv[NV_AEC + c.p] = c.value;
        LogCapture capture;
        EXPECT_EQ(Reduced(input, input.size()), input) << "p" << c.p << " = " << c.value;
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "med_aec_main", "flag true")) << "p" << c.p;
        // A claim gives 1 while the chain is held, so 0 shows that the refused call let go of it.
        // This claim has to be undone in turn, or the next row could not start.
        EXPECT_EQ(PreProcInit(), 0) << "chain released after p" << c.p;
        EXPECT_EQ(PreProcDestroy(), 0);
    }
}

TEST_F(PreProcTest, CallsOutsideTheLifecycleAreRefused)
{
    int16_t frame[FRAME] = {};
    int16_t *const mics[PRE_PROC_MIC_NUM] = {frame, frame, frame, frame};
    auto table = DefaultTable();
    LogCapture capture;
    EXPECT_EQ(PreProcSetPara(table.data()), 1);
    EXPECT_EQ(PreProcMain(mics, frame, frame, frame, 0), 1);
    EXPECT_EQ(PreProcDestroy(), 1);
    for (const char *call : {"PreProcSetPara", "PreProcMain", "PreProcDestroy"}) {
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "med_pp_main", std::string("check used fail in ") + call + "."));
    }
    EXPECT_EQ(PreProcInit(), 0);
    // A second claim is refused and not counted, so a single destroy releases the chain and the
    // one after it gives 1.
    EXPECT_EQ(PreProcInit(), 1);
    EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "med_pp_main", "PreProcInit reentry."));
    EXPECT_EQ(PreProcDestroy(), 0);
    EXPECT_EQ(PreProcDestroy(), 1);
}

TEST_F(PreProcTest, FrameArgumentsAreChecked)
{
    struct Case {
        const char *name;
        int16_t micSelect;
        int16_t refSelect;
        bool nullSecondRef;
        int16_t flag;
        const char *line;
    };
    // Selectors count from one: microphones 1 to 4, and for the reference 1, 2 or 3, where 3 is
    // the sum of both. The set-up accepts the wrong selectors, and the frame call is what refuses
    // them, with 2. The flag may only be 0 or 1.
    const Case cases[] = {
        {"mic 5", 5, 1, false, 0, "PreProcMain exit, select Mic is NULL"},
        {"mic 0", 0, 1, false, 0, "PreProcMain exit, select Mic is NULL"},
        {"ref 4", 1, 4, false, 0, "PreProcMain exit, select Ref is NULL"},
        {"ref 2 missing", 1, 2, true, 0, "PreProcMain exit, select Ref is NULL"},
        {"ref sum missing", 1, 3, true, 0, "PreProcMain exit, select Ref is NULL"},
        {"flag 2", 1, 1, false, 2, "PreProcMain exit, NULL pointer"},
        {"flag -1", 1, 1, false, -1, "PreProcMain exit, NULL pointer"},
    };
    for (const Case &c : cases) {
        auto table = DefaultTable();
        table[0] = c.micSelect;
        table[1] = c.refSelect;
        ASSERT_TRUE(StartChain(table)) << c.name;
        std::vector<int16_t> mic = Noise(FRAME, 1000, 14);
        int16_t ref[FRAME] = {};
        // The 7 is a mark: it is still there only if the refused call wrote nothing to the first
        // output sample.
        int16_t out[FRAME] = {7};
        int16_t *const mics[PRE_PROC_MIC_NUM] = {mic.data(), mic.data(), mic.data(), mic.data()};
        LogCapture capture;
        EXPECT_EQ(PreProcMain(mics, ref, c.nullSecondRef ? nullptr : ref, out, c.flag), 2) << c.name;
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "med_pp_main", c.line)) << c.name;
        EXPECT_EQ(out[0], 7) << c.name;
        EXPECT_EQ(PreProcDestroy(), 0);
    }
}

TEST_F(PreProcTest, ReferenceSumIsLeftInTheFirstReference)
{
    auto table = DefaultTable();
    table[1] = 3;
    ASSERT_TRUE(StartChain(table));
    std::vector<int16_t> mic(FRAME, 0);
    std::vector<int16_t> ref1(FRAME, 30000);
    std::vector<int16_t> ref2(FRAME, -100);
    // One sample whose sum, 60000, exceeds the 16-bit range, next to others that sum to 29900.
    ref2[1] = 30000;
    int16_t out[FRAME];
    // Only the selected microphone needs a buffer; the default table selects the first.
    int16_t *const mics[PRE_PROC_MIC_NUM] = {mic.data(), nullptr, nullptr, nullptr};
    EXPECT_EQ(PreProcMain(mics, ref1.data(), ref2.data(), out, 0), 0);
    EXPECT_EQ(ref1[0], 29900);
    EXPECT_EQ(ref1[1], 32767);  // saturated
    EXPECT_EQ(ref2[0], -100);
}

TEST_F(PreProcTest, NoiseFloorIsLimitedAndWrittenBack)
{
    struct Case {
        int16_t level;
        int16_t limited;
    };
    // Levels out of range are not an error: the set-up still returns 0, and the caller finds the
    // level in use in its own table.
    for (const Case &c : {Case{-50, -30}, Case{3, 0}, Case{-30, -30}, Case{-7, -7}}) {
        auto table = DefaultTable();
        table[NV_ANR_LEVEL] = c.level;
        ASSERT_EQ(PreProcInit(), 0);
        EXPECT_EQ(PreProcSetPara(table.data()), 0) << c.level;
        EXPECT_EQ(table[NV_ANR_LEVEL], c.limited) << c.level;
        EXPECT_EQ(PreProcDestroy(), 0);
    }
}

TEST_F(PreProcTest, EverythingOffPassesTheMicrophoneThrough)
{
    auto table = DefaultTable();
    // Turns the noise reducer off. The default table already leaves the echo stage off, so no
    // transform runs and the output below equals the input exactly, without the usual frame of
    // lag.
    table[43] = 0;
    ASSERT_TRUE(StartChain(table));
    std::vector<int16_t> mic = Noise(FRAME, 5000, 15);
    int16_t out[FRAME];
    int16_t *const mics[PRE_PROC_MIC_NUM] = {mic.data(), nullptr, nullptr, nullptr};
    EXPECT_EQ(PreProcMain(mics, mic.data(), nullptr, out, 0), 0);
    EXPECT_TRUE(std::equal(mic.begin(), mic.end(), out));
}
}  // namespace

namespace {
// Echo mode 2 runs the transforms without cancelling; with noise reduction off the output is the
// microphone delayed by the synthesis frame plus the microphone's alignment, 60 - p2 samples.
TEST_F(PreProcTest, DelayAlignmentMovesTheMicrophone)
{
    struct Case {
        int16_t p2;
        size_t micDelay;
    };
    const std::vector<int16_t> input = Noise(40 * FRAME, 8000, 16);
    // A p2 of 60 needs no delay, 0 gives 60 samples and -900 gives 960. For 960 the difference is
    // negative, and the microphone is not delayed at all.
    for (const Case &c : {Case{60, 0}, Case{0, 60}, Case{-900, 960}, Case{960, 0}}) {
        auto table = DefaultTable();
        table[43] = 0;
        table[NV_AEC + 0] = 2;
        table[NV_AEC + 2] = c.p2;
        ASSERT_TRUE(StartChain(table)) << c.p2;
        std::vector<int16_t> output(input.size());
        for (size_t f = 0; f < input.size(); f += FRAME) {
            // A writable copy for each frame, since the chain takes pointers to non-const samples
            // and input is still needed for the comparison.
            int16_t mic[FRAME];
            std::copy(input.begin() + f, input.begin() + f + FRAME, mic);
            int16_t *const mics[PRE_PROC_MIC_NUM] = {mic, nullptr, nullptr, nullptr};
            // The microphone serves as its own reference, which works here because mode 2 does not
            // cancel.
            ASSERT_EQ(PreProcMain(mics, mic, nullptr, output.data() + f, 0), 0);
        }
        EXPECT_EQ(PreProcDestroy(), 0);
        // For p2 = -900 this is 320 + 960 = 1280 samples. The loop below stops that far before the
        // end of the input, as the output for the rest was never produced.
        size_t lag = FRAME + c.micDelay;
        int worst = 0;
        for (size_t t = 0; t + lag < output.size(); ++t) {
            worst = std::max(worst, std::abs(output[t + lag] - input[t]));
        }
        EXPECT_LE(worst, WakeupTest::RoundTripTolerance(8000)) << "p2 " << c.p2;
    }
}
}  // namespace
