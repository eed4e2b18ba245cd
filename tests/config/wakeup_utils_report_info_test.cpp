/*
 * Checks the two functions that rewrite a stored JSON report: SetReportInfo, which puts the host's
 * object around the stored wakeups, and SetReportExecResult, which changes one field of the first
 * record. Each test writes a file, calls the function and compares the whole file text. Neither
 * function's result is inspected, so failures show only in the log and in an unchanged file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/file_contents.h"
#include "config/wakeup_utils.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::ReadFile;
class SetReportInfoTest : public ::testing::Test {
protected:
    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
};

TEST_F(SetReportInfoTest, KeepsTheStoredRecordsUnderTheHostObject)
{
    std::string path = dir.Write("wakeup.json", "{\n  \"wakeups\": [{\"r\": 1}, {\"r\": \"二\"}],\n  \"old\": true\n}");
    WakeupUtils::SetReportInfo(R"({"reportInfo": {"a": 1, "wakeups": []}, "other": 2})", path);
    // The stored wakeups replace the host's empty list, while the stored member old and the host's
    // member other are dropped. The output is compact and keeps non-ASCII text unescaped.
    EXPECT_EQ(ReadFile(path), R"({"a":1,"wakeups":[{"r":1},{"r":"二"}]})");
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(SetReportInfoTest, LeavesTheFileAloneOnBadInput)
{
    struct Case {
        const char *text;
        const char *stored;
        const char *error;
    };
    // The stored text must be an object with a wakeups member, and reportInfo must be an object. A
    // null error marks host text that has no reportInfo member, where only the unchanged file is
    // checked.
    const Case cases[] = {
        {R"({"reportInfo": {"a": 1}})", R"({"records": []})", "set report info, Parse wakeup json"},
        {R"({"reportInfo": {"a": 1}})", R"([{"wakeups": []}])", "set report info, Parse wakeup json"},
        {R"({"reportInfo": {"a": 1}})", R"({"wakeups": [)", "set report info, Parse wakeup json"},
        {R"({"reportInfo": "text"})", R"({"wakeups": []})", "set report info, report info is not an object"},
        {R"({"other": {"a": 1}})", R"({"wakeups": []})", nullptr},
        {R"(["reportInfo"])", R"({"wakeups": []})", nullptr},
        {"not json", R"({"wakeups": []})", nullptr},
    };
    for (const Case &c : cases) {
        logs.Reset();
        std::string path = dir.Write("enroll.json", c.stored);
        WakeupUtils::SetReportInfo(c.text, path);
        EXPECT_EQ(ReadFile(path), c.stored) << c.text;
        if (c.error != nullptr) {
            EXPECT_TRUE(logs.Has(c.error)) << c.text;
        }
    }
    WakeupUtils::SetReportInfo(R"({"reportInfo": {"a": 1}})", "");
    WakeupUtils::SetReportInfo(R"({"reportInfo": {"a": 1}})", dir.File("absent.json"));
    // A missing file is not created.
    EXPECT_FALSE(ReadFile(dir.File("absent.json")).size() > 0);
}

TEST_F(SetReportInfoTest, FileThatCannotBeReplacedKeepsItsContents)
{
    // The name leaves no room for the temporary file's suffix.
    std::string path = dir.Write(std::string(250, 'w'), R"({"wakeups": [1]})");
    WakeupUtils::SetReportInfo(R"({"reportInfo": {"a": 1}})", path);
    EXPECT_EQ(ReadFile(path), R"({"wakeups": [1]})");
    EXPECT_TRUE(logs.Has("fail open json"));
}

TEST_F(SetReportInfoTest, ReplacedFileKeepsItsMode)
{
    // A replacement file starts with a mode of its own, so the old one has to be carried over. Two
    // different modes show that the result is not just a fixed default.
    for (mode_t mode : {0640, 0604}) {
        std::string path = dir.Write("wakeup.json", R"({"wakeups": []})");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        WakeupUtils::SetReportInfo(R"({"reportInfo": {"a": 1}})", path);
        EXPECT_EQ(ReadFile(path), R"({"a":1,"wakeups":[]})");
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode);
    }
}

TEST_F(SetReportInfoTest, ReadOnlyFileKeepsItsContents)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write a read-only file";
    }
    std::string path = dir.Write("wakeup.json", R"({"wakeups": []})");
    // Renaming over a file needs write permission on the directory, not on the file, so mode 0444
    // would not by itself prevent a replacement.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    WakeupUtils::SetReportInfo(R"({"reportInfo": {"a": 1}})", path);
    EXPECT_EQ(ReadFile(path), R"({"wakeups": []})");
    EXPECT_TRUE(logs.Has("fail open json"));
}

TEST_F(SetReportInfoTest, ExecResultIsSetOnTheFirstStoredRecord)
{
    // The string "false" becomes a real boolean, the second record gains no field, and members
    // beside wakeups survive, unlike with SetReportInfo.
    std::string path = dir.Write("wakeup.json", R"({"wakeups": [{"execResult": "false", "r": 1}, {"r": 2}], "x": "二"})");
    WakeupUtils::SetReportExecResult(path, true);
    EXPECT_EQ(ReadFile(path), R"({"wakeups":[{"execResult":true,"r":1},{"r":2}],"x":"二"})");
    WakeupUtils::SetReportExecResult(path, false);
    EXPECT_EQ(ReadFile(path), R"({"wakeups":[{"execResult":false,"r":1},{"r":2}],"x":"二"})");
    EXPECT_TRUE(logs.Records().empty());
}

TEST_F(SetReportInfoTest, ExecResultLeavesARecordWithoutWakeUpsAlone)
{
    // The first record must be an object inside a wakeups array inside a top-level object. These
    // texts break that in turn, with an empty list, a number as record, an object as list, a
    // missing member, an outer array and malformed JSON.
    for (const char *stored : {R"({"wakeups": []})", R"({"wakeups": [1]})", R"({"wakeups": {}})", R"({"other": []})",
             R"([{"wakeups": [{}]}])", R"({"wakeups": [{}])"}) {
        logs.Reset();
        std::string path = dir.Write("wakeup.json", stored);
        WakeupUtils::SetReportExecResult(path, true);
        EXPECT_EQ(ReadFile(path), stored);
        EXPECT_TRUE(logs.Has(6, "WakeupUtils", "Parse wakeup json")) << stored;
    }
    WakeupUtils::SetReportExecResult(dir.File("absent.json"), true);
    EXPECT_FALSE(ReadFile(dir.File("absent.json")).size() > 0);
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
