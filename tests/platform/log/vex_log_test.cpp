/*
 * Checks log lines on their way from a format string with privacy markers to the captured record
 * or to standard error. The formatter is called directly first, then through the engine's macros,
 * whose records carry level, domain, tag and text. The threshold for standard error is tested in
 * child processes, because a process keeps the first value it has read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/log_capture.h"
#include "utils/wakeup_log.h"
#include "vex_log_capture.h"

using WakeupTest::LogCapture;

namespace {

// The plain log macros take their tag from this name, which is why records[0].tag is compared with
// the same text.
constexpr const char *LOG_TAG = "LogTest";

TEST(VexLogTest, MarkersBecomePlainConversionsAndPrivateValuesAreHidden)
{
    char out[256];
    VexLogFormat(out, sizeof(out), "a=%{public}d s=%{private}s b=%{public}u", -3, "secret", 7U);
    EXPECT_STREQ(out, "a=-3 s=<private> b=7");
    // A hidden value must still be taken from the argument list: were the pointer skipped, %lld
    // would read it in place of 1 shifted by 40, which is 1099511627776.
    VexLogFormat(out, sizeof(out), "%{private}p then %{public}lld %%", static_cast<void *>(out), 1LL << 40);
    EXPECT_STREQ(out, "<private> then 1099511627776 %");
    // A star takes its own argument first: 4 is the width for 7, and 2 the precision for 3.14159.
    VexLogFormat(out, sizeof(out), "[%*d|%-5s|%.*f|%08.3f]", 4, 7, "ab", 2, 3.14159, 2.5);
    EXPECT_STREQ(out, "[   7|ab   |3.14|0002.500]");
    VexLogFormat(out, sizeof(out), "%{public}zu %{public}c %{public}x %{private}f %{public}s", static_cast<size_t>(9),
        'z', 255U, 1.5, "end");
    EXPECT_STREQ(out, "9 z ff <private> end");
}

TEST(VexLogTest, LongLinesAreCutAndTerminated)
{
    char out[8];
    int length = VexLogFormat(out, sizeof(out), "%{public}s", "0123456789");
    // The result is the length kept, 8 bytes less the terminator, and not the 10 characters the
    // full text would need.
    EXPECT_EQ(length, 7);
    EXPECT_STREQ(out, "0123456");
}

TEST(VexLogTest, EngineMacrosAddFunctionAndLineAndUseTheirDomain)
{
    LogCapture logs;
    // LOGW has to stay on the very next line, since the expected text is built from this number.
    const int line = __LINE__ + 1;
    LOGW("value %{public}d hidden %{private}s", 12, "key");
    SIGNAL_LOGE("med_test", "signal %{public}d", 3);
    auto records = logs.Records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].level, 5);
    EXPECT_EQ(records[0].domain, 0xD002561U);
    EXPECT_EQ(records[0].tag, "LogTest");
    EXPECT_EQ(records[0].text, "TestBody<" + std::to_string(line) + ">: value 12 hidden <private>");
    EXPECT_EQ(records[1].level, 6);
    EXPECT_EQ(records[1].domain, 0xD0014B1U);
    EXPECT_EQ(records[1].tag, "med_test");
    // The signal macro adds no function or line in front of its text.
    EXPECT_EQ(records[1].text, "signal 3");
}

// Runs in a child process, since the threshold is read once per process: logs an information
// and a warning line and exits 0 when standard error got exactly the lines expected.
[[noreturn]] void LogWithThresholdAndExit(const char *threshold, bool infoShown, bool warningShown)
{
    if (threshold == nullptr) {
        unsetenv("VEXLOG_LEVEL");
    } else {
        setenv("VEXLOG_LEVEL", threshold, 1);
    }
    testing::internal::CaptureStderr();
    LOGI("info line");
    LOGW("warning line %{private}s", "secret");
    std::string printed = testing::internal::GetCapturedStderr();
    bool ok = (printed.find("info line\n") != std::string::npos) == infoShown &&
        (printed.find("warning line <private>\n") != std::string::npos) == warningShown &&
        printed.find("secret") == std::string::npos;
    std::exit(ok ? 0 : 1);
}

TEST(VexLogTest, StandardErrorGetsTheLinesAtOrAboveTheThreshold)
{
    // The threadsafe style starts the test program anew for the child, so no threshold read
    // earlier in this process is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *threshold;
        bool infoShown;
        bool warningShown;
    };
    // A warning has level 5, so "6" hides it; an unset or unreadable threshold shows warnings but
    // no information lines.
    for (const Case &c : {Case {nullptr, false, true}, Case {"4", true, true}, Case {"6", false, false},
             Case {"junk", false, true}}) {
        SCOPED_TRACE(c.threshold == nullptr ? "unset" : c.threshold);
        EXPECT_EXIT(LogWithThresholdAndExit(c.threshold, c.infoShown, c.warningShown), testing::ExitedWithCode(0),
            "");
    }
}

}  // namespace
