// The stand-in without a script: an energy detector that wakes on one speech-like burst.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kws/recording_listener.h"

namespace {
using AudioEngine::Speech::Asr::LexiconInfo;
using AudioEngine::Speech::Asr::LocalAsrEngine;
using WakeupTest::ParseResult;

constexpr int FINAL_RESULT = 9;
constexpr int GET_BORDER = 13;
// 10 ms at the 16000 samples per second used for the tone.
constexpr int SAMPLES_PER_FRAME = 160;

// Silence with a 440 Hz tone from frame begin to frame end (inclusive), interleaved channels.
std::vector<uint8_t> ToneBurst(int frames, int begin, int end, int channels)
{
    // Everything starts as zero, so whatever the loop does not touch is silence.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * SAMPLES_PER_FRAME * channels, 0);
    // The end frame is included: frames 50 to 129 cover samples 8000 to 20799, which is 0.8 s.
    // With begin 0 and end -1 the loop never runs and the whole buffer stays silent.
    for (int i = begin * SAMPLES_PER_FRAME; i < (end + 1) * SAMPLES_PER_FRAME; ++i) {
        // Only the first channel carries the tone; with two channels the other one stays at zero.
        samples[static_cast<size_t>(i) * channels] =
            static_cast<int16_t>(3000.0 * std::sin(2.0 * M_PI * 440.0 * i / 16000.0));
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(samples.data());
    return std::vector<uint8_t>(bytes, bytes + samples.size() * sizeof(int16_t));
}

// A wake-up result of the given kind, word and borders.
void ExpectWakeup(const AudioEngine::Speech::Asr::Testing::Notification &notification, int type,
    const std::string &word, int begin, int end)
{
    EXPECT_EQ(notification.type, type);
    Json::Value result = ParseResult(notification.text);
    EXPECT_EQ(result["result_type"].asString(), "wakeup");
    EXPECT_EQ(result["word"].asString(), word);
    EXPECT_EQ(result["word_extra_info"]["word_start_frame"].asInt(), begin);
    EXPECT_EQ(result["word_extra_info"]["word_end_frame"].asInt(), end);
    EXPECT_GT(result["score"].asFloat(), 0.5f);
    EXPECT_LE(result["score"].asFloat(), 1.0f);
}

// Sets up one two-channel engine whose init notification has already been received, so in each
// test the first answer to audio is at index 1 of the listener's list.
class LocalAsrEngineDefaultTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The listener has to be in place before Init, or the completion notification would have
        // nowhere to go.
        mEngine.SetListener(mListener);
        ASSERT_EQ(mEngine.Init(R"({"scenario_type": 401, "channel_cnt": 2})"), 0);
        auto initComplete = mListener->WaitFor(1);
        ASSERT_EQ(initComplete.size(), 1u);
        EXPECT_EQ(initComplete[0].type, 1);
        EXPECT_EQ(initComplete[0].second, 0);
    }

    // Feeds the audio in uneven pieces, as a host would, then marks the end.
    void Feed(const std::vector<uint8_t> &audio)
    {
        // Not a multiple of the 4 bytes that one two-channel sample pair takes, so writes end in
        // the middle of a pair and the engine must carry the rest over.
        constexpr int PIECE = 1234;
        for (size_t at = 0; at < audio.size(); at += PIECE) {
            // The last piece is shorter: 200 two-channel frames are 128000 bytes, which gives 103
            // full pieces and one of 898.
            int count = static_cast<int>(std::min<size_t>(PIECE, audio.size() - at));
            ASSERT_EQ(mEngine.WriteAudio(audio.data(), static_cast<int>(audio.size()), static_cast<int>(at), count), 0);
        }
        uint8_t endMark = 0;
        // A count of 0 is the end mark, and it is what makes the engine answer.
        mEngine.WriteAudio(&endMark, 1, 0, 0);
    }

    std::shared_ptr<WakeupTest::RecordingListener> mListener = std::make_shared<WakeupTest::RecordingListener>();
    LocalAsrEngine mEngine;
};

// The phrase given to CheckPhraseValid comes back as the word of the result; tests that skip that
// call get the default word instead.
TEST_F(LocalAsrEngineDefaultTest, ToneBurstInSilenceWakesWithItsBordersAndThePhrase)
{
    LexiconInfo phrase;
    phrase.mPhrase = "小蓝小蓝";
    ASSERT_EQ(mEngine.CheckPhraseValid(phrase), 0);
    mEngine.StartRecognize(R"({"scenario_type": 401})");
    Feed(ToneBurst(200, 50, 129, 2));

    auto received = mListener->WaitFor(2);
    ASSERT_EQ(received.size(), 2u);
    ExpectWakeup(received[1], FINAL_RESULT, "小蓝小蓝", 50, 129);
}

// Uses its own engine per phrase because the enrolment scenario is chosen at init, and the fixture
// has already initialised its engine with another one.
TEST(LocalAsrEngineDefaultEnrolment, ResultCarriesPinyinPhonesAndAScoreListPerPhone)
{
    const struct {
        const char *phrase;
        // Expected length of both the phone list and the score list, which run in parallel.
        size_t phones;
    } cases[] = {{"小蓝小蓝", 4}, {"a", 2}};
    for (const auto &c : cases) {
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        LocalAsrEngine engine;
        engine.SetListener(listener);
        ASSERT_EQ(engine.Init(R"({"scenario_type": 7})"), 0);
        LexiconInfo phrase;
        phrase.mPhrase = c.phrase;
        ASSERT_EQ(engine.CheckPhraseValid(phrase), 0);
        engine.StartRecognize(R"({"scenario_type": 7})");
        std::vector<uint8_t> audio = ToneBurst(200, 50, 129, 1);
        engine.WriteAudio(audio.data(), static_cast<int>(audio.size()), 0, static_cast<int>(audio.size()));
        // Only the count of 0 matters here; the pointer just has to be a valid one.
        engine.WriteAudio(audio.data(), 1, 0, 0);
        auto received = listener->WaitFor(2);
        ASSERT_EQ(received.size(), 2u) << c.phrase;
        Json::Value result = ParseResult(received[1].text);
        EXPECT_FALSE(result["pinyin"].asString().empty()) << c.phrase;
        const Json::Value &extra = result["word_extra_info"];
        ASSERT_EQ(extra["word_phone_list"].size(), c.phones) << c.phrase;
        ASSERT_EQ(extra["word_score_list"].size(), c.phones) << c.phrase;
        for (Json::ArrayIndex i = 0; i < c.phones; ++i) {
            int phone = extra["word_phone_list"][i].asInt();
            // Silence units (id 4) would make the enrolment's silence check fire.
            EXPECT_GT(phone, 4) << c.phrase;
            // Each score entry must begin with the phone of the same index and a comma. The comma
            // keeps phone 12 from matching an entry that starts with 123.
            EXPECT_EQ(extra["word_score_list"][i].asString().rfind(std::to_string(phone) + ",", 0), 0u);
        }
    }
}

// Every recognition gets a final answer even when nothing wakes. The bursts last 20 frames (0.2 s)
// and 300 frames (3 s), on either side of the 0.8 s burst that does wake.
TEST_F(LocalAsrEngineDefaultTest, SilenceTooShortOrTooLongSpeechGivesNoSpeech)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> audio;
    };
    const Case cases[] = {
        {"silence", ToneBurst(200, 0, -1, 2)},
        {"0.2 s burst", ToneBurst(200, 50, 69, 2)},
        {"3 s burst", ToneBurst(400, 50, 349, 2)},
    };
    // Counts the init notification. All cases share one listener, so the total to wait for grows
    // to 2, 3 and 4.
    size_t expected = 1;
    for (const auto &c : cases) {
        mEngine.StartRecognize("{}");
        Feed(c.audio);
        auto received = mListener->WaitFor(++expected);
        ASSERT_EQ(received.size(), expected) << c.name;
        EXPECT_EQ(received.back().type, FINAL_RESULT) << c.name;
        EXPECT_EQ(ParseResult(received.back().text)["result_type"].asString(), "no_speech") << c.name;
    }
}

// In this decoder mode one recognition takes two end marks: the first is answered with the border
// type, the second with the final result.
TEST_F(LocalAsrEngineDefaultTest, EndToEndRoadAnswersTheBorderFirstThenTheResultWithTheDefaultWord)
{
    mEngine.StartRecognize("{}");
    mEngine.SetParameter(R"({"decoder_mode": 2})");
    Feed(ToneBurst(150, 40, 99, 2));
    auto border = mListener->WaitFor(2);
    ASSERT_EQ(border.size(), 2u);
    ExpectWakeup(border[1], GET_BORDER, "青穗青穗", 40, 99);

    Feed(ToneBurst(10, 0, -1, 2));  // the border window again, here only silence
    auto final = mListener->WaitFor(3);
    ASSERT_EQ(final.size(), 3u);
    // The second feed was ten silent frames, so borders 40 and 99 can only have been kept from the
    // first one.
    ExpectWakeup(final[2], FINAL_RESULT, "青穗青穗", 40, 99);
}

// A composite decoder also gets a copy for its end-to-end side, bracketed by "enable_write_e2e";
// neither that audio nor its end mark may disturb the keyword decode.
TEST_F(LocalAsrEngineDefaultTest, EndToEndCopyNeitherFeedsNorEndsTheKeywordDecode)
{
    mEngine.StartRecognize("{}");
    mEngine.SetParameter(R"({"decoder_mode": 1})");
    Feed(ToneBurst(150, 40, 99, 2));  // composite alone answers the first end mark
    auto beforeCopy = mListener->WaitFor(2);
    ASSERT_EQ(beforeCopy.size(), 2u);
    ExpectWakeup(beforeCopy[1], FINAL_RESULT, "青穗青穗", 40, 99);

    mEngine.StartRecognize("{}");
    mEngine.SetParameter(R"({"decoder_mode": 1})");
    std::vector<uint8_t> window = ToneBurst(150, 40, 99, 2);
    // Written without an end mark, so the keyword decode is still open when the copy starts.
    mEngine.WriteAudio(window.data(), static_cast<int>(window.size()), 0, static_cast<int>(window.size()));
    mEngine.SetParameter(R"({"enable_write_e2e": true})");
    // The copy has its tone at frames 200 to 259 and its own end mark. Had it reached the keyword
    // decode, the borders would differ or an answer would come too early.
    Feed(ToneBurst(300, 200, 259, 2));
    mEngine.SetParameter(R"({"enable_write_e2e": false})");
    uint8_t endMark = 0;
    mEngine.WriteAudio(&endMark, 1, 0, 0);
    // Waits for all callbacks rather than for a third one, so that a surplus answer would show up
    // in the count.
    ASSERT_TRUE(AudioEngine::Speech::Asr::Testing::KwsScript::WaitForCallbacks());
    auto received = mListener->Received();
    // The init notification and one answer from each of the two recognitions.
    ASSERT_EQ(received.size(), 3u);
    ExpectWakeup(received[2], FINAL_RESULT, "青穗青穗", 40, 99);
}

// The refused writes are a null buffer, a range that ends past the buffer (offset 1 plus count 1
// in a length of 1) and a negative offset.
TEST_F(LocalAsrEngineDefaultTest, AudioOutsideARecognitionAndBadWritesAreIgnored)
{
    uint8_t byte = 0;
    EXPECT_EQ(mEngine.WriteAudio(nullptr, 1, 0, 1), -1);
    EXPECT_EQ(mEngine.WriteAudio(&byte, 1, 1, 1), -1);
    EXPECT_EQ(mEngine.WriteAudio(&byte, 1, -1, 1), -1);
    EXPECT_EQ(mEngine.WriteAudio(&byte, 1, 0, 0), 0);  // end mark without a recognition
    mEngine.StartRecognize("{}");
    // After the stop, the burst that would otherwise wake and its end mark must both go
    // unanswered, leaving only the init notification.
    mEngine.StopRecognize();
    Feed(ToneBurst(200, 50, 129, 2));
    ASSERT_TRUE(AudioEngine::Speech::Asr::Testing::KwsScript::WaitForCallbacks());
    EXPECT_EQ(mListener->Received().size(), 1u);
}

TEST(LocalAsrEngineDefaultInit, RefusesATextThatIsNotJson)
{
    LocalAsrEngine engine;
    EXPECT_NE(engine.Init("not json"), 0);
}

}  // namespace
