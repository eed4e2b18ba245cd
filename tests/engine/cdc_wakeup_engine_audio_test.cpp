#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cdc_wakeup_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using WakeupTest::LogCapture;

constexpr int FRAME = 640;

class CdcAudioTest : public WakeupTest::CdcEngineFixture {
protected:
    void SetScene(int scene) { mEngine->SetParameter(R"({"WakeupScene": )" + std::to_string(scene) + "}"); }

    // Fills the ring with count distinct blocks of the ring's size; returns them in order.
    std::vector<std::vector<uint8_t>> FillRing(int count)
    {
        const size_t block = 2u * static_cast<size_t>(mParams.mChannels) * FRAME;
        std::vector<std::vector<uint8_t>> blocks;
        for (int i = 0; i < count; ++i) {
            blocks.push_back(Pattern(block, static_cast<uint8_t>(i + 1)));
            EXPECT_EQ(mEngine->WritePCM(blocks.back().data(), static_cast<uint32_t>(block)), 0);
        }
        return blocks;
    }

    // Silence then speech: recognition restarts and the ring is replayed behind the start.
    void SilenceThenSpeech()
    {
        mEngine->SetParameter("vad_silence");
        Flush();
        ASSERT_EQ(mEngine->CurrentState(), static_cast<uint32_t>(STATE_KWS2_DONE));
        mEngine->SetParameter("vad_speech");
        Flush();
    }
};

// Every channel count and scene against buffers around the frame and block sizes: the ring keeps
// blocks of two units in the ring scenes, spotting takes one unit (to one byte short of the next
// frame) outside scene 6 and everything in it.
TEST_F(CdcAudioTest, MultiChannelIntake)
{
    for (int channels : {1, 2, 4, 6}) {
        SCOPED_TRACE("channels " + std::to_string(channels));
        mParams.mChannels = channels;
        Renew();
        InitEngine();
        StartRecognition();
        const uint32_t unit = static_cast<uint32_t>(channels * FRAME);
        uint8_t seed = 1;
        for (int scene : {0, 4, 6, 7}) {
            SetScene(scene);
            const bool ringScene = scene != 0;
            for (uint32_t length : {unit - 1, unit, unit + FRAME - 1, unit + FRAME, 2 * unit}) {
                SCOPED_TRACE("scene " + std::to_string(scene) + ", length " + std::to_string(length));
                const bool pushed = ringScene && length == 2 * unit;
                const bool fed = scene == 6 || length / FRAME == static_cast<uint32_t>(channels);
                LogCapture logs;
                const size_t heldBefore = mEngine->RingBytes().size();
                const uint64_t fedBefore = FedBytes();
                std::vector<uint8_t> buffer = Pattern(length, seed++);
                EXPECT_EQ(mEngine->WritePCM(buffer.data(), length), 0);
                EXPECT_EQ(mEngine->RingBytes().size() - heldBefore, pushed ? 2 * unit : 0u);
                // Scene 0 feeds the word window of the spotter's head rules, in parts.
                if (scene != 0 || !fed) {
                    EXPECT_EQ(FedBytes() - fedBefore, fed ? length : 0u);
                }
                const std::string refused = "pad buf size(" + std::to_string(length) + ") is invalid";
                EXPECT_EQ(logs.Has(refused), !fed);
                EXPECT_EQ(logs.Has("WritePcmToSilBuffer failed, invalid state"), false);
            }
        }
    }
}

// Outside a recognition the ring still fills, and nothing is fed.
TEST_F(CdcAudioTest, RingFillsWhileNotRecognising)
{
    InitEngine({R"({"WakeupScene": 6})"});
    FillRing(3);
    EXPECT_EQ(mEngine->RingBytes().size(), 3u * 2 * 4 * FRAME);
    EXPECT_EQ(FedBytes(), 0u);
}

// After 28 blocks the speech replays exactly them, oldest first, behind the restart; after 27
// nothing is replayed and the size found is logged.
TEST_F(CdcAudioTest, ReplayAfterSilence)
{
    struct Case {
        int channels;
        int blocks;
        bool replayed;
        const char *error;
    };
    const std::vector<Case> cases = {
        {4, 30, true, nullptr},
        {4, 28, true, nullptr},
        {4, 27, false, "write sil failed, invalid size 138240"},
        {1, 28, true, nullptr},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(std::to_string(test.channels) + " channels, " + std::to_string(test.blocks) + " blocks");
        mParams.mChannels = test.channels;
        Renew();
        InitEngine({"vad_enable", R"({"WakeupScene": 4})"});
        StartRecognition();
        auto blocks = FillRing(test.blocks);
        LogCapture logs;
        const size_t callsBefore = KwsScript::Calls().size();
        SilenceThenSpeech();
        EXPECT_NE(mEngine->CurrentState() & STATE_RECOGNIZING, 0u);
        auto calls = KwsScript::Calls();
        std::vector<std::string> operations;
        std::vector<std::vector<uint8_t>> replayed;
        bool started = false;
        for (size_t i = callsBefore; i < calls.size(); ++i) {
            started = started || calls[i].operation == "StartRecognize";
            if (calls[i].operation == "WriteAudio" && calls[i].count > 0) {
                EXPECT_TRUE(started) << "fed before the restart";
                EXPECT_EQ(calls[i].offset, 0);
                EXPECT_EQ(calls[i].length, calls[i].count);
                replayed.push_back(calls[i].bytes);
            }
            operations.push_back(calls[i].operation);
        }
        ASSERT_FALSE(operations.empty());
        EXPECT_EQ(operations[0], "CancelRecognize");
        EXPECT_TRUE(started);
        if (test.replayed) {
            std::vector<std::vector<uint8_t>> newest(blocks.end() - 28, blocks.end());
            EXPECT_EQ(replayed, newest);
        } else {
            EXPECT_TRUE(replayed.empty());
            EXPECT_TRUE(logs.Has(test.error));
        }
    }
}

// Sizes past the limits leave the ring unmade or the replay skipped, without overflow.
TEST_F(CdcAudioTest, SizesPastTheLimits)
{
    struct Case {
        int channels;
        int frameBytes;
        bool ring;
        const char *replayError;
    };
    const std::vector<Case> cases = {
        // The block 2 x 6 x INT_MAX/4 overflows 32 bits: no ring at all.
        {6, INT_MAX / 4, false, "write sil failed, invalid states"},
        // The ring refuses 28 blocks of 20 MB; the replay of 560 MB is past the array cap.
        {1, 10000000, true, "write sil failed, no memory"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.frameBytes);
        mParams.mChannels = test.channels;
        mParams.mFrameBytes = test.frameBytes;
        Renew();
        InitEngine({"vad_enable", R"({"WakeupScene": 6})"});
        EXPECT_EQ(mEngine->HasRing(), test.ring);
        StartRecognition();
        LogCapture logs;
        uint8_t byte = 0;
        EXPECT_EQ(mEngine->WritePCM(&byte, 1), 0);
        EXPECT_EQ(logs.Has("WritePcmToSilBuffer failed, invalid state"), !test.ring);
        mEngine->SetParameter("vad_silence");
        mEngine->SetParameter("vad_speech");
        Flush();
        EXPECT_TRUE(logs.Has(test.replayError));
    }
}

// Scene 0 keeps no ring and replays nothing; the gating still restarts the spotter.
TEST_F(CdcAudioTest, NormalSceneHasNoReplay)
{
    InitEngine({"vad_enable"});
    StartRecognition();
    std::vector<uint8_t> block = Pattern(2 * 4 * FRAME, 3);
    EXPECT_EQ(mEngine->WritePCM(block.data(), static_cast<uint32_t>(block.size())), 0);
    EXPECT_TRUE(mEngine->RingBytes().empty());
    LogCapture logs;
    SilenceThenSpeech();
    EXPECT_EQ(FedBytes(), 0u);
    EXPECT_FALSE(logs.Has("write sil failed, invalid size 0"));
    EXPECT_NE(mEngine->CurrentState() & STATE_RECOGNIZING, 0u);
}

// The option words post only with the feature and the configuration on; speech wins over
// silence in one text; silence outside a recognition and speech outside its end only log.
TEST_F(CdcAudioTest, GatingNeedsFeatureAndConfiguration)
{
    struct Case {
        const char *name;
        bool feature;
        const char *config;
        bool gated;
    };
    const std::vector<Case> cases = {
        {"both on", true, R"({"VadConfig": [true]})", true},
        {"feature off", false, R"({"VadConfig": [true]})", false},
        {"configuration off", true, R"({"VadConfig": [false]})", false},
        {"configuration not a boolean", true, R"({"VadConfig": ["true"]})", false},
        {"configuration missing", true, R"({})", false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        mRes.Write("wakeup_config.json", test.config);
        Renew();
        InitEngine({test.feature ? "vad_enable" : "", R"({"WakeupScene": 6})"});
        StartRecognition();
        LogCapture logs;
        mEngine->SetParameter("vad_speech vad_silence");
        Flush();
        EXPECT_EQ(logs.Has("handle vad speech"), test.gated);
        EXPECT_FALSE(logs.Has("handle vad silence"));
        mEngine->SetParameter("vad_silence");
        Flush();
        EXPECT_EQ(logs.Has("handle vad silence"), test.gated);
        EXPECT_EQ(mEngine->CurrentState(), test.gated ? static_cast<uint32_t>(STATE_KWS2_DONE) :
                                                        static_cast<uint32_t>(STATE_RECOGNIZING));
    }
}

TEST_F(CdcAudioTest, GatingOutsideItsStatesOnlyLogs)
{
    InitEngine({"vad_enable", R"({"WakeupScene": 6})"});
    LogCapture logs;
    const size_t callsBefore = KwsScript::Calls().size();
    mEngine->SetParameter("vad_silence");
    mEngine->SetParameter("vad_speech");
    Flush();
    EXPECT_TRUE(logs.Has("handle vad silence"));
    EXPECT_TRUE(logs.Has("handle vad speech"));
    EXPECT_EQ(mEngine->CurrentState(), static_cast<uint32_t>(STATE_INITIALIZED));
    EXPECT_EQ(KwsScript::Calls().size(), callsBefore);
}

// A cancel leaves the count behind the start guard changed; the speech restart is not refused.
TEST_F(CdcAudioTest, SpeechRestartAfterCancelledStart)
{
    InitEngine({"vad_enable", R"({"WakeupScene": 6})"});
    StartRecognition();
    mEngine->SetParameter("vad_silence");
    Flush();
    mEngine->Cancel();
    ASSERT_EQ(mEngine->Start(), 0);
    WaitForState(STATE_RECOGNIZING);
    mEngine->SetParameter("vad_silence");
    mEngine->SetParameter("vad_speech");
    Flush();
    EXPECT_EQ(mEngine->CurrentState(), static_cast<uint32_t>(STATE_RECOGNIZING));
}

}  // namespace
