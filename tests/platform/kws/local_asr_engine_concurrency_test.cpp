// Overlaps the stand-in must take: cancels from another thread while audio or a lexicon build
// runs, and an engine dropped while its callbacks are still being delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/kws/recording_listener.h"

namespace {
using namespace AudioEngine::Speech::Asr;
using namespace AudioEngine::Speech::Asr::Testing;

// The build runs on its own thread because UpdateLexiconSync does not return until the cancel
// reaches it.
TEST(LocalAsrEngineConcurrencyTest, CancelUpdateLexiconEndsABlockedBuild)
{
    ScopedKwsScript script;
    KwsScript::SetLexiconOutcome(LexiconOutcome::BLOCK_UNTIL_CANCELLED);
    LocalAsrEngine engine;
    LexiconInfo info;
    // Starts as true so that the final check can only pass if the build really returned false.
    std::atomic<bool> built{true};
    std::thread build([&]() { built = engine.UpdateLexiconSync(info); });
    ASSERT_TRUE(KwsScript::WaitForBlockedBuild());
    engine.CancelUpdateLexicon();
    build.join();
    EXPECT_FALSE(built);
}

// Checks no particular result, since the interleaving differs from run to run. It passes when both
// loops finish and the callbacks drain.
TEST(LocalAsrEngineConcurrencyTest, CancelRecognizeWhileAudioIsWritten)
{
    LocalAsrEngine engine;
    auto listener = std::make_shared<WakeupTest::RecordingListener>();
    engine.SetListener(listener);
    ASSERT_EQ(engine.Init("{}"), 0);
    engine.StartRecognize("{}");
    std::vector<uint8_t> audio(3200, 0x10);
    std::thread writer([&]() {
        for (int i = 0; i < 200; ++i) {
            engine.WriteAudio(audio.data(), static_cast<int>(audio.size()), 0, static_cast<int>(audio.size()));
            // A count of 0 marks the end of the audio, so each round can also complete a
            // recognition while the other thread cancels it.
            uint8_t endMark = 0;
            engine.WriteAudio(&endMark, 1, 0, 0);
        }
    });
    for (int i = 0; i < 200; ++i) {
        engine.CancelRecognize();
        engine.StartRecognize("{}");
    }
    writer.join();
    EXPECT_TRUE(KwsScript::WaitForCallbacks());
}

TEST(LocalAsrEngineConcurrencyTest, DroppingEnginesWhileCallbacksRunStopsThem)
{
    ScopedKwsScript script;
    KwsScript::QueueEndMarkAnswer(std::vector<Notification>(100, {3, 0, 0, ""}));
    for (int round = 0; round < 20; ++round) {
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        {
            // The inner scope destroys the engine while some of the 20 emitted notifications may
            // still be waiting. The listener is declared outside it so that it can be read
            // afterwards.
            LocalAsrEngine engine;
            engine.SetListener(listener);
            engine.Init("{}");
            for (int i = 0; i < 20; ++i) {
                KwsScript::Emit({6, i, 0, ""});
            }
        }
        // Taken after the destructor has returned. How many arrived by then is left open, but the
        // number must not grow later.
        size_t delivered = listener->Received().size();
        EXPECT_TRUE(KwsScript::WaitForCallbacks());
        EXPECT_EQ(listener->Received().size(), delivered);
    }
}

}  // namespace
