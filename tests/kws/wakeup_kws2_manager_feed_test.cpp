/*
 * Checks which bytes of the host's audio reach the spotting library, and which JSON settings go
 * out around them. A frame is 320 bytes here, and a write is recorded as offset+count within the
 * buffer handed over. A typical case starts a recognition, reads a head that fixes the window,
 * feeds audio or calls the border or end-of-audio handler, and compares what the scripted library
 * recorded since the last Mark. The manager, features and script record are shared, so cases of a
 * table reset what the previous one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kws/wakeup_kws2_manager.h"
#include "kws2_manager_fixture.h"
#include "support/log_capture.h"
#include "vex_log.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::HeadFields;
using WakeupTest::KwsScript;
using Texts = std::vector<std::string>;

// Judges the SNR before spotting: below 10.0 is noisy, or below 6.5 when the head's source is 1.
// Both switches are the string "true", not a JSON boolean. Sensibility levels 1 to 3 pick 5, 6 or
// 7 phones.
const std::string SNR_BEFORE_CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [5, 6, 7]},
    "GetSnrBeforeAsr": "true", "SnrThrdForAsr": 10.0,
    "AecGetSnrBeforeAsr": "true", "AecSnrThrdForAsr": 6.5,
    "AsrWhiteList": [[12, 34, 56], [7, 8]]
})";
const std::string E2E_ON = R"({"enable_write_e2e":true})";
const std::string E2E_OFF = R"({"enable_write_e2e":false})";
const std::string RELOAD = R"({"reload_lexicon":true})";
const std::string SKIP_OFF = R"({"skip_frame":false})";
const std::string UNCONF_LEVEL_2 = R"({"unconf_phone_num":6})";

std::string RunParams(int index)
{
    return R"({"update_run_params":{"set_params_index":)" + std::to_string(index) + "}}";
}

// The manager widens these frames by 5 at the start and 20 at the end, so 30..150 becomes the
// window 25..170. The E2E cases pass 0..0 and get 4..199.
HeadFields Head(int16_t start, int16_t end, uint16_t source = 0)
{
    HeadFields head;
    head.start = start;
    head.end = end;
    head.source = source;
    return head;
}

// Audio whose every byte tells its position, so the bytes that reach the library can be checked.
std::vector<uint8_t> Audio(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The cast wraps at 256, so the pattern repeats after 256 bytes. A slip of one 320-byte
        // frame still shows, because it moves the pattern by 64.
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// Sent() lists what reached the library since the last Mark(), so the helpers mark after their
// set-up and the expectations hold only the calls under test.
class Kws2FeedTest : public WakeupTest::Kws2ManagerFixture {
protected:
    // Starts a recognition in the scene and reads the head.
    void Begin(int scene, const HeadFields &head, bool snrBefore = false)
    {
        const std::string &config = snrBefore ? SNR_BEFORE_CONFIG : WakeupTest::MANAGER_CONFIG;
        mRes.Write("wakeup_config.json", config);
        mRes.Write("DEFAULT/wakeup_config.json", config);  // read for another language
        StartRecognition(scene);
        ReadHead(head);
        Mark();
    }

    // Begin with a fresh script and only the given switches and language.
    void BeginAfresh(int scene, const std::vector<WakeupFeatures> &features, int language, const HeadFields &head,
        bool snrBefore = false)
    {
        KwsScript::Begin();
        // Starts from a new controller, because a switch left on by an earlier case, such as the
        // conformer one, would change which bytes are written.
        mFeatures = FeaturesController();
        for (auto id : features) {
            mFeatures.SetFeature(id, true);
        }
        mFeatures.mLanguage = language;
        Begin(scene, head, snrBefore);
    }

    // Feeds one buffer per size; the writes each one caused ("" for none).
    Texts Feed(const std::vector<unsigned int> &sizes)
    {
        Texts perBuffer;
        for (unsigned int size : sizes) {
            // Marking per buffer ties each write to the buffer that caused it; afterwards Sent()
            // covers only the last buffer.
            Mark();
            std::vector<uint8_t> bytes = Audio(size);
            mManager.WriteKws2Pcm(bytes.data(), size);
            Texts sent = Sent();
            std::string joined;
            for (const auto &text : sent) {
                joined += (joined.empty() ? "" : ", ") + text;
            }
            perBuffer.push_back(joined);
        }
        return perBuffer;
    }
};

Texts Repeat(const std::string &text, size_t times)
{
    return Texts(times, text);
}

Texts Concat(std::initializer_list<Texts> parts)
{
    Texts all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The byte position runs on between buffers. With window 25..170 and 3200-byte buffers, buffers 0
// and 1 end at frame 19 and send nothing. Buffer 2 holds frames 20..29 and is cut at offset 1600,
// the next 14 go whole up to frame 169, buffer 17 gives only frame 170, and buffer 18 lies past
// the end.
TEST_F(Kws2FeedTest, WindowIsStreamedAcrossHostBuffers)
{
    struct Case {
        const char *name;
        int scene;
        std::vector<WakeupFeatures> features;
        HeadFields head;
        std::vector<unsigned int> sizes;
        Texts writes;
    };
    // Parentheses in vector(19, 3200) make nineteen buffers; braces would make two, of 19 and 3200
    // bytes. Eight buffers of 1000 bytes end exactly at byte 8000, the window's start, so the
    // ninth goes whole. Counting three full frames per buffer would reach only frame 24 and cut it
    // wrongly.
    const Case cases[] = {
        {"window 25..170, buffers of 10 frames", 0, {}, Head(30, 150), std::vector<unsigned int>(19, 3200),
            Concat({{"", "", "write 1600+1600"}, Repeat("write 0+3200", 14), {"write 0+320", ""}})},
        {"window inside one buffer", 0, {}, Head(30, 150), {64000}, {"write 8000+46720"}},
        {"part-frame buffer inside the window", 0, {}, Head(30, 150), {3200, 3200, 3200, 100, 3200},
            {"", "", "write 1600+1600", "write 0+100", "write 0+3200"}},
        {"the position counts bytes, not whole frames", 0, {}, Head(30, 150), std::vector<unsigned int>(9, 1000),
            Concat({Repeat("", 8), {"write 0+1000"}})},
        {"scene 6 writes every buffer whole", 6, {}, Head(30, 150), {3200, 3200, 3200, 100},
            {"write 0+3200", "write 0+3200", "write 0+3200", "write 0+100"}},
        {"scene 4 writes every buffer whole", 4, {}, Head(30, 150), {3200, 100}, {"write 0+3200", "write 0+100"}},
        {"scene 7 writes every buffer whole", 7, {}, Head(30, 150), {3200, 100}, {"write 0+3200", "write 0+100"}},
        {"conformer outside mode 3 writes whole", 0, {FEATURE_CONFORMER_ENABLE}, Head(30, 150), {3200, 3200, 3200},
            {"write 0+3200", "write 0+3200", "write 0+3200"}},
        {"conformer in mode 3 streams", 0, {FEATURE_CONFORMER_ENABLE, FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE},
            Head(0, 0), std::vector<unsigned int>(21, 3200),
            Concat({{"write 1280+1920"}, Repeat("write 0+3200", 19), {""}})},
    };
    for (const auto &c : cases) {
        BeginAfresh(c.scene, c.features, 0, c.head);
        EXPECT_EQ(Feed(c.sizes), c.writes) << c.name;
    }
}

TEST_F(Kws2FeedTest, WrittenBytesAreTheWindowOfTheBuffer)
{
    Begin(0, Head(30, 150));
    std::vector<uint8_t> bytes = Audio(9600);
    mManager.WriteKws2Pcm(bytes.data(), 9600);
    auto writes = KwsScript::Calls("WriteAudio");
    ASSERT_EQ(writes.size(), 1u);
    // The recorded length is the whole buffer as handed over, while bytes holds just the selected
    // part, 9600 - 8000 = 1600 bytes.
    EXPECT_EQ(writes[0].length, 9600);
    EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>(bytes.begin() + 8000, bytes.end()));
}

// Whatever the host's buffer size, the bytes the library receives are exactly the window
// [25 * 320, 171 * 320) of the whole stream.
TEST_F(Kws2FeedTest, StreamedWindowIsByteExactForAnyBufferSize)
{
    constexpr size_t STREAM_BYTES = 64000;
    const std::vector<uint8_t> stream = Audio(STREAM_BYTES);
    const std::vector<uint8_t> window(stream.begin() + 25 * 320, stream.begin() + 171 * 320);
    // These sizes put the window's edges at different places inside a buffer. With 333, byte 8000
    // falls in buffer 24 at offset 8, and the last buffer has only 64 bytes.
    for (size_t size : {160, 320, 480, 640, 1000, 333}) {
        SCOPED_TRACE(size);
        BeginAfresh(0, {}, 0, Head(30, 150));
        for (size_t at = 0; at < STREAM_BYTES; at += size) {
            size_t length = std::min(size, STREAM_BYTES - at);
            std::vector<uint8_t> buffer(stream.begin() + static_cast<std::ptrdiff_t>(at),
                stream.begin() + static_cast<std::ptrdiff_t>(at + length));
            mManager.WriteKws2Pcm(buffer.data(), static_cast<unsigned int>(length));
        }
        std::vector<uint8_t> received;
        for (const auto &call : KwsScript::Calls("WriteAudio")) {
            // A zero-length write would leave the joined bytes unchanged, so only this check
            // catches it.
            EXPECT_GT(call.count, 0);
            received.insert(received.end(), call.bytes.begin(), call.bytes.end());
        }
        EXPECT_EQ(received.size(), window.size());
        EXPECT_TRUE(received == window);
    }
}

// With the SNR judged first, each buffer is cut as a complete recording that begins at frame 0.
// 20000 bytes leave 20000 - 8000 = 12000, and 5000 bytes end before the window, so nothing is
// sent.
TEST_F(Kws2FeedTest, SnrBeforeSpottingWritesTheWindowAtOnceWithinTheBuffer)
{
    Begin(0, Head(30, 150), true);
    ASSERT_TRUE(mManager.GetKws2Info(KWS2_INFO_SNR_BEFORE_ASR));
    // Whole window, window cut at the buffer's end, window starting past the end; no frame counting.
    EXPECT_EQ(Feed({64000, 20000, 5000, 64000}), (Texts {"write 8000+46720", "write 8000+12000", "",
        "write 8000+46720"}));
}

TEST_F(Kws2FeedTest, InvalidBuffersAreRefused)
{
    WakeupTest::LogCapture logs;
    std::vector<uint8_t> bytes = Audio(320);
    mManager.WriteKws2Pcm(bytes.data(), 320);  // before Init
    Begin(0, Head(30, 150));
    mManager.WriteKws2Pcm(nullptr, 320);
    mManager.WriteKws2Pcm(bytes.data(), 0);
    EXPECT_EQ(logs.Count("Invalid buffer"), 3u);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "Invalid buffer"));
    EXPECT_TRUE(Sent().empty());
}

// The handler takes the whole buffered audio, sends the settings first, then the window and an
// end. The run parameter index tells the road: 2 for source 1, 6 for noisy, 9 for a parsed noisy
// result in another language, otherwise 8. The composite road then repeats the full audio between
// the on and off switches; the conformer road ignores the window.
TEST_F(Kws2FeedTest, BorderPassOnEachRoad)
{
    struct Case {
        const char *name;
        std::vector<WakeupFeatures> features;
        int language;
        bool snrBefore;
        HeadFields head;
        bool resultParsed;
        float snr;
        Texts sent;
    };
    const std::string window = "write 8000+46720";
    const std::string e2eWindow = "write 1280+62720";
    // The value -100.0 lies below the limit too, but those cases run without the SNR rule and so
    // count as quiet. The decoder_mode text is expected only for a parsed, quiet result in another
    // language.
    const Case cases[] = {
        {"normal", {}, 0, false, Head(30, 150), false, -100.0F,
            {SKIP_OFF, RunParams(8), RELOAD, UNCONF_LEVEL_2, window, "end"}},
        {"noisy before spotting", {}, 0, true, Head(30, 150), false, 5.0F,
            {SKIP_OFF, RunParams(6), RELOAD, UNCONF_LEVEL_2, window, "end"}},
        {"AEC source", {}, 0, false, Head(30, 150, 1), false, -100.0F, {SKIP_OFF, RunParams(2), RELOAD, window, "end"}},
        {"E2E", {FEATURE_LP_DNN_E2E}, 0, false, Head(0, 0), false, -100.0F,
            {SKIP_OFF, RunParams(8), RELOAD, UNCONF_LEVEL_2, e2eWindow, "end"}},
        {"composite E2E", {FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE}, 0, false, Head(0, 0), false, -100.0F,
            {SKIP_OFF, RunParams(8), RELOAD, UNCONF_LEVEL_2, e2eWindow, "end", E2E_ON, "write 0+64000", "end",
                E2E_OFF}},
        {"conformer", {FEATURE_CONFORMER_ENABLE}, 0, false, Head(30, 150), false, -100.0F,
            {SKIP_OFF, RunParams(8), RELOAD, UNCONF_LEVEL_2, "write 0+64000", "end"}},
        {"parsed quiet other language", {FEATURE_LP_DNN_E2E}, 1, false, Head(0, 0), true, -100.0F,
            {R"({"decoder_mode":0})", SKIP_OFF, RunParams(8), RELOAD, UNCONF_LEVEL_2, e2eWindow, "end"}},
        {"parsed quiet default language", {FEATURE_LP_DNN_E2E}, 0, false, Head(0, 0), true, -100.0F,
            {SKIP_OFF, RunParams(8), RELOAD, UNCONF_LEVEL_2, e2eWindow, "end"}},
        {"parsed noisy other language", {FEATURE_LP_DNN_E2E}, 1, true, Head(0, 0), true, 5.0F,
            {SKIP_OFF, RunParams(9), RELOAD, UNCONF_LEVEL_2, e2eWindow, "end"}},
    };
    for (const auto &c : cases) {
        BeginAfresh(0, c.features, c.language, c.head, c.snrBefore);
        // Read before the handler runs, because a parsed result ends the wait for the border while
        // an unparsed one leaves it as it was.
        bool awaited = mManager.NeedGetBorderWithKws2();
        std::vector<uint8_t> buffered = Audio(64000);
        mManager.HandleGetBorder(buffered.data(), 64000, c.resultParsed, c.snr);
        EXPECT_EQ(Sent(), c.sent) << c.name;
        EXPECT_EQ(mManager.NeedGetBorderWithKws2(), awaited && !c.resultParsed) << c.name;
        EXPECT_EQ(mManager.NotGetBorderWithKws2(), awaited && !c.resultParsed) << c.name;
    }
}

// A border set from a keyword result is not widened as the head's is: 30..120 gives offset 30 *
// 320 = 9600 and 91 * 320 = 29120 bytes, both end frames included.
TEST_F(Kws2FeedTest, BorderPassRestartsTheFrameCountAndUsesTheResultBorder)
{
    WakeupTest::LogCapture logs;
    mFeatures.SetFeature(FEATURE_LP_DNN_E2E, true);
    Begin(0, Head(0, 0));
    // The first buffer's 200 frames use up the window 4..199, so the next one sends nothing. This
    // is the count that the border pass has to reset.
    EXPECT_EQ(Feed({64000, 3200}), (Texts {"write 1280+62720", ""}));
    mManager.SetKws2Border(2, 250);  // the keyword result's border, clamped to 4..199
    EXPECT_EQ(Border(), std::make_pair(4, 199));
    mManager.SetKws2Border(30, 120);
    std::vector<uint8_t> buffered = Audio(64000);
    Mark();
    mManager.HandleGetBorder(buffered.data(), 64000, false, -100.0F);
    EXPECT_EQ(Sent().at(4), "write 9600+29120");
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, "VQX WakeupKws2Manager", "HandleGetBorder, update 0, 8"));
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, "VQX WakeupKws2Manager", "HandleGetBorder, 30, 120, 29120, 9600"));
    // Streaming starts again from frame 0.
    EXPECT_EQ(Feed({3200, 3200, 3200, 3200}), (Texts {"", "", "", "write 0+3200"}));
}

// Without the SNR rule the handler writes no window and only closes the stream, after the extra
// pass if the composite switch is on. Under the rule it writes the window itself, and run
// parameters precede it only for noisy audio: 5.0 is noisy, 12.0 is not, and 6.0 is noisy for
// source 1.
TEST_F(Kws2FeedTest, EndOfAudioOnEachRoad)
{
    struct Case {
        const char *name;
        std::vector<WakeupFeatures> features;
        int language;
        bool snrBefore;
        HeadFields head;
        float snr;
        bool skipE2EUpdate;
        Texts sent;
    };
    const std::string window = "write 8000+46720";
    // Another language adds decoder_mode 0 when quiet and takes the run parameters instead when
    // noisy. The E2E road sends no run parameters even at 5.0, and the skip flag drops its window
    // as well.
    const Case cases[] = {
        {"normal quiet", {}, 0, false, Head(30, 150), -100.0F, false, {"end"}},
        {"other language quiet", {}, 1, false, Head(30, 150), -100.0F, false, {R"({"decoder_mode":0})", "end"}},
        {"composite", {FEATURE_LP_COMPOSITE}, 0, false, Head(30, 150), -100.0F, false,
            {E2E_ON, "write 0+64000", "end", E2E_OFF, "end"}},
        {"noisy before spotting", {}, 0, true, Head(30, 150), 5.0F, false,
            {RunParams(6), RELOAD, UNCONF_LEVEL_2, window, "end"}},
        {"quiet before spotting", {}, 0, true, Head(30, 150), 12.0F, false, {window, "end"}},
        {"other language noisy before spotting", {}, 1, true, Head(30, 150), 5.0F, false,
            {RunParams(6), RELOAD, UNCONF_LEVEL_2, window, "end"}},
        {"other language quiet before spotting", {}, 1, true, Head(30, 150), 12.0F, false,
            {R"({"decoder_mode":0})", window, "end"}},
        {"AEC noisy before spotting", {}, 0, true, Head(30, 150, 1), 6.0F, false,
            {RunParams(7), RELOAD, window, "end"}},
        {"E2E before spotting", {FEATURE_LP_DNN_E2E}, 0, true, Head(0, 0), 5.0F, false,
            {"write 1280+62720", "end"}},
        {"E2E before spotting, update skipped", {FEATURE_LP_DNN_E2E}, 0, true, Head(0, 0), 5.0F, true, {"end"}},
        {"E2E", {FEATURE_LP_DNN_E2E}, 0, false, Head(0, 0), 5.0F, false, {"end"}},
    };
    for (const auto &c : cases) {
        BeginAfresh(0, c.features, c.language, c.head, c.snrBefore);
        std::vector<uint8_t> buffered = Audio(64000);
        mManager.HandlePcmEnd(buffered.data(), 64000, c.snr, c.skipE2EUpdate);
        EXPECT_EQ(Sent(), c.sent) << c.name;
    }
}

// The limit itself is not noisy: 10.0 for source 0, 6.5 for source 1. NAN is noisy in scene 0,
// which a plain "snr < limit" would not give, since that comparison is false for NAN. Scene 1 does
// not apply the rule, so even NAN is not noisy there.
TEST_F(Kws2FeedTest, NoiseRuleNeedsTheSnrRuleInSceneZero)
{
    struct Case {
        int scene;
        uint16_t source;
        float snr;
        bool noisy;
    };
    const Case cases[] = {
        {0, 0, 9.5F, true}, {0, 0, 10.0F, false}, {0, 0, NAN, true}, {0, 1, 6.5F, false}, {0, 1, 6.0F, true},
        {1, 0, 9.5F, false}, {1, 0, NAN, false},
    };
    for (const auto &c : cases) {
        KwsScript::Begin();
        Begin(c.scene, Head(30, 150, c.source), true);
        EXPECT_EQ(mManager.IsNoise(c.snr), c.noisy) << c.scene << " " << c.snr;
    }
}

// A word matches only when its phones equal a whole entry in order. A prefix, an entry with one
// phone more and a reversed entry all fail, as does an empty list.
TEST_F(Kws2FeedTest, WhiteListedWordCountsAsNoisy)
{
    Begin(0, Head(30, 150), true);
    for (const std::vector<int> &phones : {std::vector<int> {}, std::vector<int> {12, 34},
             std::vector<int> {7, 8, 9}, std::vector<int> {8, 7}}) {
        mManager.SetWhiteList(phones);
        EXPECT_FALSE(mManager.GetKws2Info(KWS2_INFO_WHITE_LIST));
    }
    EXPECT_FALSE(mManager.IsNoise(20.0F));
    mManager.SetWhiteList({7, 8});
    EXPECT_TRUE(mManager.GetKws2Info(KWS2_INFO_WHITE_LIST));
    EXPECT_TRUE(mManager.IsNoise(20.0F));
    mManager.SetWhiteList({1});
    mManager.Start(mFeatures, 2);
    EXPECT_TRUE(mManager.GetKws2Info(KWS2_INFO_WHITE_LIST));  // never cleared
}

// The default configuration lists 7, 8 too, so the flag is set, yet without the SNR rule neither
// the flag nor NAN makes audio noisy.
TEST_F(Kws2FeedTest, WhiteListCountsOnlyUnderTheSnrRule)
{
    Begin(0, Head(30, 150));
    mManager.SetWhiteList({7, 8});
    ASSERT_TRUE(mManager.GetKws2Info(KWS2_INFO_WHITE_LIST));
    EXPECT_FALSE(mManager.IsNoise(20.0F));
    EXPECT_FALSE(mManager.IsNoise(NAN));
}

TEST_F(Kws2FeedTest, BorderInfoAndDirectWrites)
{
    Begin(0, Head(30, 150));
    Json::Value info(Json::objectValue);
    info["word"] = "x";
    mManager.UpdateBorderInfo(info, 1);
    EXPECT_EQ(WakeupTest::Compact(info), R"({"BeginFrame":25,"EndFrame":170,"wakeup_source":1,"word":"x"})");
    std::vector<uint8_t> bytes = Audio(2800);
    // A direct write ignores the window: bytes 100 to 199 lie in frame 0, well before frame 25,
    // and still go out.
    mManager.WriteToKws2Direct(bytes.data(), 2800, 100, 100);
    EXPECT_EQ(Sent(), (Texts {"write 100+100"}));
}

// The manager has had no Init here, so each call must leave everything as it was. The unfiltered
// Calls() shows that no library function was reached at all, not merely that no audio was written.
TEST_F(Kws2FeedTest, NothingIsSentBeforeInit)
{
    std::vector<uint8_t> bytes = Audio(3200);
    mManager.HandleGetBorder(bytes.data(), 3200, true, 1.0F);
    mManager.HandlePcmEnd(bytes.data(), 3200, 1.0F, false);
    mManager.HandleSnrForEnd(bytes.data(), 3200, true);
    mManager.WriteToE2E(bytes.data(), 3200);
    mManager.WriteToKws2Direct(bytes.data(), 3200, 0, 3200);
    mManager.SetKws2Border(10, 20);
    mManager.SetWhiteList({7, 8});
    Json::Value info(Json::objectValue);
    mManager.UpdateBorderInfo(info, 1);
    EXPECT_TRUE(info.empty());
    EXPECT_FALSE(mManager.IsNoise(NAN));
    EXPECT_TRUE(KwsScript::Calls().empty());
}
}  // namespace
