// The configuration readers with each of their allocations failing in turn: no exception
// leaves them, and a run that reached no failure reads everything.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/wakeup_utils.h"
#include "kws/kws2_adapter.h"
#include "kws/kws_test_paths.h"
#include "support/alloc_failure/alloc_failure.h"
#include "support/temp_dir.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::AllocFailureRow;
using WakeupTest::AllocSafeLog;
using WakeupTest::RunArmed;

const std::string DEFAULT_WORD = "青穗青穗";

// The fixture is located from the path the compiler recorded for this source file: the file name
// is cut off at the last slash and the relative part appended.
std::string EngineSettingsFixture()
{
    std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/../fixtures/config/wakeup_config.json";
}

// Returns whether the failure at failAt was reached. The objects and both path strings are built
// before RunArmed, so their own allocations happen outside the armed call.
bool EngineSettings(uint64_t failAt, const AllocSafeLog &)
{
    FeaturesController features;
    EngineConfInfo info;
    std::string capability;
    const std::string path = EngineSettingsFixture();
    const std::string country = "NL";
    const bool fired = RunArmed(failAt, [&] {
        WakeupUtils::UpdateFeatures(path, features);
        WakeupUtils::GetEngineConfInfo(path, DEFAULT_WORD, info);
        capability = WakeupUtils::GetEngCapability(path, country);
    });
    // A run cut short by a failed allocation may leave partial results, so values are checked only
    // when nothing fired.
    if (!fired) {
        EXPECT_TRUE(features.GetFeature(FEATURE_MULTI_CMDS));
        EXPECT_EQ(info.mWakeupSpes, "k1v2_k2v5_v3");
        EXPECT_EQ(capability, "true");
    }
    return fired;
}

bool KeywordSettings(uint64_t failAt, const AllocSafeLog &)
{
    Kws2Adapter adapter;
    auto params = std::make_shared<WakeupEngineParams>();
    auto info = std::make_shared<Kws2Info>();
    const std::string fixture = WakeupTest::WakeupConfigFixture();
    // The adapter is given the directory that holds the fixture, not the file itself.
    params->mResPath = fixture.substr(0, fixture.rfind('/'));
    bool read = false;
    const bool fired = RunArmed(failAt, [&] { read = adapter.InitParams(params, info); });
    // InitParams may report failure only when an allocation was made to fail; a success despite a
    // fired failure is accepted too.
    EXPECT_TRUE(read || fired);
    if (!fired) {
        EXPECT_EQ(info->mE2ERecognition, (std::vector<float>{0.5F, 0.6F, 0.75F}));
    }
    return fired;
}

// The phrase file is written before arming, so creating it is not part of the run under test.
bool PhraseFile(uint64_t failAt, const AllocSafeLog &)
{
    WakeupTest::TempDir dir;
    const std::string path = dir.Write("enroll_phrase.txt",
        "小青小青\nbeginFrameNo: 12\tendFrameNo: 80\nencrypted_vlks\nphones:173,35,295\n"
        "pinyin:(xiao3)^(qing1)\nclone:1\nsource_device=phoneA\nfilter_cutoff_freq:3.5\n");
    EnrollInfo info;
    // Starts at a value other than the expected 0, so a call that never completed cannot pass for
    // a success.
    int32_t result = -1;
    const bool fired = RunArmed(failAt, [&] { result = WakeupUtils::GetEnrollInfo(path, info); });
    if (!fired) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(info.mPinyin, "(xiao3)^(qing1)");
        EXPECT_EQ(info.mSourceDevice, "phoneA");
    }
    return fired;
}

class ConfigAllocFailureTest : public ::testing::TestWithParam<AllocFailureRow> {};

TEST_P(ConfigAllocFailureTest, EveryAllocationFailingInTurnIsHandled)
{
    WakeupTest::RunAllocFailureRow(GetParam());
}

// Each row pairs a name with a function that takes the failing position and reports whether it was
// reached; a new reader needs a function of that shape and a row here.
INSTANTIATE_TEST_SUITE_P(Readers, ConfigAllocFailureTest,
    ::testing::Values(AllocFailureRow{"EngineSettings", EngineSettings},
        AllocFailureRow{"KeywordSettings", KeywordSettings}, AllocFailureRow{"PhraseFile", PhraseFile}),
    WakeupTest::AllocFailureRowName);

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
