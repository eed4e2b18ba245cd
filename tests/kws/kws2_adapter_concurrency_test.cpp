// A lexicon build blocks its caller; a cancel from another thread ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "kws/kws2_adapter.h"
#include "kws/local_asr_engine_listener.h"
#include "kws_script.h"
#include "support/temp_dir.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace AudioEngine::Speech::Asr::Testing;

// The main thread plays the cancelling host, while the builder thread stays inside
// UpdateLexiconSync until the scripted engine lets it go.
TEST(Kws2AdapterConcurrencyTest, CancelUpdateLexiconFromAnotherThreadEndsTheBuild)
{
    ScopedKwsScript script;
    KwsScript::SetLexiconOutcome(LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    WakeupTest::TempDir dir;
    dir.Write("wakeup_config.json", "{}");
    auto params = std::make_shared<WakeupEngineParams>();
    params->mResPath = dir.Path();
    auto info = std::make_shared<Kws2Info>();
    auto queue = std::make_shared<AudioEngine::Speech::Utils::MessageQueue>(200);
    Kws2Adapter adapter;
    ASSERT_TRUE(adapter.InitParams(params, info));
    ASSERT_EQ(adapter.InitEngine("{}", std::make_shared<LocalAsrEngineListener>(queue, 3)), 0);

    // Starts as true, so the last check can pass only if UpdateLexiconSync itself returned false.
    std::atomic<bool> built{true};
    std::thread builder([&]() { built = adapter.UpdateLexiconSync(info); });
    // The cancel has to meet a build already in progress; one sent too early might end nothing and
    // leave the join waiting.
    ASSERT_TRUE(KwsScript::WaitForBlockedBuild());
    adapter.CancelUpdateLexicon();
    // Joining first makes the builder's result final before it is read.
    builder.join();
    EXPECT_FALSE(built);
}

}  // namespace
