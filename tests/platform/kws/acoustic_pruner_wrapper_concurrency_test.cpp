/*
 * Blocks a scripted prune on a second thread and checks that a cancel from the first thread ends
 * it with a false result.
 */
#include "acoustic_pruner_wrapper.h"

#include <gtest/gtest.h>

#include <thread>

#include "kws_script.h"

namespace {
using namespace AudioEngine::Asr;
using namespace AudioEngine::Speech::Asr::Testing;

TEST(AcousticPrunerWrapperConcurrencyTest, CancelEndsABlockedPrune)
{
    ScopedKwsScript script;
    KwsScript::SetPruneOutcome(LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    AcousticPrunerWrapper pruner;
    ASSERT_TRUE(pruner.Create(false, false));
    AcWrapperInfo info;
    bool result = true;
    std::thread prune([&]() { result = pruner.Prune(info); });
    // Without this wait the cancel could run before the prune has blocked.
    ASSERT_TRUE(KwsScript::WaitForBlockedBuild());
    pruner.Cancel();
    // The join also makes the plain bool readable here, since the writing thread has finished.
    prune.join();
    EXPECT_FALSE(result);
}

}  // namespace
