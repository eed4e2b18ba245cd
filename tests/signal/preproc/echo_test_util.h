#ifndef WAKEUP_TEST_ECHO_TEST_UTIL_H
#define WAKEUP_TEST_ECHO_TEST_UTIL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "anr_aec_nv.h"
#include "signal/fixed/med_fft.h"
#include "signal/preproc/med_aec_main.h"

namespace WakeupTest {

constexpr int NV_AEC = 2;        // table index of the first echo-canceller parameter
constexpr int NV_ANR_ENABLE = 43;

using NvTable = std::array<int16_t, ANR_AEC_NV_LEN>;

inline NvTable DefaultNvTable()
{
    NvTable table{};
    std::copy(g_anrAecNv, g_anrAecNv + ANR_AEC_NV_LEN, table.begin());
    return table;
}

struct Tap {
    size_t delay;
    double gain;
};

// The reference through a short echo path.
inline std::vector<int16_t> Echo(const std::vector<int16_t> &reference, const std::vector<Tap> &taps)
{
    std::vector<int16_t> echo(reference.size(), 0);
    for (size_t t = 0; t < reference.size(); ++t) {
        double value = 0.0;
        for (const Tap &tap : taps) {
            value += t >= tap.delay ? tap.gain * reference[t - tap.delay] : 0.0;
        }
        echo[t] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, value)));
    }
    return echo;
}

// Claims the echo-canceller object for one test; SetUpWith sets it up from the default table
// with some echo-canceller parameters (index p) changed.
class EchoCancellerTest : public testing::Test {
protected:
    void SetUp() override
    {
        MedFftInitAllObjs();
        mState = MedAecCreate();
        ASSERT_NE(mState, nullptr);
    }
    void TearDown() override
    {
        (void)MedAecDestroy(&mState);
    }
    void SetUpWith(const std::vector<std::pair<int, int16_t>> &changes)
    {
        NvTable table = DefaultNvTable();
        for (const auto &change : changes) {
            table[NV_AEC + change.first] = change.second;
        }
        ASSERT_EQ(MedAecSetPara(mState, table.data() + NV_AEC, MED_AEC_NV_LEN, MED_AEC_SAMPLE_RATE), 0);
    }

    MedAecState *mState = nullptr;
};

}  // namespace WakeupTest

#endif
