/*
 * Checks that a purge makes one call with the expected option and value, and that a nonzero result
 * from it turns into a warning.
 */
#include "memory_optimizer.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "vex_memory_control.h"

using AudioEngine::Speech::Utils::MemoryOptimizer;

namespace {
class MemoryOptimizerTest : public testing::Test {
protected:
    // The forced result outlives the fixture, so it is set back to success for later tests.
    void TearDown() override { VexMemoryForceResult(0); }
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(MemoryOptimizerTest, PurgesTheThreadCacheQuietly)
{
    // The call counter is not reset between tests, so only its increase is compared.
    const int calls = VexMemoryCallCount();
    MemoryOptimizer::ForcePurgeThreadCache();
    EXPECT_EQ(VexMemoryCallCount(), calls + 1);
    EXPECT_EQ(VexMemoryLastOption(), -1002);
    EXPECT_EQ(VexMemoryLastValue(), 0);
    EXPECT_TRUE(mLog.Has(4, "MemoryOpt", "force to purge dirty memory"));
    EXPECT_FALSE(mLog.Has("purge failed"));
}

TEST_F(MemoryOptimizerTest, RefusedPurgeIsAWarning)
{
    VexMemoryForceResult(1);
    MemoryOptimizer::ForcePurgeThreadCache();
    EXPECT_TRUE(mLog.Has(5, "MemoryOpt", "purge failed"));
}
