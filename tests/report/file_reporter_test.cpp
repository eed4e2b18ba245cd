/*
 * Checks how stored report entries are read back for sending. GetReportFiles takes enrolment
 * entries first, fills the rest of the requested number with randomly chosen wake-up entries, and
 * returns how many it delivered. Each result carries the record text and the decrypted PCM files,
 * so the tests write encrypted audio that names its entry and compare the two.
 */
#include "file_reporter.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_fixture.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::XorCipher;

class FileReporterTest : public WakeupTest::ReportTreeTest {
protected:
    // An entry with its record and one encrypted PCM file holding the entry's name.
    void Entry(const std::string &kind, const std::string &name)
    {
        // Only "enroll" and "wakeup" are meant as kind, because it names the directory, the record
        // and the PCM file alike.
        const std::string record = kind == "enroll" ? "enroll.json" : "wakeup.json";
        mDir.Write(kind + "/" + name + "/" + record, "{\"name\":\"" + name + "\"}");
        mDir.Write(kind + "/" + name + "/" + kind + ".pcm", XorCipher::Encrypted("pcm of " + name));
    }

    static std::string PcmText(const ReportFilesInfo &info, size_t index = 0)
    {
        return std::string(info.mPcms.at(index).begin(), info.mPcms.at(index).end());
    }

    // The base class is constructed first, so mDir already exists when its path is used here.
    FileReporter mReporter{mDir.Path()};
    std::vector<ReportFilesInfo> mOut;
};

TEST_F(FileReporterTest, CountOutsideOneToHundredIsRefused)
{
    Entry("wakeup", "w1");
    // One element is put in beforehand to show that a refused call leaves the caller's vector
    // alone.
    mOut.resize(1);
    for (int n : {0, -1, 101}) {
        mLog.Reset();
        EXPECT_EQ(mReporter.GetReportFiles(n, mOut), 0) << n;
        EXPECT_EQ(mLog.Records().size(), 1U) << n;
        EXPECT_TRUE(mLog.Has(5, "VQX FileReporter", "number " + std::to_string(n) + " error, return")) << n;
        EXPECT_EQ(mOut.size(), 1U) << n;
    }
    mOut.clear();
    // 100 is the highest number accepted, and the result counts the entries found, not those
    // requested.
    EXPECT_EQ(mReporter.GetReportFiles(100, mOut), 1);
}

TEST_F(FileReporterTest, EnrolmentFirstThenRandomWakeups)
{
    Entry("enroll", "e1");
    const std::set<std::string> wakeups = {"w1", "w2", "w3", "w4", "w5"};
    for (const std::string &name : wakeups) {
        Entry("wakeup", name);
    }
    std::set<std::string> everChosen;
    // Each round picks 2 of 5, so under an even choice one entry is missed with probability 0.6.
    // Over 20 rounds that is about 0.00004 per entry, which makes a chance failure of the final
    // comparison very rare.
    for (int round = 0; round < 20; ++round) {
        mOut.clear();
        ASSERT_EQ(mReporter.GetReportFiles(3, mOut), 3);
        EXPECT_EQ(mOut[0].mType, 0);
        EXPECT_EQ(mOut[0].mJson, "{\"name\":\"e1\"}");
        EXPECT_EQ(PcmText(mOut[0]), "pcm of e1");
        std::set<std::string> chosen;
        for (size_t i = 1; i < mOut.size(); ++i) {
            EXPECT_EQ(mOut[i].mType, 1);
            // Skips the 7 characters of "pcm of " to get the entry's name, which must match the
            // record of the same result.
            const std::string name = PcmText(mOut[i]).substr(7);
            EXPECT_EQ(mOut[i].mJson, "{\"name\":\"" + name + "\"}");
            EXPECT_EQ(wakeups.count(name), 1U);
            chosen.insert(name);
        }
        EXPECT_EQ(chosen.size(), 2U) << "never the same entry twice";
        everChosen.insert(chosen.begin(), chosen.end());
    }
    EXPECT_EQ(everChosen, wakeups);
    EXPECT_EQ(Names(Root() + "wakeup").size(), 5U) << "nothing is removed";
}

TEST_F(FileReporterTest, EnrolmentEntriesCanFillTheRequest)
{
    for (const char *name : {"e1", "e2", "e3"}) {
        Entry("enroll", name);
    }
    Entry("wakeup", "w1");
    EXPECT_EQ(mReporter.GetReportFiles(2, mOut), 2);
    // Two enrolment entries meet the request of two, so the wake-up step is left with 2 - 2 = 0
    // entries to find.
    EXPECT_TRUE(mLog.Has(5, "VQX FileReporter", "number 0 is invalud"));
    EXPECT_NE(PcmText(mOut[0]), PcmText(mOut[1]));
}

TEST_F(FileReporterTest, UnreadableEntriesAreSkippedNotReplaced)
{
    Entry("wakeup", "good");
    mDir.Write("wakeup/nopcm/wakeup.json", "{}");
    mDir.Write("wakeup/plainpcm/wakeup.json", "{}");
    mDir.Write("wakeup/plainpcm/wakeup.pcm", "not encrypted");
    mDir.Write("wakeup/norecord/wakeup.pcm", XorCipher::Encrypted("x"));
    mDir.Write("wakeup/afile", "x");
    // Five are requested and five names exist, but only "good" has both a record and decryptable
    // audio.
    EXPECT_EQ(mReporter.GetReportFiles(5, mOut), 1);
    EXPECT_EQ(PcmText(mOut[0]), "pcm of good");
    EXPECT_TRUE(mLog.Has(5, "VQX FileReporter", "failed to decrypt"));
    // The two without a readable record are "norecord" and the plain file "afile".
    EXPECT_EQ(mLog.Count("fail to read json file!"), 2U);
}

TEST_F(FileReporterTest, EntryContents)
{
    mDir.Write("enroll/e1/enroll.json", std::string(3000, 'j'));
    mDir.Write("enroll/e1/enroll1.pcm", XorCipher::Encrypted("one"));
    mDir.Write("enroll/e1/enroll2.pcm", XorCipher::Encrypted("two"));
    mDir.Write("enroll/e1/empty.pcm", "");
    // This content would decrypt, so only its extension keeps it out of the result.
    mDir.Write("enroll/e1/notes.txt", XorCipher::Encrypted("not pcm"));
    const std::string huge = mDir.File("enroll/e1/huge.pcm");
    { std::ofstream create(huge); }
    std::filesystem::resize_file(huge, 104857601);  // sparse, above the key store's limit
    const int ciphers = mCipher->Calls();
    ASSERT_EQ(mReporter.GetReportFiles(1, mOut), 1);
    // The record text is cut at 2048 bytes; the remaining 952 are dropped without failing the
    // entry.
    EXPECT_EQ(mOut[0].mJson, std::string(2048, 'j'));
    // A multiset, because directory iteration has no fixed order while a file delivered twice must
    // still show.
    std::multiset<std::string> pcms;
    for (size_t i = 0; i < mOut[0].mPcms.size(); ++i) {
        pcms.insert(PcmText(mOut[0], i));
    }
    EXPECT_EQ(pcms, (std::multiset<std::string>{"one", "two"}));
    // One for the empty file and one for the file a byte over 100 MiB.
    EXPECT_EQ(mLog.Count("file size error"), 2U);
    EXPECT_EQ(mCipher->Calls() - ciphers, 2) << "refused files never reach the key store";
}

TEST_F(FileReporterTest, EmptyWakeupDirectoryIsRemovedWhenAskedFor)
{
    ASSERT_TRUE(std::filesystem::create_directories(Root() + "wakeup"));
    ASSERT_TRUE(std::filesystem::create_directories(Root() + "enroll/e1"));
    EXPECT_EQ(mReporter.GetReportFiles(1, mOut), 0);
    // Only the wake-up directory with nothing in it is removed; the enrolment entry stays although
    // it holds no record.
    EXPECT_FALSE(Exists(Root() + "wakeup"));
    EXPECT_TRUE(Exists(Root() + "enroll/e1"));
    mLog.Reset();
    EXPECT_EQ(mReporter.GetReportFiles(1, mOut), 0);
    EXPECT_TRUE(mLog.Has(5, "VQX FileReporter", "fail to get enroll report file"));
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
