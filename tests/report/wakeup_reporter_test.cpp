/*
 * Takes WakeupReporter through recognitions on a temporary tree. SetPath and Init start an entry,
 * WritePcm buffers the audio, CreateReportDir makes the entry's directory, SavePcm stores the
 * buffer, and SetReportInfo either writes wakeup.json or deletes the directory. Begin and Store
 * drive that order, while ExpectNothingStored repeats the steps after a failed Init and expects
 * refusal. Storing an entry forgets the root, so SetPath must be called again before the next
 * Init. Failures are provoked by real obstacles such as size limits or a directory standing where
 * a file should go.
 */
#include "report/wakeup_reporter.h"

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "report/report_fixture.h"
#include "utils/file_size_limit.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

// Names entries after a stamp the test chooses instead of the clock.
class StampedWakeupReporter : public WakeupReporter {
public:
    void InitAt(const std::string &stamp, const std::string &text, uint32_t size)
    {
        Init(text, size);
        // An empty stamp is left empty, because filling it in would make a failed start look like
        // an open entry.
        if (!mTimestamp.empty()) {
            mTimestamp = stamp;
        }
    }
};

const std::string STAMP = "20261227190501";
// Includes bytes outside printable text to show that the audio is stored as binary: 2 + 9 + 1 = 12
// bytes.
const std::string PCM("\x01\x02pcm bytes\xff", 12);

class WakeupReporterTest : public WakeupTest::ReportTreeTest {
protected:
    std::string WakeupDir() const { return Root() + "wakeup/"; }

    // One recognition with its PCM, up to its entry directory.
    void Begin(StampedWakeupReporter &reporter)
    {
        // The root has to be set before Init, which looks for its directory below it.
        reporter.SetPath(Root());
        reporter.InitAt(STAMP, "abc", 64);
        reporter.WritePcm(PCM.data(), static_cast<uint32_t>(PCM.size()));
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(reporter.CreateReportDir(""));
    }

    // One recognition up to the stored record; the result of SetReportInfo(true).
    bool Store(StampedWakeupReporter &reporter, bool encrypt = false)
    {
        Begin(reporter);
        // The record is attempted only after the PCM was saved, so false can come from either
        // step.
        return reporter.SavePcm(encrypt, "/wakeup.pcm") && reporter.SetReportInfo(true);
    }

    // A recognition whose every storing step fails.
    void ExpectNothingStored()
    {
        mReporter.WritePcm(PCM.data(), static_cast<uint32_t>(PCM.size()));
        EXPECT_FALSE(mReporter.CreateReportDir(""));
        EXPECT_FALSE(mReporter.SavePcm(false, "/wakeup.pcm"));
        EXPECT_FALSE(mReporter.SetReportInfo(true));
    }

    StampedWakeupReporter mReporter;
};

TEST_F(WakeupReporterTest, StoredRecordText)
{
    mReporter.SetPath(Root());
    mReporter.InitAt(STAMP, "\xe9\x9d\x92\xe7\xa9\x97", 64);  // two Chinese characters
    mReporter.SetInfo("toneScore1", "true");
    // Numbers must stay numbers in the record and texts stay quoted, even a text such as "0.93".
    mReporter.SetInfo("toneScore2", 7U);
    mReporter.SetInfo("toneScore3", -1);
    mReporter.SetInfo("score", "0.93");
    mReporter.SetInfo("wakeupSPL", 45);
    mReporter.SetInfo("asrScoreInfo", "1,2");
    mReporter.SetInfo("e2eScoreInfo", "N/A");
    mReporter.SetInfo("labels", "{\"SNR\":\"12.00\"}");
    mReporter.SetInfo("scene", 3);
    mReporter.SetInfo("noiseSPL", "12.00");
    mReporter.SetInfo("execResult", "true");
    mReporter.WritePcm(PCM.data(), static_cast<uint32_t>(PCM.size()));
    ASSERT_TRUE(mReporter.CreateReportDir(""));
    ASSERT_TRUE(mReporter.SavePcm(false, "/wakeup.pcm"));
    ASSERT_TRUE(mReporter.SetReportInfo(true));

    EXPECT_EQ(mReporter.GetDir(), WakeupDir() + STAMP + "/");
    EXPECT_EQ(Names(WakeupDir() + STAMP), (std::vector<std::string>{"wakeup.json", "wakeup.pcm"}));
    EXPECT_EQ(MaskTimes(Read(WakeupDir() + STAMP + "/wakeup.json")),
        "{\n"
        "\t\"wakeups\" : \n"
        "\t[\n"
        "\t\t{\n"
        "\t\t\t\"asrResult\" : \"false\",\n"
        "\t\t\t\"asrScoreInfo\" : \"1,2\",\n"
        "\t\t\t\"e2eScoreInfo\" : \"N/A\",\n"
        "\t\t\t\"execResult\" : \"true\",\n"
        "\t\t\t\"labels\" : \"{\\\"SNR\\\":\\\"12.00\\\"}\",\n"
        "\t\t\t\"noiseSPL\" : \"12.00\",\n"
        "\t\t\t\"scene\" : 3,\n"
        "\t\t\t\"score\" : \"0.93\",\n"
        "\t\t\t\"sound\" : \"wakeup.pcm\",\n"
        "\t\t\t\"text\" : \"\\u9752\\u7a57\",\n"
        "\t\t\t\"time\" : \"TIME\",\n"
        "\t\t\t\"toneScore1\" : \"true\",\n"
        "\t\t\t\"toneScore2\" : 7,\n"
        "\t\t\t\"toneScore3\" : -1,\n"
        "\t\t\t\"type\" : \"wkp\",\n"
        "\t\t\t\"vprResult\" : \"false\",\n"
        "\t\t\t\"wakeupSPL\" : 45\n"
        "\t\t}\n"
        "\t]\n"
        "}\n");
}

TEST_F(WakeupReporterTest, PcmIsStoredPlainOrThroughTheKeyStore)
{
    for (bool encrypt : {false, true}) {
        // A fresh root per pass, since the same stamp under one root would give the second entry a
        // suffixed directory.
        WakeupTest::TempDir root;
        StampedWakeupReporter reporter;
        reporter.SetPath(root.Path() + "/");
        reporter.InitAt(STAMP, "abc", 64);
        reporter.WritePcm(PCM.data(), static_cast<uint32_t>(PCM.size()));
        ASSERT_TRUE(reporter.CreateReportDir(""));
        ASSERT_TRUE(reporter.SavePcm(encrypt, "/wakeup.pcm"));
        ASSERT_TRUE(reporter.SetReportInfo(true));
        EXPECT_EQ(Read(reporter.GetDir() + "wakeup.pcm"), encrypt ? WakeupTest::XorCipher::Encrypted(PCM) : PCM)
            << encrypt;
    }
}

TEST_F(WakeupReporterTest, StoredEntryForgetsTheRootAndIsClosed)
{
    ASSERT_TRUE(Store(mReporter));
    const std::string stored = mReporter.GetDir();
    const std::string record = Read(stored + "wakeup.json");
    EXPECT_FALSE(mReporter.SavePcm(false, "/wakeup.pcm"));
    // WriteBorder returns nothing, so its refusal shows up just in the log count of 3.
    mReporter.WriteBorder(1, 2);
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_EQ(mLog.Count("report entry already closed"), 3U);
    EXPECT_EQ(mReporter.GetDir(), stored);

    // The next recognition has no root: nothing is written, into the old entry or elsewhere.
    mReporter.Init("abc", 64);
    EXPECT_TRUE(mLog.Has(4, "VQX CloudReporter", "report dir make fail"));
    // The old path must be gone; if it remained, the next recognition could write over the stored
    // entry.
    EXPECT_EQ(mReporter.GetDir(), "");
    ExpectNothingStored();
    EXPECT_EQ(Names(WakeupDir()), std::vector<std::string>{STAMP});
    EXPECT_EQ(Names(stored), (std::vector<std::string>{"wakeup.json", "wakeup.pcm"}));
    EXPECT_EQ(Read(stored + "wakeup.json"), record);
}

TEST_F(WakeupReporterTest, FailedInitNeverReusesTheStoredEntry)
{
    ASSERT_TRUE(Store(mReporter));
    const std::string stored = mReporter.GetDir();
    // A root whose sub-directory cannot be made: a plain file stands in its place.
    WakeupTest::TempDir other;
    other.Write("wakeup", "file");
    // Here a root is given, so Init gets further than with no root and fails at the sub-directory,
    // with a different log line.
    mReporter.SetPath(other.Path() + "/");
    mReporter.Init("abc", 64);
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "wakeup dir make fail"));
    ExpectNothingStored();
    EXPECT_EQ(Names(stored), (std::vector<std::string>{"wakeup.json", "wakeup.pcm"}));
    EXPECT_EQ(Names(WakeupDir()), std::vector<std::string>{STAMP});
}

TEST_F(WakeupReporterTest, TwoRecognitionsInOneSecondGetTwoDirectories)
{
    ASSERT_TRUE(Store(mReporter));
    // Uses the same stamp, so the directory gets the suffix "-1". Encrypting this one makes an
    // overwritten first PCM show up in the comparison at the end.
    ASSERT_TRUE(Store(mReporter, true));
    EXPECT_EQ(mReporter.GetDir(), WakeupDir() + STAMP + "-1/");
    for (const std::string &name : {STAMP, STAMP + "-1"}) {
        EXPECT_EQ(Names(WakeupDir() + name), (std::vector<std::string>{"wakeup.json", "wakeup.pcm"})) << name;
    }
    EXPECT_EQ(Read(WakeupDir() + STAMP + "/wakeup.pcm"), PCM);
}

TEST_F(WakeupReporterTest, EntryNamedAfterTheRecognitionStart)
{
    mReporter.SetPath(Root());
    // Plain Init keeps the clock's stamp, which InitAt would replace.
    mReporter.Init("abc", 64);
    mReporter.WritePcm(PCM.data(), static_cast<uint32_t>(PCM.size()));
    ASSERT_TRUE(mReporter.CreateReportDir(""));
    const std::vector<std::string> names = Names(WakeupDir());
    ASSERT_EQ(names.size(), 1U);
    EXPECT_TRUE(IsCompactTime(names[0])) << names[0];
    EXPECT_FALSE(mReporter.CreateReportDir("")) << "one directory per entry";
}

TEST_F(WakeupReporterTest, DroppedOrIncompleteEntriesAreDeleted)
{
    struct Case {
        const char *name;
        bool savePcm;
        bool closePcm;
        bool save;
    };
    // An entry survives only if its PCM was saved, its buffer is still open and the caller wants
    // it. Closing the buffer spoils the entry even when the PCM file is already on disk.
    const Case cases[] = {
        {"dropped", true, false, false},
        {"pcm never saved", false, false, true},
        {"pcm buffer gone", true, true, true},
        {"pcm buffer gone, dropped", true, true, false},
    };
    for (const Case &c : cases) {
        StampedWakeupReporter reporter;
        Begin(reporter);
        if (c.savePcm) {
            ASSERT_TRUE(reporter.SavePcm(false, "/wakeup.pcm")) << c.name;
        }
        if (c.closePcm) {
            reporter.Close();
        }
        EXPECT_FALSE(reporter.SetReportInfo(c.save)) << c.name;
        EXPECT_EQ(Names(WakeupDir()), std::vector<std::string>{}) << c.name;
        // Deleting the directory also ends the entry, so a later save must be refused.
        EXPECT_FALSE(reporter.SavePcm(false, "/wakeup.pcm")) << c.name;
    }
}

TEST_F(WakeupReporterTest, FullDiskLeavesNoEntry)
{
    struct Case {
        const char *name;
        bool encrypt;
        rlim_t limit;
        bool pcmSaved;
    };
    // Four bytes are too few for the 12 bytes of PCM, so that step fails. With 64 the PCM fits but
    // the JSON record does not, which moves the failure to SetReportInfo.
    const Case cases[] = {
        {"plain pcm", false, 4, false},
        {"encrypted pcm", true, 4, false},
        {"record", false, 64, true},
    };
    for (const Case &c : cases) {
        StampedWakeupReporter reporter;
        Begin(reporter);
        {
            WakeupTest::FileSizeLimit limit(c.limit);
            EXPECT_EQ(reporter.SavePcm(c.encrypt, "/wakeup.pcm"), c.pcmSaved) << c.name;
            if (!c.pcmSaved) {
                EXPECT_FALSE(Exists(reporter.GetDir() + "wakeup.pcm")) << c.name;
            }
            // Runs while the limit still holds, so the record case fails in writing and the
            // deletion has to work under the same conditions.
            EXPECT_FALSE(reporter.SetReportInfo(true)) << c.name;
        }
        EXPECT_EQ(Names(WakeupDir()), std::vector<std::string>{}) << c.name;
    }
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "fail write json"));
}

TEST_F(WakeupReporterTest, RecordThatCannotBeOpenedDeletesTheEntry)
{
    Begin(mReporter);
    ASSERT_TRUE(mReporter.SavePcm(false, "/wakeup.pcm"));
    // A directory under the record's name makes the open fail, and the clean-up then has to remove
    // a sub-directory as well.
    ASSERT_EQ(mkdir((mReporter.GetDir() + "wakeup.json").c_str(), 0700), 0);
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "fail open json"));
    EXPECT_EQ(Names(WakeupDir()), std::vector<std::string>{});
}

TEST_F(WakeupReporterTest, CapOfStoredEntries)
{
    // Plain files count towards the cap just as entry directories do.
    for (int i = 0; i < 101; ++i) {
        mDir.Write("wakeup/old" + std::to_string(i), "");
    }
    ASSERT_TRUE(Store(mReporter)) << "101 entries leave room";
    mReporter.SetPath(Root());
    mReporter.Init("abc", 64);
    // The 101 old names plus the entry just stored reach the maximum of 102, so this start is
    // refused and the count stays there.
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "PCM report too many, 102, maxNum:102"));
    EXPECT_EQ(mReporter.GetDir(), "");
    ExpectNothingStored();
    EXPECT_TRUE(mLog.Has(4, "VQX CloudReporter", "save pcm, pcm file is null, or report dir empty"));
    EXPECT_EQ(Names(WakeupDir()).size(), 102U);
}

TEST_F(WakeupReporterTest, PcmBufferKeepsWholeWritesAndTakesBorders)
{
    mReporter.SetPath(Root());
    // The capacity is 8 bytes: 3 + 5 fill it exactly, and one more byte would make 9.
    mReporter.InitAt(STAMP, "abc", 8);
    mReporter.WriteBorder(10, 90);  // nothing written yet
    mReporter.WritePcm("abc", 3);
    mReporter.WriteBorder(10, 90);  // fewer than two samples
    mReporter.WritePcm("defgh", 5);
    mReporter.WritePcm("i", 1);  // beyond the capacity: refused whole
    ASSERT_TRUE(mReporter.CreateReportDir(""));
    ASSERT_TRUE(mReporter.SavePcm(false, "/wakeup.pcm"));
    EXPECT_EQ(Read(mReporter.GetDir() + "wakeup.pcm"), "abcdefgh");

    mReporter.SetPath(Root());
    // The first entry was not finished with SetReportInfo. Init must still begin with an empty
    // buffer, since the old 8 bytes would leave no room for these 6.
    mReporter.InitAt("20261227190502", "abc", 8);
    mReporter.WritePcm("abcdef", 6);
    mReporter.WriteBorder(10, 90);
    ASSERT_TRUE(mReporter.CreateReportDir(""));
    ASSERT_TRUE(mReporter.SavePcm(false, "/wakeup.pcm"));
    // The two borders overwrite the first two 16-bit samples in the machine's byte order, so 4 of
    // the 6 bytes change and "ef" remains.
    const int16_t borders[] = {10, 90};
    EXPECT_EQ(Read(mReporter.GetDir() + "wakeup.pcm"),
        std::string(reinterpret_cast<const char *>(borders), sizeof(borders)) + "ef");
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
