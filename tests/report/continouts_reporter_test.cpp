/*
 * Runs the continuous wake-up reporter against a real temporary directory and checks the files it
 * leaves behind. A report goes through SetPath, Init, SetInfo, CreateReportDir and SetReportInfo
 * in that order: the directory step makes room among older entries and picks a name, and the last
 * step writes wakeup.json. The remaining tests make one of those steps fail and check the log and
 * what stays on disk.
 */
#include "report/continouts_reporter.h"

#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "report/report_fixture.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

class ContinoutsReporterTest : public WakeupTest::ReportTreeTest {
protected:
    std::string WakeupDir() const { return Root() + "wakeup/"; }

    // Entries older than any made now, named in order from OldName(0) upwards.
    static std::string OldName(int i) { return "20200101000000_" + std::to_string(1000 + i); }
    // Adding 1000 keeps the number at four digits for the counts used here, so sorting by name
    // equals sorting by i: entry 9 is "_1009" and entry 10 is "_1010".
    static void MakeOldEntries(const WakeupTest::TempDir &root, int count)
    {
        for (int i = 0; i < count; ++i) {
            root.Write("wakeup/" + OldName(i) + "/wakeup.json", "{}");
        }
    }

    // Leaves the root to the caller, since only SetPath sets it. The record is written only if
    // CreateReportDir succeeded, so false can come from either step.
    bool Report(const std::string &suffix)
    {
        mReporter.Init("", 0);
        mReporter.SetInfo("channel", 1);
        return mReporter.CreateReportDir(suffix) && mReporter.SetReportInfo(true);
    }

    ContinoutsReporter mReporter;
};

TEST_F(ContinoutsReporterTest, RecordIsUtf8WithoutFinalLineFeed)
{
    mReporter.SetPath(Root() + "report/");
    mReporter.Init("ignored", 100);
    mReporter.SetInfo("CmdWords", "\xe4\xbd\xa0\xe5\xa5\xbd");
    mReporter.SetInfo("channel", 2);
    mReporter.SetInfo("score", "0.90");
    mReporter.SetInfo("Time", "2026-12-27 19:05:01");
    mReporter.SetInfo("DeviceName", "dev");
    mReporter.SetInfo("RomVersion", "1.0");
    mReporter.SetInfo("soundLocation", 3U);
    ASSERT_TRUE(mReporter.CreateReportDir("_1"));
    // False still stores the entry here, whereas the enrolment reporter deletes its run when given
    // false.
    ASSERT_TRUE(mReporter.SetReportInfo(false));
    const std::vector<std::string> names = Names(Root() + "report/wakeup/");
    ASSERT_EQ(names.size(), 1U);
    EXPECT_TRUE(IsCompactTime(names[0].substr(0, 14)) && names[0].substr(14) == "_1") << names[0];
    EXPECT_EQ(mReporter.GetDir(), Root() + "report/wakeup/" + names[0] + "/");
    EXPECT_EQ(Names(mReporter.GetDir()), std::vector<std::string>{"wakeup.json"});
    // Keys come out in byte order, capitals first, not in the order they were set. The reporter
    // adds "sound" itself.
    EXPECT_EQ(Read(mReporter.GetDir() + "wakeup.json"),
        "{\n"
        "\t\"CmdWords\" : \"\xe4\xbd\xa0\xe5\xa5\xbd\",\n"
        "\t\"DeviceName\" : \"dev\",\n"
        "\t\"RomVersion\" : \"1.0\",\n"
        "\t\"Time\" : \"2026-12-27 19:05:01\",\n"
        "\t\"channel\" : 2,\n"
        "\t\"score\" : \"0.90\",\n"
        "\t\"sound\" : \"wakeup.pcm\",\n"
        "\t\"soundLocation\" : 3\n"
        "}");

    // The root stays, and each report starts with a fresh record.
    ASSERT_TRUE(Report("_1"));
    EXPECT_EQ(Read(mReporter.GetDir() + "wakeup.json"), "{\n\t\"channel\" : 1,\n\t\"sound\" : \"wakeup.pcm\"\n}");
}

TEST_F(ContinoutsReporterTest, OldestEntriesMakeRoom)
{
    struct Case {
        int existing;
        size_t deleted;
    };
    // Room is made before the new entry is added, so at most 199 old ones may remain: 250 existing
    // lose 51, leaving 199, and the new one brings the total to 200.
    for (const Case c : {Case{199, 0}, Case{200, 1}, Case{250, 51}}) {
        WakeupTest::TempDir root;
        mReporter.SetPath(root.Path() + "/");
        mLog.Reset();
        MakeOldEntries(root, c.existing);
        ASSERT_TRUE(Report("_0")) << c.existing;
        const std::vector<std::string> names = Names(root.Path() + "/wakeup/");
        EXPECT_EQ(names.size(), 200U) << c.existing;
        // With 51 deleted, the first name left is OldName(51), "20200101000000_1051". The new
        // entry carries today's date and sorts after the old ones.
        EXPECT_EQ(names.front(), OldName(static_cast<int>(c.deleted))) << c.existing;
        const std::string warning =
            "PCM report too many, " + std::to_string(c.existing) + ", maxNum:200";
        // One warning per deleted entry, each quoting the count found at the start rather than a
        // falling one.
        EXPECT_EQ(mLog.Count(warning), c.deleted) << c.existing;
    }
}

TEST_F(ContinoutsReporterTest, FailedPruningStoresNothing)
{
    mReporter.SetPath(Root());
    MakeOldEntries(mDir, 200);
    // A named pipe inside the oldest entry, the first to be deleted, makes its removal fail.
    ASSERT_EQ(mkfifo((WakeupDir() + OldName(0) + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(Report("_0"));
    // WakeupDir() already ends in a slash, so the expected path contains two in a row.
    EXPECT_TRUE(mLog.Has(6, "VQX CloudReporter",
        "remove report dir failed, dir: " + WakeupDir() + "/" + OldName(0)));
    EXPECT_EQ(mReporter.GetDir(), "");
    const std::vector<std::string> names = Names(WakeupDir());
    EXPECT_EQ(names.size(), 200U);
    EXPECT_EQ(names.front(), OldName(0));
}

TEST_F(ContinoutsReporterTest, NoRootNoReport)
{
    EXPECT_FALSE(Report("_0"));
    // Report() stopped at CreateReportDir, so SetReportInfo has to be called directly to reach its
    // own check for an empty directory.
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "wakeup dir make fail"));
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "set report info, report dir empty"));
    EXPECT_EQ(Names(mDir.Path()), std::vector<std::string>{});
}

TEST_F(ContinoutsReporterTest, SameSecondAndSuffixGetTheirOwnDirectory)
{
    mReporter.SetPath(Root());
    // Occupy the names of this second and the next two.
    const std::time_t now = std::time(nullptr);
    // The clock may tick before the reporter reads it, so three consecutive seconds are taken and
    // a collision is still certain if that happens within them.
    for (std::time_t t = now; t < now + 3; ++t) {
        std::tm local{};
        ASSERT_NE(localtime_r(&t, &local), nullptr);
        char name[32];
        ASSERT_GT(std::strftime(name, sizeof(name), "%Y%m%d%H%M%S", &local), 0U);
        mDir.Write(std::string("wakeup/") + name + "_2/wakeup.json", "taken");
    }
    ASSERT_TRUE(Report("_2"));
    const std::string dir = mReporter.GetDir();
    EXPECT_EQ(dir.substr(dir.size() - 5), "_2-1/") << dir;
    EXPECT_EQ(Names(WakeupDir()).size(), 4U);
    for (const std::string &name : Names(WakeupDir())) {
        // Fourteen digits plus "_2" make 16 characters, which selects the three prepared entries;
        // the new name, ending in "_2-1", has 18.
        if (name.size() == 16) {
            EXPECT_EQ(Read(WakeupDir() + name + "/wakeup.json"), "taken");
        }
    }
}

TEST_F(ContinoutsReporterTest, UnwritableRecordDeletesTheEntry)
{
    mReporter.SetPath(Root());
    mReporter.Init("", 0);
    ASSERT_TRUE(mReporter.CreateReportDir("_0"));
    // A directory in the record's place makes opening it for writing fail, even for a user whom
    // file permissions would not stop.
    ASSERT_EQ(mkdir((mReporter.GetDir() + "wakeup.json").c_str(), 0700), 0);
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "fail open json"));
    EXPECT_EQ(Names(WakeupDir()), std::vector<std::string>{});
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_TRUE(mLog.Has("report entry already closed"));
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
