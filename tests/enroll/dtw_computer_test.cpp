/*
 * Checks how speech samples become a DTW template, from the whole path down to single arithmetic
 * steps. Each feature enters a sliding context twice; from the ninth push on the network reads
 * that context, and every second step yields one template frame. Layer outputs stay in the object
 * between steps, so the steps have to run in order and the template tests start from a new
 * computer. Lengths, norms, a fresh recomputation and stored references cover the path, and the
 * remaining tests pin saturation, rounding and refused arguments.
 */
#include "enroll/dtw_computer.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "signal/features/speech_frames.h"
#include "signal/fixed/basic_op.h"
#include "support/log_capture.h"
#include "vex_log.h"

namespace {
using AudioEngine::Wakeup::DTW_CONTEXT_LEN;
using AudioEngine::Wakeup::DTW_FEATURE_DIM;
using AudioEngine::Wakeup::DTW_FRAME_DIM;
using AudioEngine::Wakeup::DtwComputer;
using AudioEngine::Wakeup::LayerParam;
using Samples = std::vector<int16_t>;
using WakeupTest::LogCapture;

// Steps 0 to 7 only fill the context; step 8 is index 0 for the network.
constexpr uint32_t NETWORK_START = 8;

// An utterance of voiced frames whose pitch and level move every 20 ms.
Samples Utterance(uint32_t samples, uint32_t seed)
{
    Samples pcm;
    for (uint32_t start = 0; start < samples; start += 320) {
        // Pitch runs through 17 values from 110 to 254 and level through 11 from 2000 to 17000. As
        // 17 and 11 share no factor, a pair returns after 187 pieces, more than the 75 in the
        // longest input used here.
        const Samples piece = WakeupTest::SpeechLikeFrame(320, 110.0 + (start / 320) % 17 * 9.0,
            2000.0 + (start / 320) % 11 * 1500.0, seed + start);
        pcm.insert(pcm.end(), piece.begin(), piece.end());
    }
    pcm.resize(samples);
    return pcm;
}

std::unique_ptr<DtwComputer> NewComputer()
{
    return std::make_unique<DtwComputer>();
}

// Joins the outputs of three layers, 96, 64 and 32 values, so a comparison covers what the object
// carries from step to step and not just the final layer.
Samples Network(const DtwComputer &dtw)
{
    Samples state(dtw.mLayer2Out, dtw.mLayer2Out + 96);
    state.insert(state.end(), dtw.mLayer3Out, dtw.mLayer3Out + 64);
    state.insert(state.end(), dtw.mLayer4Out, dtw.mLayer4Out + 32);
    return state;
}

TEST(DtwComputerTest, TemplateLengthFollowsTheSteps)
{
    struct Case {
        uint32_t len;
        size_t frames;
    };
    // With h whole hops of 160 samples, at most 120, (h - 8) / 2 frames come out, rounded down.
    // 1600 samples are 10 hops and 1 frame, 3200 are 20 and 6, 19200 are 120 and 56. 1599 samples
    // make 9 hops, one step short of a frame.
    const std::vector<Case> cases = {
        {159, 0}, {1440, 0}, {1599, 0}, {1600, 1}, {1759, 1}, {1920, 2}, {3200, 6}, {19200, 56}, {24000, 56},
    };
    const Samples pcm = Utterance(24000, 1);
    for (const Case &c : cases) {
        const Samples got = NewComputer()->GetDtwTemplate(pcm.data(), c.len);
        EXPECT_EQ(got.size(), c.frames * DTW_FRAME_DIM) << c.len;
    }
    // Beyond 1.2 s and below a whole hop nothing is used.
    EXPECT_EQ(NewComputer()->GetDtwTemplate(pcm.data(), 24000), NewComputer()->GetDtwTemplate(pcm.data(), 19200));
    EXPECT_EQ(NewComputer()->GetDtwTemplate(pcm.data(), 1759), NewComputer()->GetDtwTemplate(pcm.data(), 1600));
}

TEST(DtwComputerTest, FramesOfSpeechAreNormalisedAndNonNegative)
{
    const Samples pcm = Utterance(19200, 2);
    const Samples values = NewComputer()->GetDtwTemplate(pcm.data(), 19200);
    ASSERT_EQ(values.size(), 56 * DTW_FRAME_DIM);
    for (size_t frame = 0; frame < values.size() / DTW_FRAME_DIM; ++frame) {
        // 4096 is 1.0 with 12 fractional bits, so the root mean square of each frame has to be
        // one.
        double squares = 0.0;
        for (size_t k = 0; k < DTW_FRAME_DIM; ++k) {
            const int16_t v = values[frame * DTW_FRAME_DIM + k];
            ASSERT_GE(v, 0);
            squares += static_cast<double>(v) * v;
        }
        // RMS 4096 up to the rounding of each value (half a unit, truncated after adding 0.5).
        EXPECT_NEAR(std::sqrt(squares / DTW_FRAME_DIM), 4096.0, 1.0) << "frame " << frame;
    }
}

// Feeds 20 ms features the way the template does: each pushed twice, the network from step 8.
Samples TemplateOfFeatures(DtwComputer &dtw, const std::vector<Samples> &features, uint32_t hops)
{
    Samples context(DTW_CONTEXT_LEN, 0);
    Samples result;
    for (uint32_t i = 0; i < hops; ++i) {
        dtw.UpdateBuffShort(context.data(), DTW_CONTEXT_LEN, features[i / 2].data(), DTW_FEATURE_DIM);
        if (i < NETWORK_START) {
            continue;
        }
        dtw.ComputeDtw(i - NETWORK_START, context.data(), DTW_CONTEXT_LEN);
        // Odd indices leave the layers alone, so this copies what the even step before computed.
        // With 10 hops, step 8 computes and step 9 yields the only frame.
        if ((i - NETWORK_START) % 2 == 1) {
            result.insert(result.end(), dtw.mLayer4Out, dtw.mLayer4Out + DTW_FRAME_DIM);
        }
    }
    return result;
}

TEST(DtwComputerTest, IncrementalStepsEqualAFullRecomputation)
{
    std::mt19937 generator(3);
    std::vector<Samples> features(40, Samples(DTW_FEATURE_DIM));
    for (auto &feature : features) {
        for (auto &value : feature) {
            // The remainder is made signed before 10000 is taken off, giving -10000 to 10000;
            // unsigned, it would wrap. Raw mt19937 output is fixed by the standard, so the values
            // are the same on each platform.
            value = static_cast<int16_t>(static_cast<int>(generator() % 20001) - 10000);
        }
    }
    auto dtw = NewComputer();
    Samples context(DTW_CONTEXT_LEN, 0);
    for (uint32_t i = 0; i < 2 * features.size(); ++i) {
        dtw->UpdateBuffShort(context.data(), DTW_CONTEXT_LEN, features[i / 2].data(), DTW_FEATURE_DIM);
        if (i < NETWORK_START) {
            continue;
        }
        const uint32_t index = i - NETWORK_START;
        const Samples before = Network(*dtw);
        dtw->ComputeDtw(index, context.data(), DTW_CONTEXT_LEN);
        if (index % 2 == 1) {
            EXPECT_EQ(Network(*dtw), before) << "odd index " << index;
            continue;
        }
        // A new computer at index 0 has nothing but the context to work from, so equality shows
        // that reusing older layer outputs lost nothing. ASSERT stops the test at the first
        // difference, since a wrong state would carry into later steps.
        auto fresh = NewComputer();
        fresh->ComputeDtw(0, context.data(), DTW_CONTEXT_LEN);
        ASSERT_EQ(Network(*dtw), Network(*fresh)) << "index " << index;
    }
}

std::string FixturePath(const std::string &name)
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/../fixtures/dtw/" + name + ".json";
}

std::vector<Samples> Frames(const Json::Value &rows)
{
    std::vector<Samples> frames;
    for (const Json::Value &row : rows) {
        Samples frame;
        for (const Json::Value &value : row) {
            frame.push_back(static_cast<int16_t>(value.asInt()));
        }
        frames.push_back(frame);
    }
    return frames;
}

// Templates computed by an independent reference (scripts/gen_dtw_tables.py) from given features.
TEST(DtwComputerTest, GoldenTemplates)
{
    for (const char *name : {"utterance_1200ms", "utterance_900ms", "shortest"}) {
        std::ifstream file(FixturePath(name));
        ASSERT_TRUE(file.good()) << name;
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(builder, file, &root, &errors)) << errors;
        const auto hops = root["hops"].asUInt();
        const std::vector<Samples> features = Frames(root["features"]);
        Samples expected;
        for (const Json::Value &value : root["template"]) {
            expected.push_back(static_cast<int16_t>(value.asInt()));
        }
        // Rounded up because an odd last hop still needs a feature: with 11 hops the last step
        // reads index 5, the sixth. A shorter fixture would be read past its end.
        ASSERT_EQ(features.size(), (hops + 1) / 2) << name;
        auto dtw = NewComputer();
        EXPECT_EQ(TemplateOfFeatures(*dtw, features, hops), expected) << name;
    }
}

TEST(DtwComputerTest, AffineSumsSaturateInOrder)
{
    const auto dtw = NewComputer();
    struct Case {
        const char *name;
        std::vector<int16_t> in;
        std::vector<int16_t> weights;
        int32_t bias;
        int32_t expected;
    };
    // Products are doubled, so 16384 * 16384 counts as 2^29, and the sum is clamped after each
    // one. The first case hits MAX_32 and then loses 2^29; a single wide sum would end at MAX_32 -
    // 10. -32768 squared and doubled is 2^31, clamped before the bias of -1 counts. The last case
    // is 100 + 42 - 110 = 32.
    const std::vector<Case> cases = {
        // Saturated at the first product, the second pulls the clamped sum back down.
        {"up then down", {16384, -16384}, {16384, 16384}, MAX_32 - 10, MAX_32 - (1 << 29)},
        {"down then up", {-16384, 16384}, {16384, 16384}, MIN_32 + 10, MIN_32 + (1 << 29)},
        {"the one saturating product", {-32768}, {-32768}, -1, MAX_32 - 1},
        {"fractional products", {3, -5}, {7, 11}, 100, 100 + 2 * 21 - 2 * 55},
    };
    for (const Case &c : cases) {
        const LayerParam param{c.weights.data(), &c.bias};
        int32_t out = 0;
        dtw->ApplyAffine(c.in.data(), static_cast<uint32_t>(c.in.size()), param, 1, &out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(DtwComputerTest, NormalisationCases)
{
    const auto dtw = NewComputer();
    struct Case {
        const char *name;
        std::vector<int32_t> in;
        uint32_t q;
        std::vector<int16_t> expected;
    };
    std::vector<int32_t> single(32, 0);
    single[5] = 12345;
    std::vector<int16_t> singleOut(32, 0);
    singleOut[5] = 23170;  // sqrt(32) x 4096, truncated
    // Each value is divided by the root mean square of its vector and scaled to 4096, so q has no
    // effect on the result. A zero vector has nothing to divide by, and values of MAX_32 need a
    // sum of squares wider than 32 bits.
    const std::vector<Case> cases = {
        {"all zero stays zero", std::vector<int32_t>(32, 0), 16, std::vector<int16_t>(32, 0)},
        {"equal values are 1.0", std::vector<int32_t>(32, 777), 21, std::vector<int16_t>(32, 4096)},
        {"one value carries the whole norm", single, 16, singleOut},
        {"the scale does not matter", std::vector<int32_t>(32, MAX_32), 0, std::vector<int16_t>(32, 4096)},
    };
    for (const Case &c : cases) {
        // No expected vector holds -1, so an output left unwritten shows up.
        std::vector<int16_t> out(32, -1);
        dtw->ApplyNormalize(c.in.data(), out.data(), 32, c.q);
        EXPECT_EQ(out, c.expected) << c.name;
    }

    std::vector<int32_t> relu = {-5, 0, 5, MIN_32};
    dtw->ApplyRelu(relu.data(), 4);
    EXPECT_EQ(relu, (std::vector<int32_t>{0, 0, 5, 0}));

    struct Conversion {
        float x;
        uint32_t q;
        int16_t expected;
    };
    // 0.5 is added and the fraction cut toward zero, so -1.7 becomes -1.2 and then -1, not the
    // nearer -2. 8.0 with 12 fractional bits is 32768, one too many, and is held at 32767.
    const std::vector<Conversion> conversions = {
        {0.4f, 0, 0}, {0.5f, 0, 1}, {-0.6f, 0, 0}, {-1.7f, 0, -1}, {1.0f, 12, 4096},
        {40000.0f, 0, MAX_16}, {-40000.0f, 0, MIN_16}, {8.0f, 12, MAX_16},
    };
    for (const Conversion &c : conversions) {
        EXPECT_EQ(dtw->FloatToInt16(c.x, c.q), c.expected) << c.x << " q " << c.q;
    }
    EXPECT_EQ(dtw->Int32ToFloat(4096, 12), 1.0f);
    EXPECT_EQ(dtw->Int32ToFloat(-3, 1), -1.5f);
}

TEST(DtwComputerTest, RefusedArgumentsLogAndChangeNothing)
{
    auto dtw = NewComputer();
    Samples context(DTW_CONTEXT_LEN, 100);
    // Gives the layers a state to lose. The refused calls use index 2 because an even index would
    // recompute the layers if it got through, while an odd one changes nothing anyway.
    dtw->ComputeDtw(0, context.data(), DTW_CONTEXT_LEN);
    const Samples state = Network(*dtw);
    Samples buffer = {1, 2, 3};
    const Samples data = {7, 8, 9};
    std::vector<int32_t> wide(32, 1);
    // The bias is valid, so the missing weights alone must cause the refusal.
    const LayerParam noWeights{nullptr, LAYER2_BIAS};
    struct Case {
        std::function<void()> call;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[&] { dtw->ComputeDtw(2, context.data(), 359); }, "Compute dnn: param is null or in buf len is error(359)"},
        {[&] { dtw->ComputeDtw(2, nullptr, DTW_CONTEXT_LEN); },
            "Compute dnn: param is null or in buf len is error(360)"},
        {[&] { dtw->UpdateBuffShort(buffer.data(), 3, data.data(), 3); }, "Buf or data is null"},
        {[&] { dtw->UpdateBuffShort(buffer.data(), 3, nullptr, 1); }, "Buf or data is null"},
        {[&] { dtw->MoveShortBuf(nullptr, 3, 1); }, "Move buf short: buf is null"},
        {[&] { dtw->ApplyAffine(context.data(), 200, noWeights, 32, wide.data()); }, "Apply affine: param is null"},
        {[&] { dtw->ApplyRelu(nullptr, 3); }, "Apply relu: param is null"},
        {[&] { dtw->ApplyNormalize(wide.data(), nullptr, 32, 16); }, "Apply normalize: param is null"},
        {[&] { dtw->ComputeLayer({32, 1, 32, 2, 1, 2, 21, dtw->mLayer4Param}, nullptr, dtw->mLayer4Out); },
            "Compute layer: in buf or out buf is null"},
        {[&] { dtw->ComputeLayerLastNode({32, 2, 32, 3, 1, 2, 21, dtw->mLayer3Param}, dtw->mLayer2Out, nullptr); },
            "Compute layer last node: in buf or out buf is null"},
    };
    for (const Case &c : cases) {
        // Several cases expect the same line, so each has its own capture; a shared one would let
        // an earlier call satisfy a later check.
        LogCapture capture;
        c.call();
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "DtwComputer", c.line)) << c.line;
    }
    EXPECT_EQ(Network(*dtw), state);
    EXPECT_EQ(buffer, (Samples{1, 2, 3}));
    EXPECT_EQ(wide, std::vector<int32_t>(32, 1));

    for (uint32_t len : {0U, 100U}) {
        LogCapture capture;
        const Samples pcm(100, 1);
        // Each round breaks one rule: a valid pointer with length 0, then a null pointer with
        // length 100.
        EXPECT_TRUE(dtw->GetDtwTemplate(len == 0 ? pcm.data() : nullptr, len).empty());
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "DtwComputer",
            "Buffer is null or buffer len is wrong(" + std::to_string(len) + ")"));
    }

    // The buffer helpers themselves.
    dtw->UpdateBuffShort(buffer.data(), 3, data.data(), 2);
    // The new data has to be shorter than the buffer: 3 values into 3 were refused above, while 2
    // push out the two oldest and go in at the end.
    EXPECT_EQ(buffer, (Samples{3, 7, 8}));
    dtw->MoveShortBuf(buffer.data(), 3, 1);
    // Moving by one does not clear the last slot, hence the second 8.
    EXPECT_EQ(buffer, (Samples{7, 8, 8}));
}

}  // namespace
