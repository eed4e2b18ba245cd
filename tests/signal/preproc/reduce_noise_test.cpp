/*
 * Runs the same noise through the reduction once for each of three reference selectors and expects
 * identical output. The selector is an entry of a global table, which ReduceNoise does not take as
 * an argument, so the test sets it between calls.
 */
#include "signal/preproc/reduce_noise.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "anr_aec_nv.h"
#include "signal/signal_test_util.h"

namespace {
using AudioEngine::SpeechUtils::ReduceNoise;

constexpr int NV_REF_SELECT = 1;

std::vector<int16_t> Reduced(const std::vector<int16_t> &input)
{
    std::shared_ptr<short> pcm(new short[input.size()], std::default_delete<short[]>());
    std::copy(input.begin(), input.end(), pcm.get());
    ReduceNoise(pcm, static_cast<unsigned>(input.size()));
    return std::vector<int16_t>(pcm.get(), pcm.get() + input.size());
}

// With the echo canceller off the references are unused: summing them (selector 3) must not
// reach the microphone frame.
TEST(ReduceNoiseTest, ReferenceSelectorLeavesTheOutputAlone)
{
    // The table outlives this test, so the old value is put back before the checks.
    const int16_t saved = g_anrAecNv[NV_REF_SELECT];
    const std::vector<int16_t> input = WakeupTest::Noise(16000, 8000, 21);
    std::vector<std::vector<int16_t>> outputs;
    for (int16_t selector : {1, 2, 3}) {
        g_anrAecNv[NV_REF_SELECT] = selector;
        outputs.push_back(Reduced(input));
    }
    g_anrAecNv[NV_REF_SELECT] = saved;
    // Without this check, a reduction that changed nothing would pass the two comparisons below.
    EXPECT_NE(outputs[0], input);
    EXPECT_EQ(outputs[1], outputs[0]) << "selector 2";
    EXPECT_EQ(outputs[2], outputs[0]) << "selector 3";
}

}  // namespace
