/*
 * Checks the level, signal-to-noise, noise window and clipping measurements of Snr against values
 * worked out from the same samples. Most tests build a buffer of seeded noise, place a word in it
 * by frame numbers of 160 samples, and describe it in a SnrInfo record that also receives the
 * results. Expected energies come from separate mean square helpers, compared exactly where the
 * single-precision summing order is part of the contract and within a tolerance elsewhere.
 * Captured log lines tell apart refusals that return the same value.
 */
#include "signal/snr.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/signal_test_util.h"
#include "support/log_capture.h"

namespace {
using AudioEngine::Speech::Utils::NoiseInfo;
using AudioEngine::Speech::Utils::Snr;
using AudioEngine::Speech::Utils::SnrInfo;
using AudioEngine::Speech::Utils::SpeechInfo;
using WakeupTest::AddSine;
using WakeupTest::FRAME;
using WakeupTest::LogCapture;
using WakeupTest::MeanSquare;
using WakeupTest::Noise;
using WakeupTest::SinglePrecisionMeanSquare;

constexpr int ERROR = 6;
constexpr int INFO = 4;
constexpr const char *TAG = "VQX Snr";
// Word puts this value in both outputs, so a test can tell an output that was never written from
// one that was set.
constexpr float UNTOUCHED = 123.0f;
// The stretch straight before the word that SnrCalc takes as noise: 20 frames of 160 samples.
constexpr size_t CALC_NOISE = 3200;

SnrInfo Word(const std::vector<int16_t> &buffer, uint32_t startFrame, uint32_t endFrame)
{
    SnrInfo info;
    info.mBufLen = static_cast<uint32_t>(buffer.size());
    info.mStartFrame = startFrame;
    info.mEndFrame = endFrame;
    info.mEnergy = UNTOUCHED;
    info.mSnr = UNTOUCHED;
    return info;
}

double Db(double value)
{
    return 10.0 * std::log10(value);
}

// The text is cut at 199 characters and stays terminated, so a longer expected line would be
// compared in part.
std::string Format(const char *format, double a, double b)
{
    char text[200];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// Searching backwards from position 0 can match only at the start, so the record has to begin with
// the function's name and "<". The same message logged by another function does not count.
bool LoggedBy(const LogCapture &logs, const std::string &function, const std::string &text)
{
    for (const auto &record : logs.Records()) {
        if (record.text.rfind(function + "<", 0) == 0 && record.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ---- mean square and level ----

TEST(SnrEnergyTest, SquaresAddUpInSinglePrecisionInSampleOrder)
{
    Snr snr;
    std::vector<int16_t> pair = {3, -4};
    // The squares 9 and 16 add up to 25, and half of that is 12.5.
    EXPECT_EQ(snr.CalEnergy(pair.data(), 2), 12.5f);

    std::vector<int16_t> fullScale(1000, -32768);
    // Each square is 2^30 and a float holds the sum of 1000 of them exactly, so the mean is 2^30
    // again. A signed 32-bit sum would overflow at the second sample.
    EXPECT_EQ(snr.CalEnergy(fullScale.data(), 1000), 1073741824.0f);

    // 2^24 absorbs every later +1 in a float sum; a double sum would not.
    std::vector<int16_t> absorbing(1001, 1);
    absorbing[0] = 4096;
    EXPECT_EQ(snr.CalEnergy(absorbing.data(), 1001), static_cast<float>(16777216.0 / 1001.0));
}

TEST(SnrEnergyTest, EmptyAndNegativeCountsGiveZero)
{
    Snr snr;
    std::vector<int16_t> samples(10, 100);
    LogCapture logs;
    EXPECT_EQ(snr.CalEnergy(samples.data(), 0), 0.0f);
    EXPECT_TRUE(logs.Has(ERROR, TAG, "len is 0"));
    EXPECT_TRUE(LoggedBy(logs, "CalEnergy", "len is 0"));
    // The earlier message is cleared so that the last check sees the negative count alone, which
    // gives zero without logging.
    logs.Reset();
    EXPECT_EQ(snr.CalEnergy(samples.data(), -5), 0.0f);
    EXPECT_TRUE(logs.Records().empty());
}

TEST(SnrEnergyTest, LevelInDecibelAndSilenceAtZero)
{
    Snr snr;
    std::vector<int16_t> sine(1600, 0);
    AddSine(sine, 0, sine.size(), 1000.0, 1000.0);
    EXPECT_NEAR(snr.CalSoundDecibel(sine.data(), 1600), Db(MeanSquare(sine, 0, 1600)), 1e-4);
    // A sine of amplitude 1000 has a mean square of 1000 * 1000 / 2 = 500000, about 57 dB. The
    // 1600 samples hold 100 whole periods, so no partial period shifts the mean.
    EXPECT_NEAR(snr.CalSoundDecibel(sine.data(), 1600), Db(500000.0), 0.01);

    std::vector<int16_t> silence(1600, 0);
    // The logarithm of zero would be minus infinity; silence is reported as 0 dB instead.
    EXPECT_EQ(snr.CalSoundDecibel(silence.data(), 1600), 0.0f);
}

// A record passes when it starts at frame 1 or later, ends after it starts and has a buffer length
// above zero. Frames 1 and 2 are the lowest pair that does. The error must be logged exactly when
// the record is refused.
TEST(SnrParamsCheckTest, RefusesWordsWithoutNoiseOrLength)
{
    struct Case {
        uint32_t bufLen, start, end;
        bool valid;
    } cases[] = {
        {32000, 0, 10, false},  // no noise before the word
        {32000, 5, 0, false},
        {32000, 5, 5, false},
        {32000, 6, 5, false},
        {0, 5, 10, false},
        {32000, 1, 2, true},
    };
    Snr snr;
    for (const auto &c : cases) {
        SnrInfo info;
        info.mBufLen = c.bufLen;
        info.mStartFrame = c.start;
        info.mEndFrame = c.end;
        // A new capture for each case keeps a message from an earlier one from satisfying the
        // check.
        LogCapture logs;
        EXPECT_EQ(snr.SnrParamsCheck(info), c.valid) << c.bufLen << " " << c.start << " " << c.end;
        EXPECT_EQ(LoggedBy(logs, "SnrParamsCheck", "param in error"), !c.valid);
    }
}

// ---- signal-to-noise ratio of a word ----

class SnrCalcTest : public testing::Test {
protected:
    // Frames 100 to 180 are samples 16000 to 28799 of 32000, which leaves far more noise in front
    // of the word than the 3200 samples SnrCalc measures.
    static constexpr uint32_t START = 100;
    static constexpr uint32_t END = 180;

    // Two seconds of noise with a 1 kHz sine over frames START..END.
    std::vector<int16_t> SineInNoise(double amplitude, int noise) const
    {
        std::vector<int16_t> buffer = Noise(32000, noise, 7);
        AddSine(buffer, START * FRAME, (END - START) * FRAME, amplitude, 1000.0);
        return buffer;
    }

    Snr mSnr;
};

TEST_F(SnrCalcTest, SineInNoiseGivesItsRatio)
{
    std::vector<int16_t> buffer = SineInNoise(3000.0, 300);
    SnrInfo info = Word(buffer, START, END);
    LogCapture logs;
    ASSERT_TRUE(mSnr.SnrCalc(buffer.data(), info));

    double speech = MeanSquare(buffer, START * FRAME, (END - START) * FRAME);
    double noise = MeanSquare(buffer, START * FRAME - CALC_NOISE, CALC_NOISE);
    EXPECT_NEAR(info.mEnergy, Db(speech), 1e-3);
    // The word holds the sine and the noise together, so the noise power is taken off before the
    // ratio is formed.
    EXPECT_NEAR(info.mSnr, Db((speech - noise) / noise), 1e-3);
    // The sine's power is 4500000 and the noise's about 30100, a ratio near 149.5 or 21.7 dB. This
    // checks the result against theory and not just against the samples, hence the wider
    // tolerance.
    double sineOverNoise = (3000.0 * 3000.0 / 2.0) / (300.0 * 301.0 / 3.0);
    EXPECT_NEAR(info.mSnr, Db(sineOverNoise), 0.3);
    EXPECT_TRUE(logs.Has(INFO, TAG, Format("energyValue is %f, SNR is %f, exit", info.mEnergy, info.mSnr)));
}

// Noise of amplitude 3000 around a word of amplitude 2000 makes speech minus noise negative, which
// has no logarithm. SnrCalc then reports a ratio of 4 and still succeeds, with the word's energy
// filled in as usual.
TEST_F(SnrCalcTest, NoiseAsLoudAsTheWordGivesTheDefaultRatio)
{
    std::vector<int16_t> buffer = Noise(32000, 3000, 3);
    std::vector<int16_t> quiet = Noise((END - START) * FRAME, 2000, 4);
    std::copy(quiet.begin(), quiet.end(), buffer.begin() + START * FRAME);
    SnrInfo info = Word(buffer, START, END);
    LogCapture logs;
    ASSERT_TRUE(mSnr.SnrCalc(buffer.data(), info));
    EXPECT_EQ(info.mSnr, 4.0f);
    EXPECT_NEAR(info.mEnergy, Db(MeanSquare(buffer, START * FRAME, (END - START) * FRAME)), 1e-3);
    EXPECT_TRUE(logs.Has(INFO, TAG, "the noise is too large, use default SNR is 4.000000, exit"));
}

// Both inputs make SnrCalc fail with a ratio of minus infinity and leave the energy unwritten. The
// messages differ: one buffer is silent throughout, the other has noise before a silent word.
TEST_F(SnrCalcTest, NoSoundGivesMinusInfinity)
{
    std::vector<int16_t> silence(32000, 0);
    std::vector<int16_t> silentWord = Noise(32000, 300, 5);
    std::fill(silentWord.begin() + START * FRAME, silentWord.begin() + END * FRAME, 0);
    const struct {
        const std::vector<int16_t> &buffer;
        const char *error;
    } cases[] = {{silence, "no valid noise and voice"}, {silentWord, "no valid voice"}};
    for (const auto &c : cases) {
        SnrInfo info = Word(c.buffer, START, END);
        LogCapture logs;
        EXPECT_FALSE(mSnr.SnrCalc(c.buffer.data(), info));
        EXPECT_EQ(info.mSnr, -std::numeric_limits<float>::infinity());
        EXPECT_EQ(info.mEnergy, UNTOUCHED);
        EXPECT_TRUE(logs.Has(ERROR, TAG, c.error));
    }
}

TEST_F(SnrCalcTest, RefusedRecordsLeaveTheOutputs)
{
    std::vector<int16_t> buffer = SineInNoise(3000.0, 300);
    SnrInfo atFrameZero = Word(buffer, 0, END);
    // Frame 201 starts at sample 32160, past the 32000 in the buffer, so no speech is left to
    // measure.
    SnrInfo pastBuffer = Word(buffer, 201, 210);
    LogCapture logs;
    EXPECT_FALSE(mSnr.SnrCalc(buffer.data(), atFrameZero));
    EXPECT_TRUE(logs.Has(ERROR, TAG, "param in error"));
    EXPECT_FALSE(mSnr.SnrCalc(buffer.data(), pastBuffer));
    EXPECT_TRUE(logs.Has(ERROR, TAG, "speech length is less than 0"));
    for (const SnrInfo &info : {atFrameZero, pastBuffer}) {
        EXPECT_EQ(info.mEnergy, UNTOUCHED);
        EXPECT_EQ(info.mSnr, UNTOUCHED);
    }
    logs.Reset();
    // This record would itself log "param in error", so the empty log shows that the null buffer
    // is refused before the record is looked at.
    EXPECT_FALSE(mSnr.SnrCalc(nullptr, atFrameZero));
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(SnrCalcTest, WordPastTheBufferIsMeasuredToItsLastSample)
{
    std::vector<int16_t> buffer = SineInNoise(3000.0, 300);
    buffer.resize(150 * FRAME);  // the word now ends with the buffer
    SnrInfo inside = Word(buffer, START, 150);
    SnrInfo past = Word(buffer, START, 170);
    ASSERT_TRUE(mSnr.SnrCalc(buffer.data(), inside));
    LogCapture logs;
    ASSERT_TRUE(mSnr.SnrCalc(buffer.data(), past));
    // Frame 170 ends at sample 27200, so the last index asked for is 27199 while the buffer holds
    // 24000 samples. The word is cut at the end of the buffer, and both results equal those of the
    // record that ends there.
    EXPECT_TRUE(logs.Has(INFO, TAG, "end frame id: 27199 more than bufLen"));
    EXPECT_EQ(past.mEnergy, inside.mEnergy);
    EXPECT_EQ(past.mSnr, inside.mSnr);
}

TEST_F(SnrCalcTest, NoiseAfterSilenceIsMeasuredOverAShortStretch)
{
    // Frames 30..49 of noise region: silence, then 400 loud samples, then quiet ones.
    const size_t word = 50 * FRAME;
    std::vector<int16_t> buffer = Noise(32000, 50, 8);
    std::fill(buffer.begin(), buffer.begin() + 6000, 0);
    std::vector<int16_t> loud = Noise(400, 2000, 9);
    std::copy(loud.begin(), loud.end(), buffer.begin() + 6000);
    AddSine(buffer, word, 30 * FRAME, 5000.0, 500.0);
    SnrInfo info = Word(buffer, 50, 80);
    SpeechInfo speech;
    // Room for the whole word, 30 frames of 160 samples. GetSpeech is handed this array, where the
    // next test hands it a null pointer.
    int16_t speechBuf[30 * FRAME];
    int16_t *out = speechBuf;
    ASSERT_TRUE(mSnr.GetSpeech(info, speech, &out, buffer.data()));
    EXPECT_EQ(speech.mStart, word);
    EXPECT_EQ(speech.mLen, 30 * FRAME);
    float noise = 0.0f;
    LogCapture logs;
    ASSERT_TRUE(mSnr.GetSpeechEnergy(info, speech, buffer.data(), noise));
    // The zeros before sample 6000 are skipped and the noise is measured over the 400 samples that
    // follow. A longer stretch would take in the quiet samples and give a lower mean.
    EXPECT_EQ(noise, SinglePrecisionMeanSquare(buffer, 6000, 400));
    EXPECT_TRUE(logs.Has(INFO, TAG, ", noise len is 8000, 1"));
}

TEST_F(SnrCalcTest, NoiseSearchRunningIntoTheWordStopsAtTheBufferEnd)
{
    // All silent but the last 100 samples: the noise found is the end of the word itself.
    std::vector<int16_t> buffer(60 * FRAME, 0);
    std::vector<int16_t> tail = Noise(100, 1000, 10);
    std::copy(tail.begin(), tail.end(), buffer.end() - 100);
    SnrInfo info = Word(buffer, 50, 60);
    SpeechInfo speech;
    // The pointer starts as null and GetSpeech may set it; the test then owns what it points to
    // and releases it as an array.
    int16_t *out = nullptr;
    ASSERT_TRUE(mSnr.GetSpeech(info, speech, &out, buffer.data()));
    delete[] out;
    float noise = 0.0f;
    ASSERT_TRUE(mSnr.GetSpeechEnergy(info, speech, buffer.data(), noise));
    // The first sound lies 100 samples before the end of the buffer, so the usual stretch of 400
    // is cut to 100.
    EXPECT_EQ(noise, SinglePrecisionMeanSquare(buffer, buffer.size() - 100, 100));

    ASSERT_TRUE(mSnr.SnrCalc(buffer.data(), info));
    // The word spreads the energy of those 100 samples over its 1600, so its mean square is a
    // sixteenth of the noise found, and the default ratio applies.
    EXPECT_EQ(info.mSnr, 4.0f);
}

// A null buffer gives the same message as a background length of zero, while a buffer length of 2
// has its own. In each case the energy passed in must keep its value.
TEST(SnrNoiseTest, RefusesInvalidRegions)
{
    Snr snr;
    std::vector<int16_t> samples = Noise(100, 100, 1);
    struct Case {
        const int16_t *buf;
        int32_t buffLen, backgdMaxLen;
        const char *error;
    } cases[] = {
        {nullptr, 100, 50, "backgdMaxLen invalid"},
        {samples.data(), 100, 0, "backgdMaxLen invalid"},
        {samples.data(), 2, 50, "buffLen invalid"},
    };
    for (const auto &c : cases) {
        AudioEngine::Speech::Utils::NoiseBufferInfo noise;
        noise.mBuf = c.buf;
        noise.mBuffLen = c.buffLen;
        noise.mBackgdMaxLen = c.backgdMaxLen;
        noise.mMaxLen = 10;
        float energy = UNTOUCHED;
        LogCapture logs;
        EXPECT_FALSE(snr.CalNoiceEnergy(noise, energy));
        EXPECT_TRUE(logs.Has(ERROR, TAG, c.error));
        EXPECT_EQ(energy, UNTOUCHED);
    }
}

// ---- noise test before a keyword result ----

class SnrCheckTest : public testing::Test {
protected:
    // Noise everywhere and a word of the given amplitude over frames start..start + 30.
    static std::vector<int16_t> Buffer(uint32_t start, int noise, int word)
    {
        std::vector<int16_t> buffer = Noise(32000, noise, 11);
        // The end frame belongs to the word here, so start to start + 30 makes 31 frames.
        std::vector<int16_t> speech = Noise(31 * FRAME, word, 12);
        std::copy(speech.begin(), speech.end(), buffer.begin() + start * FRAME);
        return buffer;
    }

    std::vector<NoiseInfo> Windows(const std::vector<int16_t> &buffer, uint32_t start) const
    {
        // The speech energy handed to GetNoiseInfo is fixed at 1e6, so the ratios depend on the
        // noise windows and not on the word in the buffer.
        SnrInfo info = Word(buffer, start, start + 30);
        std::vector<NoiseInfo> windows;
        mSnr.GetNoiseInfo(buffer.data(), info, windows, 1e6f);
        return windows;
    }

    Snr mSnr;
};

TEST_F(SnrCheckTest, WindowsWalkBackToTheBufferStart)
{
    std::vector<int16_t> buffer = Buffer(45, 300, 3000);
    // A window reaches from ten frames before its last frame up to that frame, and the next one
    // ends where it began. A start at frame 10 gives frames 0 to 10 and stops; a start at 11 gives
    // 1 to 11 and then 0 to 1. From frame 45 the windows begin at 35, 25, 15 and 5, and the limit
    // of four leaves out the frames before that.
    EXPECT_EQ(Windows(buffer, 5).size(), 1U);
    EXPECT_EQ(Windows(buffer, 10).size(), 1U);
    EXPECT_EQ(Windows(buffer, 11).size(), 2U);
    EXPECT_EQ(Windows(buffer, 45).size(), 4U);
    EXPECT_EQ(Windows(buffer, 150).size(), 4U);

    std::vector<int16_t> quiet = Noise(32000, 300, 13);
    std::vector<NoiseInfo> windows = Windows(quiet, 12);
    ASSERT_EQ(windows.size(), 2U);
    // From frame 12 the first window is frames 2 to 12 and the second 0 to 2, so frame 2 is
    // counted in both.
    EXPECT_EQ(windows[0].mEnergy, SinglePrecisionMeanSquare(quiet, 2 * FRAME, 11 * FRAME));
    EXPECT_EQ(windows[1].mEnergy, SinglePrecisionMeanSquare(quiet, 0, 3 * FRAME));
    EXPECT_NEAR(windows[1].mSnr, Db((1e6 - windows[1].mEnergy) / windows[1].mEnergy), 1e-3);
}

TEST_F(SnrCheckTest, FirstWindowHoldsTheWordsFirstFrame)
{
    std::vector<int16_t> buffer = Buffer(45, 300, 3000);
    std::vector<NoiseInfo> windows = Windows(buffer, 45);
    ASSERT_EQ(windows.size(), 4U);
    EXPECT_EQ(windows[0].mEnergy, SinglePrecisionMeanSquare(buffer, 35 * FRAME, 11 * FRAME));
    // One frame of amplitude 3000 among ten of 300 lifts the mean square to about ten times that
    // of a window of noise alone.
    EXPECT_GT(windows[0].mEnergy, 5.0f * windows[1].mEnergy);
}

TEST_F(SnrCheckTest, WindowStartingWithSilenceIsMeasuredOver1600Samples)
{
    std::vector<int16_t> buffer = Buffer(45, 300, 3000);
    std::fill(buffer.begin() + 35 * FRAME, buffer.begin() + 35 * FRAME + 100, 0);
    std::vector<NoiseInfo> windows = Windows(buffer, 45);
    ASSERT_FALSE(windows.empty());
    // Past the 100 zeros the window still has 1660 samples, but the measurement stops after 1600.
    EXPECT_EQ(windows[0].mEnergy, SinglePrecisionMeanSquare(buffer, 35 * FRAME + 100, 1600));
}

// When the windows are counted, the number louder than the word must be below the limit: four pass
// under 5 and fail under 4, and even none fails under 0. A single window passes under limit 0
// although its noise is louder than the word, and so does a word far above its noise.
TEST_F(SnrCheckTest, DecidesFromTheNoiseWindows)
{
    struct Case {
        uint32_t start;
        int noise, word;
        uint32_t maxNoiseNum;
        bool pass;
        const char *why;
    } cases[] = {
        {5, 3000, 300, 0, true, "one window: no comparison"},
        {45, 100, 3000, 0, true, "first two windows above 10 dB"},
        {45, 3000, 300, 4, false, "four louder windows"},
        {45, 3000, 300, 5, true, "four louder windows under the limit"},
        {45, 2000, 2500, 1, true, "quieter noise, no louder window"},
        {45, 2000, 2500, 0, false, "quieter noise, limit 0"},
    };
    for (const auto &c : cases) {
        std::vector<int16_t> buffer = Buffer(c.start, c.noise, c.word);
        SnrInfo info = Word(buffer, c.start, c.start + 30);
        EXPECT_EQ(mSnr.SnrCheck(buffer.data(), info, c.maxNoiseNum), c.pass) << c.why;
        // SnrCheck only decides; it leaves the energy and ratio of the record alone.
        EXPECT_EQ(info.mEnergy, UNTOUCHED);
        EXPECT_EQ(info.mSnr, UNTOUCHED);
    }
    std::vector<int16_t> buffer = Buffer(45, 3000, 300);
    LogCapture logs;
    SnrInfo info = Word(buffer, 45, 75);
    mSnr.SnrCheck(buffer.data(), info, 4);
    EXPECT_TRUE(logs.Has(INFO, TAG, "noiseNum:4"));
    size_t windowLines = 0;
    for (const auto &record : logs.Records()) {
        // All four windows are louder than the word, so each is logged with the default ratio of
        // 4.
        bool window = record.text.find(": SnrCheck,snr:4.000000,noise energy:") != std::string::npos;
        windowLines += window ? 1 : 0;
    }
    EXPECT_EQ(windowLines, 4U);
}

TEST_F(SnrCheckTest, RefusesSilenceAndBadRecords)
{
    std::vector<int16_t> buffer = Buffer(45, 300, 3000);
    // Frames 45 to 75 are cleared, the end frame included; sound left in frame 75 would still
    // count as voice.
    std::fill(buffer.begin() + 45 * FRAME, buffer.begin() + 76 * FRAME, 0);
    LogCapture logs;
    EXPECT_FALSE(mSnr.SnrCheck(buffer.data(), Word(buffer, 45, 75), 2));
    EXPECT_TRUE(logs.Has(ERROR, TAG, "no valid voice"));
    EXPECT_FALSE(mSnr.SnrCheck(buffer.data(), Word(buffer, 0, 75), 2));
    EXPECT_TRUE(logs.Has(ERROR, TAG, "param in error"));
    // Frame 250 starts at sample 40000, beyond the 32000 samples of the buffer.
    EXPECT_FALSE(mSnr.SnrCheck(buffer.data(), Word(buffer, 250, 260), 2));
    EXPECT_TRUE(logs.Has(ERROR, TAG, "fail to get speech buffer"));
    EXPECT_FALSE(mSnr.SnrCheck(nullptr, Word(buffer, 45, 75), 2));
}

// Frames this far out put the word past the buffer; a length taken in 32 bits would wrap to a
// positive count and the copy would run off the buffer.
TEST_F(SnrCheckTest, WordFarPastTheBufferIsRefusedBeforeAnyCopy)
{
    std::vector<int16_t> buffer = Buffer(45, 300, 3000);
    // The last value times 160 is 2^32 + 64, which 32 bits would turn into sample 64, well inside
    // the buffer. 0x80000000 would wrap to sample 0 in the same way.
    for (uint32_t start : {0xFFFFFFF0U, 0xFFFFFFFEU, 0x80000000U, 0x0199999AU}) {
        LogCapture logs;
        EXPECT_FALSE(mSnr.SnrCheck(buffer.data(), Word(buffer, start, start + 1), 2)) << start;
        EXPECT_TRUE(logs.Has(ERROR, TAG, "fail to get speech buffer")) << start;
        EXPECT_FALSE(logs.Has("fail to get copy data")) << start;
    }
}

TEST_F(SnrCheckTest, WordAtTheBufferEndIsCutThere)
{
    // The buffer ends half-way through frame 50: the word, its extra frame and the first noise
    // window are cut there.
    std::vector<int16_t> buffer = Buffer(45, 100, 3000);
    buffer.resize(50 * FRAME + 80);
    SnrInfo info = Word(buffer, 50, 51);
    EXPECT_TRUE(mSnr.SnrCheck(buffer.data(), info, 1));
    std::vector<NoiseInfo> windows;
    mSnr.GetNoiseInfo(buffer.data(), info, windows, 1e6f);
    ASSERT_EQ(windows.size(), 4U);
    // The window from frame 40 to frame 50 has 1600 + 80 = 1680 samples here instead of the full
    // 1760.
    EXPECT_EQ(windows[0].mEnergy, SinglePrecisionMeanSquare(buffer, 40 * FRAME, 10 * FRAME + 80));
}

// ---- clipping test ----

class SaturationTest : public testing::Test {
protected:
    // Counts of blocks and the result over a word of frames 10..10 + frames.
    bool Saturated(const std::vector<int16_t> &buffer, uint32_t frames, const std::vector<float> &params)
    {
        // params holds two level thresholds in dB followed by the share of blocks each one needs;
        // reaching either share is enough for a true result.
        return mSnr.CalSoundSaturation(buffer.data(), static_cast<uint32_t>(buffer.size()), 10, 10 + frames, params);
    }

    Snr mSnr;
};

TEST_F(SaturationTest, BlocksOf20MsEvery10MsUpToTheWordEnd)
{
    std::vector<int16_t> buffer = Noise(40 * FRAME, 1000, 14);
    // Full-scale 16-bit samples reach about 90 dB, so no block can reach 200 and only the number
    // of blocks is tested.
    const std::vector<float> params = {200.0f, 200.0f, 1.0f, 1.0f};
    for (uint32_t frames : {1U, 2U, 3U, 4U, 5U, 20U}) {
        LogCapture logs;
        EXPECT_FALSE(Saturated(buffer, frames, params));
        // A block spans two frames and the next starts one frame later, so 20 frames hold 19
        // blocks. A word of one frame still counts as one block.
        uint32_t blocks = frames > 1 ? frames - 1 : 1;
        EXPECT_TRUE(logs.Has(INFO, TAG, "region2Count is 0, sumCount is " + std::to_string(blocks))) << frames;
    }
}

TEST_F(SaturationTest, ClippedSineIsTooLoud)
{
    std::vector<int16_t> clipped(40 * FRAME, 0);
    AddSine(clipped, 0, clipped.size(), 65000.0, 400.0);
    std::vector<int16_t> quiet(40 * FRAME, 0);
    AddSine(quiet, 0, quiet.size(), 1000.0, 400.0);
    std::vector<int16_t> silence(40 * FRAME, 0);
    const std::vector<float> params = {88.0f, 200.0f, 0.9f, 0.1f};
    // Cut at 16 bits, the sine of amplitude 65000 has a level of about 89 dB, just above the
    // threshold of 88; the quiet one is near 57 dB.
    EXPECT_TRUE(Saturated(clipped, 20, params));
    EXPECT_FALSE(Saturated(quiet, 20, params));
    EXPECT_FALSE(Saturated(silence, 20, params));
    EXPECT_TRUE(Saturated(clipped, 20, {200.0f, 88.0f, 0.9f, 0.9f}));  // through region 2
}

TEST_F(SaturationTest, LevelAtTheThresholdCounts)
{
    std::vector<int16_t> constant(40 * FRAME, 100);
    float level = mSnr.CalSoundDecibel(constant.data(), 320);
    // The next float above the level shows that a block exactly at the threshold counts and one
    // the smallest step below it does not. A constant signal gives every block the same level, so
    // the required share of 1 is met exactly.
    float above = std::nextafter(level, 1000.0f);
    EXPECT_TRUE(Saturated(constant, 10, {level, 200.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(Saturated(constant, 10, {above, 200.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(Saturated(constant, 10, {above, level, 1.0f, 1.0f}));
}

TEST_F(SaturationTest, RefusesInvalidArguments)
{
    std::vector<int16_t> buffer = Noise(40 * FRAME, 1000, 15);
    const std::vector<float> params = {80.0f, 85.0f, 0.5f, 0.5f};
    const uint32_t len = static_cast<uint32_t>(buffer.size());
    LogCapture logs;
    EXPECT_FALSE(mSnr.CalSoundSaturation(nullptr, len, 10, 20, params));
    EXPECT_FALSE(mSnr.CalSoundSaturation(buffer.data(), len, 20, 20, params));
    // The buffer holds 40 frames, so an end at 41 is refused, while the end at 40 further down is
    // accepted.
    EXPECT_FALSE(mSnr.CalSoundSaturation(buffer.data(), len, 10, 41, params));
    EXPECT_EQ(logs.Count("param in error"), 3U);
    // Exactly four parameters are accepted; three and five are both refused, with a message of
    // their own.
    EXPECT_FALSE(mSnr.CalSoundSaturation(buffer.data(), len, 10, 20, {80.0f, 85.0f, 0.5f}));
    EXPECT_FALSE(mSnr.CalSoundSaturation(buffer.data(), len, 10, 20, {80.0f, 85.0f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(logs.Count("soundSaturationParams size is error"), 2U);
    // A word that ends with the buffer is measured.
    EXPECT_TRUE(mSnr.CalSoundSaturation(buffer.data(), len, 30, 40, {0.0f, 0.0f, 1.0f, 1.0f}));
}

}  // namespace
