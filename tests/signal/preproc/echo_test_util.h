#ifndef WAKEUP_TEST_ECHO_TEST_UTIL_H
#define WAKEUP_TEST_ECHO_TEST_UTIL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "anr_aec_nv.h"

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

}  // namespace WakeupTest

#endif
