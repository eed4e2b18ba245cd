#include "signal/preproc/med_aec_dtd.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/preproc/med_aec_af.h"

namespace {
// 'A' an active far-end frame (mean magnitude 60: smoothed energy settles at 3600, above the
// default threshold 2000), 'Q' a silent one; the flags expected after each frame.
TEST(MedAecDtdTest, FlagFollowsTheActivityCounter)
{
    struct Case {
        std::string frames;
        std::string flags;
    };
    const Case cases[] = {
        {"Q", "2"},
        {"AQ", "02"},
        {"AAAQQQ", "000002"},
        {"AAAAAQQQQQ", "0000000002"},
        {"AAAAAAAAQQQQQQ", "00000000000022"},
        {"AAQAQQ", "000002"},
    };
    const std::vector<int16_t> active(MED_AEC_L, 60);
    const std::vector<int16_t> silent(MED_AEC_L, 0);
    const int16_t para[] = {0, 32, 60, 2000};
    for (const Case &c : cases) {
        MedAecDtdState dtd{};
        MedAecDtdInit(para, 16000, &dtd);
        std::string flags;
        for (char frame : c.frames) {
            flags += std::to_string(MedAecDtdMuteDetect(&dtd, frame == 'A' ? active.data() : silent.data()));
        }
        EXPECT_EQ(flags, c.flags) << c.frames;
    }
}
}  // namespace
