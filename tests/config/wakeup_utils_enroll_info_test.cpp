/*
 * Checks how enrolment text files and their single lines are turned into an EnrollInfo. The
 * fixture writes a text to a temporary file, runs GetEnrollInfo on it and keeps the result beside
 * the captured log. A read gives 0 when at least one valid border line was found and -1 otherwise;
 * the other lines fill optional fields. Lines take effect in file order, so a later marker or
 * clone flag overrides an earlier one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/wakeup_utils.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

// GoogleTest builds a new fixture for each test, but info lives through the whole test, so the
// loops that read several files assign a fresh EnrollInfo each time.
class EnrollInfoReaderTest : public ::testing::Test {
protected:
    int32_t Read(const std::string &content)
    {
        return WakeupUtils::GetEnrollInfo(dir.Write("enroll_phrase.txt", content), info);
    }

    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
    EnrollInfo info;
};

TEST_F(EnrollInfoReaderTest, ReadsAFileAsTheEnrolmentWritesIt)
{
    const std::string content = "小青小青\nbeginFrameNo: 12\tendFrameNo: 80\nbeginFrameNo: -3\tendFrameNo: 95"
                                "\nbeginFrameNo: 20\tendFrameNo: 101\nencrypted_vlks\nphones:173,35,295\n"
                                "pinyin:(xiao3)^(qing1)\nclone:1\nsource_device=phoneA\nsource_version=1.0\n"
                                "destination_device=phoneB\ndestination_version=2.0\nfilter_enable:true\n"
                                "filter_cutoff_freq:3.5\n";
    ASSERT_EQ(Read(content), 0);
    EXPECT_EQ(info.mSentences[0].mBeginFrame, 12);
    EXPECT_EQ(info.mSentences[0].mEndFrame, 80);
    EXPECT_EQ(info.mSentences[1].mBeginFrame, -3);
    EXPECT_EQ(info.mSentences[1].mEndFrame, 95);
    EXPECT_EQ(info.mSentences[2].mBeginFrame, 20);
    EXPECT_EQ(info.mSentences[2].mEndFrame, 101);
    EXPECT_EQ(info.mSentences[3].mBeginFrame, 0);
    EXPECT_EQ(info.mSentences[3].mEndFrame, 0);
    EXPECT_TRUE(info.mEncrypted);
    EXPECT_EQ(info.mEncryptType, ENROLL_ENCRYPT_VLKS);
    EXPECT_EQ(info.mPhones, (std::vector<int32_t>{173, 35, 295}));
    EXPECT_EQ(info.mPinyin, "(xiao3)^(qing1)");
    EXPECT_TRUE(info.mClone);
    EXPECT_EQ(info.mSourceDevice, "phoneA");
    EXPECT_EQ(info.mSourceVersion, "1.0");
    EXPECT_EQ(info.mDestinationDevice, "phoneB");
    EXPECT_EQ(info.mDestinationVersion, "2.0");
    EXPECT_TRUE(info.mFilterEnable);
    EXPECT_FLOAT_EQ(info.mFilterCutoffFreq, 3.5f);
    // There is one entry per file line, logged after the line is applied: the 7 lines before
    // clone:1 report 0, and clone:1 with the 6 after it reports 1.
    EXPECT_EQ(logs.Count("enrolled with clone flag is 0"), 7U);
    EXPECT_EQ(logs.Count("enrolled with clone flag is 1"), 7U);
}

TEST_F(EnrollInfoReaderTest, OnePhoneLineRunsIntoTheNextKey)
{
    ASSERT_EQ(Read("w\nbeginFrameNo: 1\tendFrameNo: 9\nencrypted_vlks\nphones:filter_enable:false\n"
                   "filter_cutoff_freq:0\n"),
        0);
    // The rest of the phones line, filter_enable:false, is a single list item; it has no leading
    // digits and becomes 0.
    EXPECT_EQ(info.mPhones, (std::vector<int32_t>{0}));
    EXPECT_FALSE(info.mFilterEnable);
    EXPECT_FLOAT_EQ(info.mFilterCutoffFreq, 0.0f);
}

TEST_F(EnrollInfoReaderTest, BadBordersAreSkippedWithAWarning)
{
    struct Case {
        std::string line;
        const char *warning;
    };
    // The length is end minus begin and must be above zero. In the third case the true difference,
    // -4294967295, does not fit in int32_t and is held at the lowest value; wrapping round would
    // give 1 and let the border pass. Text without a number counts as 0.
    const Case cases[] = {
        {"beginFrameNo: 10\tendFrameNo: 10", "get begin and end error, len:0, size:0"},
        {"beginFrameNo: 10\tendFrameNo: 9", "get begin and end error, len:-1, size:0"},
        {"beginFrameNo: 2147483647\tendFrameNo: -2147483648", "get begin and end error, len:-2147483648, size:0"},
        {"beginFrameNo: x\tendFrameNo: y", "get begin and end error, len:0, size:0"},
    };
    for (const Case &c : cases) {
        logs.Reset();
        info = EnrollInfo();
        EXPECT_EQ(Read(c.line + "\n"), -1) << c.line;
        EXPECT_TRUE(logs.Has(c.warning)) << c.line;
        EXPECT_TRUE(logs.Has("Cannot find enroll phrase")) << c.line;
    }
    // Only one key, or a key without its blank: not a border line at all.
    info = EnrollInfo();
    logs.Reset();
    EXPECT_EQ(Read("beginFrameNo: 1\nendFrameNo: 9\nbeginFrameNo:1\tendFrameNo: 9\n"), -1);
    EXPECT_EQ(logs.Count("size:0"), 0U);
}

TEST_F(EnrollInfoReaderTest, TenBordersAtMost)
{
    std::string content;
    for (int i = 0; i < 11; ++i) {
        // Line i has the length (2i + 5) - i = i + 5, so all eleven are long enough; the last,
        // with length 15, is turned down because ten are already held.
        content += "beginFrameNo: " + std::to_string(i) + "\tendFrameNo: " + std::to_string(2 * i + 5) + "\n";
    }
    ASSERT_EQ(Read(content), 0);
    EXPECT_TRUE(logs.Has("get begin and end error, len:15, size:10"));
    EXPECT_EQ(info.mSentences[9].mBeginFrame, 9);
    EXPECT_EQ(info.mSentences[9].mEndFrame, 23);
}

TEST_F(EnrollInfoReaderTest, MarkerWithoutBorderStillFails)
{
    // A last line without a newline still counts. The marker is stored although the read fails, so
    // info may be partly filled after -1.
    EXPECT_EQ(Read("青穗青穗\nencrypted"), -1);
    EXPECT_TRUE(logs.Has("Cannot find enroll phrase"));
    EXPECT_TRUE(info.mEncrypted);
    EXPECT_EQ(info.mEncryptType, ENROLL_ENCRYPT_LEGACY);
}

TEST_F(EnrollInfoReaderTest, MarkersMatchWholeLinesOnly)
{
    struct Case {
        std::string lines;
        bool encrypted;
        int32_t type;
    };
    // The last marker decides the type. A carriage return or a leading blank belongs to the line
    // and spoils the match, which leaves the defaults.
    const Case cases[] = {
        {"", false, ENROLL_ENCRYPT_KEYSTORE},
        {"encrypted\n", true, ENROLL_ENCRYPT_LEGACY},
        {"encrypted_keystore\n", true, ENROLL_ENCRYPT_KEYSTORE},
        {"encrypted\nencrypted_vlks\n", true, ENROLL_ENCRYPT_VLKS},
        {"encrypted_vlks\nencrypted\n", true, ENROLL_ENCRYPT_LEGACY},
        {"encrypted\r\n", false, ENROLL_ENCRYPT_KEYSTORE},
        {" encrypted_vlks\n", false, ENROLL_ENCRYPT_KEYSTORE},
    };
    for (const Case &c : cases) {
        info = EnrollInfo();
        ASSERT_EQ(Read("beginFrameNo: 1\tendFrameNo: 9\n" + c.lines), 0);
        EXPECT_EQ(info.mEncrypted, c.encrypted) << c.lines;
        EXPECT_EQ(info.mEncryptType, c.type) << c.lines;
    }
}

TEST_F(EnrollInfoReaderTest, CloneProvenanceCountsOnlyWhileTheFlagIsOn)
{
    // Each line is judged by the flag at that point: early precedes clone:1 and is dropped, v1 is
    // stored, late follows clone:0 and is dropped. Switching the flag off does not clear v1.
    ASSERT_EQ(Read("beginFrameNo: 1\tendFrameNo: 9\nsource_device=early\nclone:1\nsource_version=v1\n"
                   "clone:0\ndestination_device=late\n"),
        0);
    EXPECT_FALSE(info.mClone);
    EXPECT_EQ(info.mSourceDevice, "");
    EXPECT_EQ(info.mSourceVersion, "v1");
    EXPECT_EQ(info.mDestinationDevice, "");
}

TEST_F(EnrollInfoReaderTest, OverLongFileKeepsItsFirstHundredLines)
{
    std::string content = "beginFrameNo: 1\tendFrameNo: 9\n";
    // The border line and p1 to p99 make 100 lines, so the next is the first past the limit, which
    // is logged but is no failure.
    for (int i = 1; i < 100; ++i) {
        content += "pinyin:p" + std::to_string(i) + "\n";
    }
    content += "pinyin:too far\n";
    EXPECT_EQ(Read(content), 0);
    EXPECT_TRUE(logs.Has("Get Enroll Info, line num invalid"));
    EXPECT_EQ(info.mPinyin, "p99");
}

TEST_F(EnrollInfoReaderTest, MissingFileFails)
{
    EXPECT_EQ(WakeupUtils::GetEnrollInfo(dir.File("absent.txt"), info), -1);
    EXPECT_TRUE(logs.Has("enroll phrase file path error"));
}

TEST(EnrollInfoLineRulesTest, ValueRules)
{
    // The calls append to the same vector and skip empty items; 12abc gives its leading number.
    std::vector<int32_t> phones{1};
    WakeupUtils::GetPhones("phones:3,,7", phones);
    WakeupUtils::GetPhones("phones:", phones);
    WakeupUtils::GetPhones("phones:-4,12abc", phones);
    EXPECT_EQ(phones, (std::vector<int32_t>{1, 3, 7, -4, 12}));

    std::string pinyin = "old";
    WakeupUtils::GetPinyin("pinyin:", pinyin);
    EXPECT_EQ(pinyin, "old");
    // With a character before the key, an empty value replaces the old text instead of keeping it.
    WakeupUtils::GetPinyin("xpinyin:", pinyin);
    EXPECT_EQ(pinyin, "");

    bool flag = true;
    WakeupUtils::GetFilterFlag("filter_enable:TRUE", flag);
    EXPECT_FALSE(flag);
    WakeupUtils::GetFilterFlag("filter_enable:true", flag);
    EXPECT_TRUE(flag);
    WakeupUtils::GetFilterFlag("filter_enable true", flag);
    EXPECT_TRUE(flag);

    bool clone = true;
    WakeupUtils::GetCloneFlag("clone:", clone);
    EXPECT_TRUE(clone);
    // The whole value must be 1, so 11 reads as off.
    WakeupUtils::GetCloneFlag("clone:11", clone);
    EXPECT_FALSE(clone);
}

TEST(EnrollInfoLineRulesTest, CutOffIsReadAsADecimalNumber)
{
    struct Case {
        const char *line;
        float expected;
    };
    const Case cases[] = {
        {"filter_cutoff_freq:16.5", 16.5f},
        {"filter_cutoff_freq:  100", 100.0f},
        {"filter_cutoff_freq:+2.5e1Hz", 25.0f},
        {"filter_cutoff_freq:-0.5", -0.5f},
        {"filter_cutoff_freq:abc", 7.0f},
        {"filter_cutoff_freq:", 7.0f},
        {"filter_cutoff_freq:+-3", 7.0f},
        {"filter_cutoff_freq 16", 7.0f},
    };
    for (const Case &c : cases) {
        // The 7 stands for an earlier value, which must survive when no number follows the key and
        // its colon. Text after the number is ignored and an exponent counts, so +2.5e1Hz gives
        // 25.
        float cutoff = 7.0f;
        WakeupUtils::GetFilterCutoffFreq(c.line, cutoff);
        EXPECT_FLOAT_EQ(cutoff, c.expected) << c.line;
    }
}

TEST(EnrollInfoLineRulesTest, CloneLineAppliesProvenanceOnlyWhenOn)
{
    EnrollInfo info;
    WakeupUtils::GetEnrollInfoForClone("source_device=a", info);
    EXPECT_EQ(info.mSourceDevice, "");
    info.mClone = true;
    info.mDestinationVersion = "kept";
    WakeupUtils::GetEnrollInfoForClone("source_device=a", info);
    WakeupUtils::GetEnrollInfoForClone("destination_version=", info);
    EXPECT_EQ(info.mSourceDevice, "a");
    EXPECT_EQ(info.mDestinationVersion, "kept");
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
