/*
 * Runs the pruner wrapper against a temporary work directory and checks its return values, the
 * calls the script recorded and the bytes left in wakeup_dsp_config. Successful passes append to
 * that one file, so the tests walk it section by section using the sizes stored at the start of
 * each section. Create has to succeed before Prune can.
 */
#include "acoustic_pruner_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "kws_script.h"
#include "support/temp_dir.h"

namespace {
using namespace AudioEngine::Asr;
using namespace AudioEngine::Speech::Asr::Testing;

std::vector<uint8_t> ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies through memcpy because the offset need not be aligned for an int32_t. The caller checks
// that four bytes remain at the offset.
int32_t Int32At(const std::vector<uint8_t> &bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

TEST(AcousticPrunerWrapperTest, EachPassAppendsOneSectionAndTheDtwPassReservesItsSlot)
{
    WakeupTest::TempDir dir;
    AcousticPrunerWrapper pruner;
    ASSERT_TRUE(pruner.Create(false, false));
    AcWrapperInfo info;
    info.mWorkPath = dir.Path();
    info.mIndex = 0;
    ASSERT_TRUE(pruner.Prune(info));
    info.mIndex = 3;
    info.mDtwEnable = true;
    ASSERT_TRUE(pruner.Prune(info));

    std::vector<uint8_t> file = ReadAll(dir.File("wakeup_dsp_config"));
    ASSERT_GE(file.size(), 8u);
    // A section is its two leading sizes added together plus 12 more bytes, so this sum is where
    // the second section starts.
    size_t first = static_cast<size_t>(Int32At(file, 0) + Int32At(file, 4) + 12);
    ASSERT_GE(file.size(), first + 8);
    int32_t a = Int32At(file, first);
    int32_t b = Int32At(file, first + 4);
    EXPECT_EQ(Int32At(file, 4), 0);
    // The second pass ran with mDtwEnable set, and its section must be at least this large even
    // though the first pass stored 0 as its second size.
    EXPECT_GE(a + b, 3852);
    EXPECT_EQ(file.size(), first + static_cast<size_t>(a + b + 12));
}

TEST(AcousticPrunerWrapperTest, FailsWhenNotCreatedOrScriptedToFail)
{
    ScopedKwsScript script;
    WakeupTest::TempDir dir;
    AcWrapperInfo info;
    info.mWorkPath = dir.Path();
    AcousticPrunerWrapper pruner;
    EXPECT_FALSE(pruner.Prune(info));
    KwsScript::SetPrunerCreateResult(false);
    EXPECT_FALSE(pruner.Create(true, false));
    EXPECT_FALSE(pruner.Prune(info));
    KwsScript::SetPrunerCreateResult(true);
    ASSERT_TRUE(pruner.Create(true, false));
    KwsScript::SetPruneOutcome(LexiconOutcome::FAIL);
    EXPECT_FALSE(pruner.Prune(info));
    pruner.Release();
    auto calls = KwsScript::Calls();
    // The six are Prune, Create, Prune, Create, Prune, Release. Refused calls are recorded too, so
    // index 1 is the Create that failed.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].operation, "Create");
    EXPECT_TRUE(calls[1].flag);
    EXPECT_EQ(calls[5].operation, "Release");
}

TEST(AcousticPrunerWrapperTest, OnlyTheChosenPassFails)
{
    ScopedKwsScript script;
    WakeupTest::TempDir dir;
    // The number counts passes from 1, so the pass with mIndex 1 fails.
    KwsScript::FailPrunePass(2);
    AcousticPrunerWrapper pruner;
    ASSERT_TRUE(pruner.Create(false, false));
    AcWrapperInfo info;
    info.mWorkPath = dir.Path();
    std::vector<bool> results;
    for (int pass = 0; pass < 4; ++pass) {
        info.mIndex = pass;
        results.push_back(pruner.Prune(info));
    }
    EXPECT_EQ(results, (std::vector<bool>{true, false, true, true}));
    std::vector<uint8_t> file = ReadAll(dir.File("wakeup_dsp_config"));
    // The failed pass adds nothing to the file: three sections of 64 + 12 bytes make 228.
    EXPECT_EQ(file.size(), 3u * (64 + 12));
}

}  // namespace
