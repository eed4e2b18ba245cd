/*
 * Feeds the keyword-spotting manager with hand-built audio heads and checks what it derives from
 * them: the JSON texts it sends, in order, the sentence border and the info flags. The large table
 * drives one parameterised test, in which features, language and config are set before recognition
 * starts and the head is read after it. The fixture tests below take on single rules: invalid
 * fields, headset bytes, buffer sizes and the choice of parameter set. A test that hands over
 * another head within the same recognition calls Mark first, so that Sent gives the later texts
 * alone.
 */
#include <gtest/gtest.h>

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
using WakeupTest::MakeHead;
using Texts = std::vector<std::string>;

// Both switches are quoted strings rather than JSON booleans. The text is written as
// wakeup_config.json before the start, and the flag it turns on outlasts the next Start.
const std::string SNR_BEFORE_CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [5, 6, 7]},
    "GetSnrBeforeAsr": "true", "AecGetSnrBeforeAsr": "true"
})";

// One row holds the input of a recognition (scene, switched-on features, language, config and
// head) followed by what must come out. sent is compared as a whole, so a missing, extra or
// swapped text fails the row.
struct HeadCase {
    const char *name;
    int scene;
    std::vector<WakeupFeatures> features;
    int language;
    bool snrBefore;
    HeadFields head;
    Texts sent;
    std::pair<int, int> border;
    bool e2e;
    bool composite;
};

// gtest prints a parameter through this operator, so a failing row shows its name instead of a
// dump of its bytes. It has to stay in the namespace of HeadCase to be found by argument-dependent
// lookup.
std::ostream &operator<<(std::ostream &out, const HeadCase &c)
{
    return out << c.name;
}

// start and end are signed so that a test can pass -1, and level is unsigned so that it can exceed
// 32767. Fields not set here, such as kws1Type and opaque, keep the defaults of HeadFields.
HeadFields Head(int16_t start, int16_t end, uint16_t source = 0, uint16_t level = 100)
{
    HeadFields head;
    head.start = start;
    head.end = end;
    head.source = source;
    head.level = level;
    return head;
}

// Closes each expected list of the table. The texts are compared as strings, so spacing and key
// order in these helpers matter.
const std::string WAKEUP_TYPE_1 = R"({"WakeupType":1})";
const std::string RELOAD = R"({"reload_lexicon":true})";

// The two closing braces end the inner and the outer object: RunParams(3) gives
// {"update_run_params":{"set_params_index":3}}.
std::string RunParams(int index)
{
    return R"({"update_run_params":{"set_params_index":)" + std::to_string(index) + "}}";
}

std::string DbNorm(int value)
{
    return R"({"enable_dbnorm":)" + std::to_string(value) + "}";
}

// The mode adds 2 for E2E and 1 for composite, so Mode(3) stands for both and Mode(0) for neither.
std::string Mode(int mode)
{
    return R"({"decoder_mode":)" + std::to_string(mode) + "}";
}

// A usual head is widened by 5 frames in front and 20 behind: 30..150 gives 25..170. The end is
// capped at 199 (190 + 20 = 210), a start of 3 stays 3 and a start of 0 becomes 2. A head with
// start and end both 0 carries no border and gives 4..199, except with DTW, where the same sums
// give 2..20, and in scene 2. Scenes 1, 2 and 3 have rows with the fixed border 0..195. RunParams
// and RELOAD come as a pair, in rows that are E2E or have source 1.
const HeadCase HEAD_CASES[] = {
    {"NoBorderLpE2E", 0, {FEATURE_LP_DNN_E2E}, 0, false, Head(0, 0),
        {RunParams(0), RELOAD, R"({"unconf_phone_num":6})", Mode(2), DbNorm(0), WAKEUP_TYPE_1}, {4, 199}, true, false},
    {"NoBorderLpE2EComposite", 0, {FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE}, 0, false, Head(0, 0),
        {RunParams(0), RELOAD, R"({"unconf_phone_num":6})", Mode(3), DbNorm(0), WAKEUP_TYPE_1}, {4, 199}, true, true},
    {"NoBorderE2EOtherLanguage", 0, {FEATURE_LP_DNN_E2E}, 1, false, Head(0, 0),
        {RunParams(0), RELOAD, R"({"unconf_phone_num":6})", Mode(2), DbNorm(0), R"({"skip_frame":false})",
            WAKEUP_TYPE_1}, {4, 199}, true, false},
    {"NoBorderDtwE2E", 0, {FEATURE_DTW_ENABLE}, 0, false, Head(0, 0),
        {RunParams(0), RELOAD, R"({"unconf_phone_num":6})", Mode(2), DbNorm(100), WAKEUP_TYPE_1}, {2, 20}, true,
        false},
    {"BorderedIsNotE2E", 0, {FEATURE_LP_DNN_E2E}, 0, false, Head(30, 150),
        {Mode(0), DbNorm(100), WAKEUP_TYPE_1}, {25, 170}, false, false},
    {"LowStartKeptEndCapped", 0, {}, 0, false, Head(3, 190), {Mode(0), DbNorm(100), WAKEUP_TYPE_1}, {3, 199},
        false, false},
    {"StartRaisedToTwo", 0, {}, 0, false, Head(0, 10), {Mode(0), DbNorm(100), WAKEUP_TYPE_1}, {2, 30}, false,
        false},
    {"LevelCapped", 0, {}, 0, false, Head(30, 150, 0, 40000), {Mode(0), DbNorm(32767), WAKEUP_TYPE_1}, {25, 170},
        false, false},
    {"OtherLanguageNormalSourceFullDbNorm", 0, {}, 1, false, Head(30, 150),
        {Mode(0), DbNorm(32767), WAKEUP_TYPE_1}, {25, 170}, false, false},
    {"AecOtherLanguage", 0, {}, 1, false, Head(30, 150, 1),
        {RunParams(3), RELOAD, Mode(0), DbNorm(100), WAKEUP_TYPE_1}, {25, 170}, false, false},
    {"AecDefaultLanguage", 0, {FEATURE_AEC_COMPOSITE}, 0, false, Head(30, 150, 1),
        {RunParams(2), RELOAD, Mode(1), DbNorm(100), WAKEUP_TYPE_1}, {25, 170}, false, true},
    {"AecE2E", 0, {FEATURE_AEC_DNN_E2E}, 0, false, Head(0, 0, 1),
        {RunParams(1), RELOAD, Mode(2), DbNorm(0), WAKEUP_TYPE_1}, {4, 199}, true, false},
    {"AecIgnoresLpSwitches", 0, {FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE}, 0, false, Head(0, 0, 1),
        {RunParams(2), RELOAD, Mode(0), DbNorm(0), WAKEUP_TYPE_1}, {4, 199}, false, false},
    {"DriveFixedBorder", 1, {FEATURE_DRV_COMPOSITE}, 0, false, Head(30, 150),
        {Mode(1), DbNorm(100), WAKEUP_TYPE_1}, {0, 195}, false, true},
    {"DriveOptimisedBorder", 1, {FEATURE_DRV_OPTIMIZATION}, 0, false, Head(30, 150),
        {Mode(0), DbNorm(100), WAKEUP_TYPE_1}, {25, 199}, false, false},
    {"DriveE2E", 1, {FEATURE_DRV_DNN_E2E}, 0, false, Head(0, 0),
        {RunParams(4), RELOAD, Mode(2), DbNorm(0), WAKEUP_TYPE_1}, {4, 199}, true, false},
    {"PcOfficeE2EKeepsItsLevel", 2, {FEATURE_PC_DNN_E2E}, 0, false, Head(0, 0),
        {RunParams(5), RELOAD, Mode(2), DbNorm(100), WAKEUP_TYPE_1}, {0, 195}, true, false},
    {"OtherSceneIgnoresE2ESwitches", 5, {FEATURE_LP_DNN_E2E, FEATURE_LP_COMPOSITE}, 0, false, Head(0, 0),
        {Mode(0), DbNorm(0), WAKEUP_TYPE_1}, {4, 199}, false, false},
    {"HeadsetSendsNoDbNorm", 3, {}, 0, false, Head(30, 150), {Mode(0), WAKEUP_TYPE_1}, {0, 195}, false, false},
    {"SnrBeforeSpottingInSceneZero", 0, {}, 0, true, Head(30, 150),
        {Mode(0), DbNorm(100), WAKEUP_TYPE_1}, {25, 170}, false, false},
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base and make its members ambiguous.
class DspHeadTest : public WakeupTest::Kws2ManagerFixture, public testing::WithParamInterface<HeadCase> {};

TEST_P(DspHeadTest, HeadGivesTextsInOrderBorderAndFlags)
{
    const HeadCase &c = GetParam();
    // Features, language and config must be in place before StartRecognition, since the rows
    // expect them to shape this very recognition.
    for (auto id : c.features) {
        mFeatures.SetFeature(id, true);
    }
    mFeatures.mLanguage = c.language;
    if (c.snrBefore) {
        mRes.Write("wakeup_config.json", SNR_BEFORE_CONFIG);
    }
    StartRecognition(c.scene);
    ReadHead(c.head);
    // For the dbnorm text, a level of 40000 is capped at 32767, language 1 with a bordered head of
    // source 0 turns level 100 into 32767, and a head without border gives 0 except in the DTW and
    // scene 2 rows.
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Border(), c.border);
    // E2E needs both the switch that fits the scene and source and a head without border; the same
    // switch with 30..150 gives false.
    EXPECT_EQ(mManager.GetKws2Info(KWS2_INFO_E2E), c.e2e);
    EXPECT_EQ(mManager.GetKws2Info(KWS2_INFO_COMPOSITE), c.composite);
    EXPECT_EQ(mManager.GetKws2Info(KWS2_INFO_SNR_BEFORE_ASR), c.snrBefore);
    // The two LP flags belong to scene 0 and split it by source, so they are false in other scenes
    // and cannot both be true.
    EXPECT_EQ(mManager.GetKws2Info(KWS2_INFO_LP_NORMAL), c.scene == 0 && c.head.source == 0);
    EXPECT_EQ(mManager.GetKws2Info(KWS2_INFO_LP_AEC), c.scene == 0 && c.head.source == 1);
    EXPECT_EQ(mManager.NeedGetBorderWithKws2(), c.e2e);
    EXPECT_EQ(mManager.GetDecoderMode(), (c.e2e ? 2 : 0) + (c.composite ? 1 : 0));

    // The next start clears the per-recognition flags but keeps the SNR rule.
    mManager.Start(mFeatures, 2);
    // In E2E or composite rows these flags were true just above, so the checks prove a reset
    // there; in the remaining rows they hold either way.
    EXPECT_FALSE(mManager.GetKws2Info(KWS2_INFO_E2E));
    EXPECT_FALSE(mManager.GetKws2Info(KWS2_INFO_COMPOSITE));
    EXPECT_FALSE(mManager.NeedGetBorderWithKws2());
    EXPECT_EQ(mManager.GetKws2Info(KWS2_INFO_SNR_BEFORE_ASR), c.snrBefore);
}

// The row name becomes the last part of the test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Heads, DspHeadTest, testing::ValuesIn(HEAD_CASES),
    [](const testing::TestParamInfo<HeadCase> &info) { return std::string(info.param.name); });

using DspHeadFieldTest = WakeupTest::Kws2ManagerFixture;

TEST_F(DspHeadFieldTest, InvalidFieldsAreLoggedAndReplaced)
{
    // The capture has to exist before the start and the head, or their messages would be missed.
    WakeupTest::LogCapture logs;
    StartRecognition();
    // -1 lies below and 250 above the accepted range. Both are logged, and the border ends up as
    // 2..199.
    HeadFields head = Head(-1, 250);
    // Type 5 is one past the highest accepted value. It is logged and its text left out, while
    // decoder mode and dbnorm still go out.
    head.kws1Type = 5;
    head.opaque = 7;
    ReadHead(head);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "invalid start_frame -1"));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "invalid end_frame 250"));
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "kws1 wakeup type invalid, type:5"));
    EXPECT_TRUE(logs.Has(VEX_LOG_WARN, "VQX WakeupKws2Manager", "parseDspWordsPosition, opaqueDataType(7) too big"));
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, "VQX WakeupKws2Manager",
        "sentence begin:2, sentence end:199, opaqueDataType:7"));
    EXPECT_EQ(Border(), std::make_pair(2, 199));
    EXPECT_EQ(Sent(), (Texts {Mode(0), DbNorm(100)}));  // no "WakeupType"
}

TEST_F(DspHeadFieldTest, HeadsetHeaderReloadsAndSetsTheFlag)
{
    WakeupTest::LogCapture logs;
    StartRecognition(MULTI_SCENE_HEADSET);
    HeadFields head = Head(30, 150);
    head.opaque = 2;
    std::vector<uint8_t> bytes = MakeHead(head);
    // Set after MakeHead, which would otherwise decide these bytes. With data type 2 in the
    // headset scene, 1 and 0 ask for a lexicon reload and raise the flag; 0 and 1 further down
    // send no reload and clear it.
    bytes[16] = 1;
    bytes[17] = 0;
    mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(Sent(), (Texts {RELOAD, Mode(0), WAKEUP_TYPE_1}));
    // The headset row of the table ends at 195; with data type 2 the end is 199.
    EXPECT_EQ(Border(), std::make_pair(0, 199));
    EXPECT_TRUE(mManager.GetKws2Info(KWS2_INFO_HEADSET_FLAG_OFF));
    EXPECT_TRUE(logs.Has("HandleHeadsetDspHeaderInfo exit"));
    // Addresses are private.
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, "VQX WakeupKws2Manager", "HandleHeadsetPcmHeader enter, <private>"));
    EXPECT_TRUE(logs.Has(VEX_LOG_INFO, "VQX WakeupKws2Manager", "HandleHeadsetPcmHeader exit, <private>"));

    // Without the mark, the RELOAD of the first head would still be in the list compared below.
    Mark();
    bytes[16] = 0;
    bytes[17] = 1;
    mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(Sent(), (Texts {Mode(0), WAKEUP_TYPE_1}));
    // The second head clears the flag by itself, with no new start in between.
    EXPECT_FALSE(mManager.GetKws2Info(KWS2_INFO_HEADSET_FLAG_OFF));
}

TEST_F(DspHeadFieldTest, FirstStageTypeAndDataTypeBounds)
{
    struct Case {
        uint16_t kws1Type;
        uint16_t opaque;
        bool typeSent;
        bool warned;
    };
    // Type and data type climb together to meet both limits: 4 is still accepted for either, while
    // 5 loses the type text and draws a warning about the data type.
    for (const Case &c : {Case {0, 0, true, false}, Case {4, 4, true, false}, Case {5, 5, false, true}}) {
        WakeupTest::LogCapture logs;
        // Each round gets a new script, start and log capture, so the comparisons below see the
        // texts and messages of that round.
        KwsScript::Begin();
        StartRecognition();
        HeadFields head = Head(30, 150);
        head.kws1Type = c.kws1Type;
        head.opaque = c.opaque;
        ReadHead(head);
        Texts sent = {Mode(0), DbNorm(100)};
        if (c.typeSent) {
            sent.push_back(R"({"WakeupType":)" + std::to_string(c.kws1Type) + "}");
        }
        EXPECT_EQ(Sent(), sent) << c.kws1Type;
        // Comparing Has with a bool also checks that accepted values leave no such message.
        EXPECT_EQ(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager",
            "kws1 wakeup type invalid, type:" + std::to_string(c.kws1Type)), !c.typeSent);
        EXPECT_EQ(logs.Has(VEX_LOG_WARN, "VQX WakeupKws2Manager",
            "parseDspWordsPosition, opaqueDataType(" + std::to_string(c.opaque) + ") too big"), c.warned);
    }
}

// With the border offset the words start at byte 4, while the headset bytes stay bytes 16 and
// 17 of the buffer, which then are the two bytes of the first-stage type.
TEST_F(DspHeadFieldTest, BorderOffsetMovesTheWordsButNotTheHeadsetBytes)
{
    // Switched on before the start; the heads below have to be built with the matching offset of
    // 4.
    Enable({FEATURE_BORDER_OFFSET});
    StartRecognition(MULTI_SCENE_HEADSET);
    HeadFields head = Head(0, 0);
    head.opaque = 2;
    head.kws1Type = 1;  // byte 16 = 1, byte 17 = 0
    // The type sits at bytes 12 and 13 of the head, low byte first, so an offset of 4 puts it on
    // bytes 16 and 17.
    std::vector<uint8_t> bytes = MakeHead(head, 320, 4);
    mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_EQ(Sent(), (Texts {RELOAD, Mode(0), WAKEUP_TYPE_1}));
    EXPECT_TRUE(mManager.GetKws2Info(KWS2_INFO_HEADSET_FLAG_OFF));
    EXPECT_EQ(Border(), std::make_pair(0, 199));

    Mark();
    head.kws1Type = 0x0100;  // byte 16 = 0, byte 17 = 1
    bytes = MakeHead(head, 320, 4);
    mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    // 0x0100 is 256, far above the highest accepted type of 4, so the type text is missing here
    // along with the reload.
    EXPECT_EQ(Sent(), (Texts {Mode(0)}));
    EXPECT_FALSE(mManager.GetKws2Info(KWS2_INFO_HEADSET_FLAG_OFF));
}

TEST_F(DspHeadFieldTest, HeadsetDataTypeOutsideTheHeadsetSceneIsRefused)
{
    WakeupTest::LogCapture logs;
    StartRecognition();
    HeadFields head = Head(30, 150);
    head.opaque = 2;
    std::vector<uint8_t> bytes = MakeHead(head);
    // In the headset scene this byte raises the flag. In scene 0 it is refused with an error, and
    // the head is then handled like a plain one: dbnorm is sent and 30..150 becomes 25..170.
    bytes[16] = 1;
    mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_TRUE(logs.Has(VEX_LOG_ERROR, "VQX WakeupKws2Manager", "scene(0) is invalid"));
    EXPECT_EQ(Sent(), (Texts {Mode(0), DbNorm(100), WAKEUP_TYPE_1}));
    EXPECT_EQ(Border(), std::make_pair(25, 170));
}

TEST_F(DspHeadFieldTest, HeadsetPcmHeaderNeedsSixtyFourBytes)
{
    WakeupTest::LogCapture logs;
    std::vector<uint8_t> bytes(100, 0);
    mManager.SetScene(MULTI_SCENE_HEADSET);
    struct Case {
        unsigned int length;
        unsigned int movedBy;
    };
    // From 100 bytes the header takes 64 and leaves 36, exactly 64 leaves nothing, and 63 is too
    // short, so pointer and length stay as they were.
    for (const Case &c : {Case {100, 64}, Case {64, 64}, Case {63, 0}}) {
        unsigned char *buffer = bytes.data();
        unsigned int length = c.length;
        // The call moves the pointer and shortens the length in place, which is why both are set
        // up again in each round.
        mManager.HandleHeadsetPcmHeader(&buffer, length);
        EXPECT_EQ(buffer, bytes.data() + c.movedBy) << c.length;
        EXPECT_EQ(length, c.length - c.movedBy) << c.length;
    }
    EXPECT_EQ(logs.Count("headset pcm header needs 64 bytes, buffer has 63: kept"), 1u);

    // Outside the headset scene there is no header to skip, so even a long enough buffer is left
    // alone.
    mManager.SetScene(MULTI_SCENE_NORMAL);
    unsigned char *buffer = bytes.data();
    unsigned int length = 100;
    mManager.HandleHeadsetPcmHeader(&buffer, length);
    EXPECT_EQ(buffer, bytes.data());
    EXPECT_EQ(length, 100u);
}

TEST_F(DspHeadFieldTest, HeadIsReadOnlyFromBuffersHoldingEveryByteRead)
{
    struct Case {
        bool borderOffset;
        size_t size;
        bool read;
    };
    // The last byte read has index 17, hence 18 bytes, and the offset of 4 raises that to 22. The
    // sizes sit one below the limit and right at it.
    const Case cases[] = {{false, 17, false}, {false, 18, true}, {true, 21, false}, {true, 22, true}};
    for (const auto &c : cases) {
        WakeupTest::LogCapture logs;
        KwsScript::Begin();
        mFeatures.SetFeature(FEATURE_BORDER_OFFSET, c.borderOffset);
        StartRecognition();
        std::vector<uint8_t> bytes = MakeHead(Head(30, 150), c.size, c.borderOffset ? 4 : 0);
        mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        // A head that is read sends at least one text, so an empty list means that none was read.
        EXPECT_EQ(Sent().empty(), !c.read) << c.size;
        unsigned int needed = c.borderOffset ? 22 : 18;
        EXPECT_EQ(logs.Has(VEX_LOG_WARN, "VQX WakeupKws2Manager", "pcm head needs " + std::to_string(needed) +
            " bytes, buffer has " + std::to_string(c.size) + ": no head read"), !c.read) << c.size;
        // At the minimum size the border still comes out as for a long buffer, so no field it
        // needs lies further back.
        if (c.read) {
            EXPECT_EQ(Border(), std::make_pair(25, 170)) << c.size;
        }
    }
    Mark();
    // A null buffer is refused despite the length of 320. The mark above keeps the texts of the
    // last case out of the check.
    mManager.HandlePcmHeadInfo(nullptr, 320, false);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DspHeadFieldTest, SkippedE2EUpdateSendsNoDbNormOrSkipFrame)
{
    mFeatures.SetFeature(FEATURE_DRV_DNN_E2E, true);
    mFeatures.mLanguage = 1;
    StartRecognition(MULTI_SCENE_DRIVE_MODE);
    std::vector<uint8_t> bytes = MakeHead(Head(0, 0));
    // true as the last argument leaves out the dbnorm and skip_frame texts that an E2E head in
    // language 1 sends in the table. Run parameters, reload and mode still go out, and the head
    // still counts as E2E.
    mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), true);
    EXPECT_EQ(Sent(), (Texts {RunParams(4), RELOAD, Mode(2), WAKEUP_TYPE_1}));
    EXPECT_TRUE(mManager.NeedGetBorderWithKws2());
}

TEST_F(DspHeadFieldTest, ParameterSetAtTheBorderOrEnd)
{
    struct Case {
        int scene;
        uint16_t source;
        bool e2e;
        int language;
        bool noisy;
        int index;
    };
    // Noise picks its own set when the head is not E2E: 7 for source 1, otherwise 6. In the other
    // rows scene 1 gives 11 and scene 2 gives 12; source 1 gives 2 for language 0, and for
    // language 1 it gives 10 with E2E and 3 without; the rest give 9 with E2E and 8 without.
    const Case cases[] = {
        {0, 1, false, 0, true, 7}, {0, 0, false, 0, true, 6}, {1, 0, false, 0, true, 6},
        {1, 0, true, 0, true, 11}, {1, 0, false, 0, false, 11}, {2, 0, false, 0, false, 12},
        {0, 0, true, 0, true, 9}, {0, 0, false, 0, false, 8}, {5, 0, false, 0, false, 8},
        {0, 1, false, 0, false, 2}, {0, 1, true, 0, true, 2}, {0, 1, true, 1, true, 10},
        {0, 1, false, 1, false, 3},
    };
    for (const auto &c : cases) {
        FeaturesController features;
        // All three switches follow e2e, because scene and source decide which of them counts.
        features.SetFeature(FEATURE_LP_DNN_E2E, c.e2e);
        features.SetFeature(FEATURE_AEC_DNN_E2E, c.e2e);
        features.SetFeature(FEATURE_DRV_DNN_E2E, c.e2e);
        features.mLanguage = c.language;
        WakeupKws2Manager manager;
        // The scene is set before Init, and the head is read before the index is asked for, since
        // the head supplies the source and the E2E state that the index depends on.
        manager.SetScene(c.scene);
        ASSERT_TRUE(manager.Init(features, mParams));
        std::vector<uint8_t> bytes = MakeHead(Head(0, 0, c.source));
        manager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        // ASSERT ends the test here, because with the wrong E2E state the index check would be
        // testing a different row.
        ASSERT_EQ(manager.GetKws2Info(KWS2_INFO_E2E), c.e2e);
        EXPECT_EQ(manager.GetKws2ParamsIndex(c.noisy), c.index)
            << "scene " << c.scene << " source " << c.source << " e2e " << c.e2e << " noisy " << c.noisy;
    }
}
}  // namespace
