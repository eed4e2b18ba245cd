/*
 * Exercises WakeupDebug against real files in a temporary tree: the PCM dump stream, decryption of
 * one file or a whole directory, directory recreation, clearing of beta data and the enrolment
 * template. The tests share the fixture's mDir tree, its log capture and one WakeupDebug per test,
 * and judge a call by the files or log lines it leaves. The dump calls depend on order, since
 * bytes reach the disk just between a successful create and the close or reset.
 */
#include "wakeup_debug.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_fixture.h"
#include "utils/file_size_limit.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::XorCipher;

class WakeupDebugTest : public WakeupTest::ReportTreeTest {
protected:
    WakeupDebug mDebug;
};

TEST_F(WakeupDebugTest, DumpWritesOnlyWhileOpen)
{
    const std::string path = mDir.File("tmp.pcm");
    mDebug.WriteDebugPcm("early", 5);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(mDebug.IsDebugPcmOk());

    mDebug.CreateDebugPcmForEnroll(path);
    mDebug.WriteDebugPcm("abc", 3);
    mDebug.WriteDebugPcm("de", 2);
    EXPECT_TRUE(mDebug.IsDebugPcmOk());
    mDebug.CloseDebugPcm();
    EXPECT_FALSE(mDebug.IsDebugPcmOk());
    // Comes after the close, so it has to be dropped: the file keeps the 3 + 2 bytes written while
    // it was open.
    mDebug.WriteDebugPcm("late", 4);
    EXPECT_EQ(Read(path), "abcde");

    mDebug.CreateDebugPcmForEnroll(path);
    mDebug.CreateDebugPcmForEnroll(path);  // closes the first stream and truncates again
    EXPECT_EQ(Read(path), "");
    mDebug.WriteDebugPcm("x", 1);
    // Reset has to close the stream as CloseDebugPcm does, so that "x" is on disk when it is read
    // back.
    mDebug.Reset();
    EXPECT_EQ(Read(path), "x");
    mDebug.Reset();  // nothing open: nothing happens
}

TEST_F(WakeupDebugTest, DumpThatCannotOpenOrWriteIsNotOk)
{
    // The parent directory does not exist, so the open fails, and the write and close that follow
    // must cope without a stream.
    mDebug.CreateDebugPcmForEnroll(mDir.File("missing/tmp.pcm"));
    EXPECT_FALSE(mDebug.IsDebugPcmOk());
    mDebug.WriteDebugPcm("abc", 3);
    mDebug.CloseDebugPcm();

    const std::string path = mDir.File("tmp.pcm");
    mDebug.CreateDebugPcmForEnroll(path);
    {
        // Ten bytes do not fit into four, so the state turns bad although the stream opened
        // normally.
        WakeupTest::FileSizeLimit limit(4);
        mDebug.WriteDebugPcm("0123456789", 10);
        EXPECT_FALSE(mDebug.IsDebugPcmOk()) << "a truncated dump is never good";
    }
    mDebug.CloseDebugPcm();
}

TEST_F(WakeupDebugTest, DecryptToFile)
{
    // The explicit length keeps the embedded zero byte, at which a plain C string would end.
    const std::string plain("\x01\x00pcm", 5);
    const std::string encrypted = mDir.Write("in.pcm", XorCipher::Encrypted(plain));
    ASSERT_TRUE(mDebug.DecryptToFile(encrypted, mDir.File("out.pcm")));
    EXPECT_EQ(Read(mDir.File("out.pcm")), plain);

    struct Case {
        const char *name;
        std::string source;
        std::string target;
    };
    const Case cases[] = {
        {"empty source", mDir.Write("empty.pcm", ""), mDir.File("t1")},
        {"missing source", mDir.File("absent.pcm"), mDir.File("t2")},
        {"not encrypted", mDir.Write("plain.pcm", plain), mDir.File("t3")},
        {"target not openable", encrypted, mDir.File("missing/t4")},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(mDebug.DecryptToFile(c.source, c.target)) << c.name;
        EXPECT_FALSE(Exists(c.target)) << c.name;
    }

    const std::string large = mDir.Write("large.pcm", XorCipher::Encrypted(std::string(1000, 'p')));
    // Declared after the source is written, because the limit would cut that file too. The 1000
    // decrypted bytes then stop at 100 and the partial target must be removed.
    WakeupTest::FileSizeLimit limit(100);
    EXPECT_FALSE(mDebug.DecryptToFile(large, mDir.File("t5")));
    EXPECT_FALSE(Exists(mDir.File("t5"))) << "no partial target";
}

TEST_F(WakeupDebugTest, CopyAndDecryptEveryEntry)
{
    const std::vector<std::string> names = {"a.pcm", "b.pcm", "c.pcm"};
    for (const std::string &name : names) {
        mDir.Write("src/" + name, XorCipher::Encrypted("plain " + name));
    }
    // Creates the target directory and adds one entry that the copy must leave alone, hence 4
    // names below: three copies and "keep".
    mDir.Write("dst/keep", "");
    mDebug.CopyAndDecrypt(mDir.File("src/"), mDir.File("dst/"));
    for (const std::string &name : names) {
        EXPECT_EQ(Read(mDir.File("dst/" + name)), "plain " + name);
    }
    EXPECT_EQ(Names(mDir.File("dst")).size(), 4U);
    mDebug.CopyAndDecrypt(mDir.File("absent/"), mDir.File("dst/"));
}

TEST_F(WakeupDebugTest, RecreateDir)
{
    mDir.Write("full/a", "1");
    mDir.Write("full/sub/b", "2");
    EXPECT_TRUE(mDebug.RecreateDir(mDir.File("full")));
    EXPECT_EQ(Names(mDir.File("full")), std::vector<std::string>{});
    EXPECT_TRUE(mDebug.RecreateDir(mDir.File("new")));
    EXPECT_TRUE(Exists(mDir.File("new")));
    // RecreateDir makes a single level, so an absent parent is a failure.
    EXPECT_FALSE(mDebug.RecreateDir(mDir.File("missing/deeper")));
    EXPECT_TRUE(mLog.Has(5, "VQX WakeupDebug", "make dir fail"));
}

TEST_F(WakeupDebugTest, BetaDataAndUnusedHooks)
{
    mDir.Write("beta/wakeup/data.pcm", "x");
    mDir.Write("beta/other", "y");
    mDebug.ClearBetaData();  // no beta-data directory by default
    EXPECT_TRUE(Exists(mDir.File("beta/wakeup/data.pcm")));
    WakeupDebug beta(mDir.File("beta"));
    // Removes the "wakeup" subtree and leaves its sibling "other"; the second call finds nothing
    // to remove.
    beta.ClearBetaData();
    EXPECT_EQ(Names(mDir.File("beta")), std::vector<std::string>{"other"});
    beta.ClearBetaData();

    EXPECT_EQ(mDebug.GetDebugMode(), 0);
    EXPECT_FALSE(mDebug.HandlePcmForBeta(mDir.File("beta/other")));
    mDebug.InitForBeta();
    // Unlike CreateDebugPcmForEnroll this opens no stream, so the write after it leaves no file.
    mDebug.CreateDebugPcmForWakeup(mDir.File("wakeup.pcm"));
    mDebug.WriteDebugPcm("abc", 3);
    EXPECT_FALSE(Exists(mDir.File("wakeup.pcm")));
    mDebug.UpdateDebugPcm(10, 90, 199);
    mDebug.UpdateDebugPcmPath(true, true);
    EXPECT_TRUE(mLog.Has(6, "VQX WakeupDebug", "backup pcm path is empty"));
}

TEST_F(WakeupDebugTest, EnrolmentDebugTemplate)
{
    Json::Value info;
    // The key must vanish, which shows that the template replaces the value instead of merging
    // into it.
    info["stale"] = 1;
    mDebug.InitDebugInfoForEnroll(info);
    EXPECT_EQ(info.toStyledString(),
        "{\n"
        "\t\"AsrScoreInfo\" : \"N/A\",\n"
        "\t\"EnrollCounter\" : 0,\n"
        "\t\"EnrollErrCode\" : 0,\n"
        "\t\"IsLastEnroll\" : 0,\n"
        "\t\"KeyWords\" : \"N/A\",\n"
        "\t\"SnrInfo\" : \n"
        "\t{\n"
        "\t\t\"BeginFrame\" : 0,\n"
        "\t\t\"EndFrame\" : 0,\n"
        "\t\t\"Energy\" : \"N/A\",\n"
        "\t\t\"SNR\" : \"N/A\"\n"
        "\t}\n"
        "}\n");
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
