/*
 * Runs the enrolment reporter through whole runs on a temporary directory. Init opens an entry
 * directory, each utterance is buffered and then filed by HandleMiddleResult as a PCM file and an
 * element of "wakeups", and SetReportInfo writes enroll.json and closes the run. The tests cover
 * the stored text, which utterances are kept, the cap of two runs, and the state after a run was
 * stored, dropped or could not be written.
 */
#include "report/enroll_reporter.h"

#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "report/report_fixture.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

// The length is given because the text holds zero bytes: 4 leading bytes and 9 letters make 13.
// Without it the string would end after the first byte.
const std::string PCM("\x05\x00\x06\x00utterance", 13);

// Builds the outcome of one utterance. The fixed SNR text shows up in the record as "noiseSPL".
EnrollResult Result(bool asr, bool vpr, int32_t accepted, int32_t failed, bool encrypt = false)
{
    EnrollResult result;
    result.mAsrResult = asr;
    result.mVprOk = vpr;
    result.mAcceptedCount = accepted;
    result.mFailedCount = failed;
    result.mSnr = "12.50";
    result.mEncrypt = encrypt;
    return result;
}

class EnrollReporterTest : public WakeupTest::ReportTreeTest {
protected:
    std::string EnrollDir() const { return Root() + "enroll/"; }

    // A new run with its entry directory; the directory's path.
    std::string Begin()
    {
        mReporter.SetPath(Root());
        mReporter.Init("abc", 0);
        return mReporter.GetDir();
    }

    // Feeds one utterance in the order the reporter needs: buffer, audio, details, then the result
    // that files them. The file number is the sum of accepted and failed attempts, so 1 accepted
    // and 1 failed give enroll2.pcm.
    void Utterance(const EnrollResult &result)
    {
        mReporter.CreatePcm(64);
        mReporter.WritePcm(PCM.data(), static_cast<uint32_t>(PCM.size()));
        mReporter.SetInfo("labels", "{\"BeginFrame\":10,\"EndFrame\":90,\"VprResult\":0}");
        mReporter.SetInfo("toneScore4", 0);
        mReporter.SetInfo("score", "0.50");
        mReporter.SetInfo("wakeupSPL", 0);
        mReporter.HandleMiddleResult(result);
    }

    // One reporter serves every run of a test, so whatever Init fails to clear would show up in
    // the next run.
    EnrollReporter mReporter;
};

TEST_F(EnrollReporterTest, StoredRecordText)
{
    const std::string entry = Begin();
    ASSERT_EQ(Names(EnrollDir()).size(), 1U);
    EXPECT_TRUE(IsCompactTime(Names(EnrollDir())[0]));
    EXPECT_EQ(entry, EnrollDir() + Names(EnrollDir())[0] + "/");
    Utterance(Result(true, true, 1, 0));
    Utterance(Result(false, false, 1, 1));
    ASSERT_TRUE(mReporter.SetReportInfo(true));
    EXPECT_EQ(mReporter.GetDir(), entry);
    EXPECT_EQ(Names(entry), (std::vector<std::string>{"enroll.json", "enroll1.pcm", "enroll2.pcm"}));
    // A template for one element of "wakeups". The labels are stored as a string, not as nested
    // JSON, hence the escaped quotes.
    const std::string utterance = "\t\t{\n"
                                  "\t\t\t\"asrResult\" : \"%s\",\n"
                                  "\t\t\t\"execResult\" : \"true\",\n"
                                  "\t\t\t\"labels\" : \"{\\\"BeginFrame\\\":10,\\\"EndFrame\\\":90,\\\"VprResult\\\":0}\",\n"
                                  "\t\t\t\"noiseSPL\" : \"12.50\",\n"
                                  "\t\t\t\"scene\" : 0,\n"
                                  "\t\t\t\"score\" : \"0.50\",\n"
                                  "\t\t\t\"sound\" : \"enroll%d.pcm\",\n"
                                  "\t\t\t\"text\" : \"abc\",\n"
                                  "\t\t\t\"time\" : \"TIME\",\n"
                                  "\t\t\t\"toneScore4\" : 0,\n"
                                  "\t\t\t\"type\" : \"reg\",\n"
                                  "\t\t\t\"vprResult\" : \"%s\",\n"
                                  "\t\t\t\"wakeupSPL\" : 0\n"
                                  "\t\t}";
    // The order of the replacements matters: the first "%s" is asrResult, and only once it is gone
    // does the same search find vprResult.
    auto entryText = [&utterance](const char *asr, int n, const char *vpr) {
        std::string text = utterance;
        text.replace(text.find("%s"), 2, asr);
        text.replace(text.find("%d"), 2, std::to_string(n));
        text.replace(text.find("%s"), 2, vpr);
        return text;
    };
    // The details set for an utterance also stay at the top level of the record, beside the list.
    // Time stamps are masked because they depend on the clock.
    EXPECT_EQ(MaskTimes(Read(entry + "enroll.json")),
        "{\n"
        "\t\"labels\" : \"{\\\"BeginFrame\\\":10,\\\"EndFrame\\\":90,\\\"VprResult\\\":0}\",\n"
        "\t\"score\" : \"0.50\",\n"
        "\t\"text\" : \"abc\",\n"
        "\t\"toneScore4\" : 0,\n"
        "\t\"wakeupSPL\" : 0,\n"
        "\t\"wakeups\" : \n"
        "\t[\n" +
            entryText("true", 1, "true") + ",\n" + entryText("false", 2, "false") +
            "\n"
            "\t]\n"
            "}\n");
}

TEST_F(EnrollReporterTest, WhichUtterancesAreReported)
{
    struct Case {
        EnrollResult result;
        const char *file;  // nullptr: not reported
        std::string content;
    };
    // With three failures and no voice-print success nothing is kept, even if the speech result
    // was good; with two failures the utterance is still filed. A voice-print success is filed
    // even after five failures. The last row checks that the encrypt flag changes the stored
    // bytes.
    const Case cases[] = {
        {Result(false, false, 0, 3), nullptr, ""},
        {Result(true, false, 1, 3), nullptr, ""},
        {Result(false, false, 0, 2), "enroll2.pcm", PCM},
        {Result(true, true, 2, 1), "enroll3.pcm", PCM},
        {Result(true, true, 0, 5), "enroll5.pcm", PCM},
        {Result(true, true, 1, 0, true), "enroll1.pcm", WakeupTest::XorCipher::Encrypted(PCM)},
    };
    for (const Case &c : cases) {
        WakeupTest::TempDir root;
        mReporter.SetPath(root.Path() + "/");
        mReporter.Init("abc", 0);
        const std::string entry = mReporter.GetDir();
        // A leftover file shows how far the reporter cleans up: it survives beside a filed
        // utterance but is gone when the utterance is not reported.
        root.Write(entry.substr(root.Path().size() + 1) + "report.pcm", "stale");
        Utterance(c.result);
        std::vector<std::string> expected;
        if (c.file != nullptr) {
            expected = {c.file, "report.pcm"};
            EXPECT_EQ(Read(entry + c.file), c.content) << c.file;
        }
        // Names() is also empty for a missing directory, so the unreported rows pass whether the
        // entry was emptied or removed.
        EXPECT_EQ(Names(entry), expected) << c.result.mFailedCount;
        mReporter.DeleteDir();
    }
}

TEST_F(EnrollReporterTest, CapOfStoredRunsAndDeleteDirKeepsThem)
{
    // Two stored runs already reach the cap. Unlike wake-up entries, old runs are not deleted to
    // make room; the new run simply gets no directory.
    mDir.Write("enroll/a/enroll.json", "{}");
    mDir.Write("enroll/b/enroll.json", "{}");
    Begin();
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "PCM report too many, 2, maxNum:2"));
    EXPECT_EQ(mReporter.GetDir(), "");
    // The whole sequence still runs without a directory, and the failure is returned by
    // SetReportInfo.
    Utterance(Result(true, true, 1, 0));
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_TRUE(mLog.Has(5, "VQX CloudReporter", "set report info, pcm or report dir is null"));
    mReporter.DeleteDir();  // cancel: only an entry of this run would go
    EXPECT_EQ(Names(EnrollDir()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(EnrollReporterTest, StoredRunIsClosedUntilTheNextInit)
{
    const std::string entry = Begin();
    Utterance(Result(true, true, 1, 0));
    ASSERT_TRUE(mReporter.SetReportInfo(true));
    const std::string record = Read(entry + "enroll.json");
    // A second run without a new report path.
    Utterance(Result(true, true, 1, 0));
    mReporter.WriteBorder(1, 2);
    EXPECT_FALSE(mReporter.SavePcm(false, "enroll9.pcm"));
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    // Four messages in total, for the second Utterance call and the three direct calls after it.
    EXPECT_EQ(mLog.Count("report entry already closed"), 4U);
    EXPECT_EQ(Read(entry + "enroll.json"), record);
    EXPECT_EQ(Names(entry), (std::vector<std::string>{"enroll.json", "enroll1.pcm"}));
    EXPECT_EQ(mReporter.GetDir(), entry);

    // The stored run took the root with it.
    mReporter.Init("abc", 0);
    // Init without a new SetPath finds no root, so each run to be stored needs its own SetPath, as
    // Begin() does.
    EXPECT_TRUE(mLog.Has(4, "VQX CloudReporter", "report dir make fail"));
    EXPECT_EQ(mReporter.GetDir(), "");
}

TEST_F(EnrollReporterTest, DroppedOrUnwritableRunIsDeleted)
{
    Begin();
    Utterance(Result(true, true, 1, 0));
    // False discards the run: the entry is deleted together with the PCM file already in it.
    EXPECT_FALSE(mReporter.SetReportInfo(false));
    EXPECT_EQ(Names(EnrollDir()), std::vector<std::string>{});

    const std::string entry = Begin();
    Utterance(Result(true, true, 1, 0));
    // A directory named enroll.json blocks the record, and the entry must then go as a whole.
    ASSERT_EQ(mkdir((entry + "enroll.json").c_str(), 0700), 0);
    EXPECT_FALSE(mReporter.SetReportInfo(true));
    EXPECT_TRUE(mLog.Has(4, "VQX CloudReporter", "fail open json"));
    EXPECT_EQ(Names(EnrollDir()), std::vector<std::string>{});
}

TEST_F(EnrollReporterTest, TwoRunsInOneSecondGetTwoDirectories)
{
    const std::string first = Begin();
    EnrollReporter second;
    second.SetPath(Root());
    second.Init("abc", 0);
    EXPECT_NE(second.GetDir(), first);
    EXPECT_EQ(Names(EnrollDir()).size(), 2U);
    // The shorter name sorts first, so index 0 is the first run even when the second one is the
    // same stamp followed by "-1".
    const std::string firstName = Names(EnrollDir())[0];
    // The clock may tick between the two Init calls, giving two different stamps and no suffix.
    // "-1" is therefore expected only when the paths agree up to the end of the 14-digit stamp.
    if (second.GetDir().compare(0, EnrollDir().size() + 14, first, 0, EnrollDir().size() + 14) == 0) {
        EXPECT_EQ(second.GetDir(), EnrollDir() + firstName + "-1/");
    }
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
