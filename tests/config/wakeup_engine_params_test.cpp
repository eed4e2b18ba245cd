/*
 * Checks the engine parameter record: its empty start state, what the recognition and enrolment
 * checks accept, how they rewrite paths, and assignment. The fixture lays out a real directory
 * tree for each test, and Valid() fills a record that points into it. A test then breaks or
 * respells part of the record, calls a check and compares the return value, the rewritten paths
 * and the captured log. Two parameterized suites apply tables of single mutations to fresh
 * records, one for faults that both checks refuse and one for paths that enrolment alone needs.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file_util.h"
#include "wakeup_engine_params.h"

using AudioEngine::Speech::Utils::FileUtil;
using AudioEngine::Wakeup::WakeupEngineParams;

namespace {
class WakeupEngineParamsTest : public testing::Test {
protected:
    // gtest runs this for each test on a new fixture object. The tree must not contain "missing"
    // or names ending in "_missing", because tests use those for paths that do not exist.
    void SetUp() override
    {
        for (const char *dir : {"dspbase", "condict", "res", "dict", "lexicon", "vprdata", "backup", "work"}) {
            std::filesystem::create_directory(mDir.File(dir));
        }
        mDir.Write("vpr.model", "model");
        mDir.Write("dsp.model", "model");
    }

    // A record that passes both checks; directories named without a trailing "/".
    WakeupEngineParams Valid() const
    {
        WakeupEngineParams params;
        params.mPhrase = "phrase";
        params.mDspBaseModelDir = mDir.File("dspbase");
        params.mCondictPath = mDir.File("condict");
        params.mDspModelPath = mDir.File("dsp.model");
        params.mResPath = mDir.File("res");
        params.mDictPath = mDir.File("dict");
        params.mLexiconPath = mDir.File("lexicon");
        params.mVprModelPath = mDir.File("vpr.model");
        params.mVprDataPath = mDir.File("vprdata");
        params.mEnrollBackupPath = mDir.File("backup");
        params.mWorkPath = mDir.File("work");
        // 640 bytes of 16-bit mono audio are 320 samples, or 20 ms at 16000 samples per second.
        params.mFrameBytes = 640;
        params.mChannels = 1;
        params.mBitsPerSample = 16;
        params.mSampleRate = 16000;
        return params;
    }

    std::string RealDir(const std::string &name) const
    {
        // canonical() also resolves links in the temporary directory's own path, so the expected
        // text holds even where that root is itself a link. It throws if the entry does not exist.
        // The added "/" is the form in which the checks return directories.
        return std::filesystem::canonical(mDir.File(name)).string() + "/";
    }

    std::string RealFile(const std::string &name) const
    {
        return std::filesystem::canonical(mDir.File(name)).string();
    }

    WakeupTest::TempDir mDir;
    // Captures for the whole test, so a Has() match may stem from any earlier call unless Reset()
    // comes between.
    WakeupTest::LogCapture mLogs;
};

TEST_F(WakeupEngineParamsTest, FreshRecordIsEmptyAndZero)
{
    WakeupEngineParams params;
    // A string member added to the record needs an entry here and in the assignment test.
    for (const std::string *text : {&params.mPhrase, &params.mDspBaseModelDir, &params.mCondictPath,
             &params.mDspModelPath, &params.mResPath, &params.mDictPath, &params.mLexiconPath,
             &params.mVprModelPath, &params.mVprDataPath, &params.mEnrollBackupPath, &params.mWorkPath}) {
        EXPECT_TRUE(text->empty());
    }
    EXPECT_EQ(params.mFrameBytes, 0);
    EXPECT_EQ(params.mChannels, 0);
    EXPECT_EQ(params.mBitsPerSample, 0);
    EXPECT_EQ(params.mSampleRate, 0);
    EXPECT_EQ(params.mVprContext, 0U);
}

TEST_F(WakeupEngineParamsTest, RecognitionCheckResolvesItsFourPaths)
{
    WakeupEngineParams params = Valid();
    // This spelling names an existing directory but is not canonical, so a check that resolved
    // mDictPath would visibly change it.
    params.mDictPath = mDir.Path() + "/dict/../dict";
    ASSERT_TRUE(params.checkRecognitionParams(false));
    EXPECT_EQ(params.mResPath, RealDir("res"));
    EXPECT_EQ(params.mLexiconPath, RealDir("lexicon"));
    EXPECT_EQ(params.mVprDataPath, RealDir("vprdata"));
    EXPECT_EQ(params.mVprModelPath, RealFile("vpr.model"));
    EXPECT_EQ(params.mDictPath, mDir.Path() + "/dict/../dict");
    EXPECT_FALSE(mLogs.Has("invalid params!"));
}

// A link resolves to its target, and a path that already ends in "/" gets no second one: "lexicon"
// and "lexicon/" both come back as ".../lexicon/".
TEST_F(WakeupEngineParamsTest, TrailingSlashAndSymlinkedPathsResolve)
{
    std::filesystem::create_directory_symlink(mDir.File("res"), mDir.File("res_link"));
    WakeupEngineParams params = Valid();
    // The engines cut the resource path before its last "/" first, so the host ends it with "/".
    params.mResPath = mDir.File("res_link") + "/";
    // Cutting ".../res_link/" before its last "/" leaves the link itself. Without the added slash
    // the cut would leave the parent directory.
    FileUtil::GetCurrentDir(params.mResPath);
    params.mLexiconPath = mDir.File("lexicon") + "/";
    ASSERT_TRUE(params.checkRecognitionParams(false));
    EXPECT_EQ(params.mResPath, RealDir("res"));
    EXPECT_EQ(params.mLexiconPath, RealDir("lexicon"));
}

// With false a missing voice print data directory fails the check. With true the check passes and
// empties mVprDataPath, while the model file path is still resolved.
TEST_F(WakeupEngineParamsTest, MissingVoicePrintDataIsAllowedOnlyWithoutVoicePrint)
{
    WakeupEngineParams params = Valid();
    params.mVprDataPath = mDir.File("missing");
    EXPECT_FALSE(params.checkRecognitionParams(false));
    EXPECT_TRUE(mLogs.Has(6, "VQX Params", "invalid params!"));

    // Start again from a fresh record, since even a failed check can rewrite paths.
    params = Valid();
    params.mVprDataPath = mDir.File("missing");
    EXPECT_TRUE(params.checkRecognitionParams(true));
    EXPECT_EQ(params.mVprDataPath, "");
    EXPECT_EQ(params.mVprModelPath, RealFile("vpr.model"));
}

// The empty phrase makes the check fail, yet mResPath comes back resolved. A caller must not take
// false to mean that the record is unchanged.
TEST_F(WakeupEngineParamsTest, FailedCheckStillRewritesResolvedPaths)
{
    WakeupEngineParams params = Valid();
    params.mPhrase.clear();
    params.mResPath = mDir.Path() + "/dict/../res";
    EXPECT_FALSE(params.checkRecognitionParams(false));
    EXPECT_EQ(params.mResPath, RealDir("res"));
}

struct Mutation {
    // Becomes part of the gtest case name, so it must be unique within its table and use only
    // letters, digits and underscores.
    const char *name;
    std::function<void(WakeupEngineParams &)> apply;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it the struct
// would be dumped as raw bytes.
void PrintTo(const Mutation &m, std::ostream *out)
{
    *out << m.name;
}

// Each of these fails both checks.
const std::vector<Mutation> INVALID_FOR_BOTH = {
    {"channels0", [](WakeupEngineParams &p) { p.mChannels = 0; }},
    {"channels7", [](WakeupEngineParams &p) { p.mChannels = 7; }},
    {"bits8", [](WakeupEngineParams &p) { p.mBitsPerSample = 8; }},
    {"bits24", [](WakeupEngineParams &p) { p.mBitsPerSample = 24; }},
    {"rate8000", [](WakeupEngineParams &p) { p.mSampleRate = 8000; }},
    {"rate48000", [](WakeupEngineParams &p) { p.mSampleRate = 48000; }},
    {"frameBytes0", [](WakeupEngineParams &p) { p.mFrameBytes = 0; }},
    {"frameBytesNegative", [](WakeupEngineParams &p) { p.mFrameBytes = -1; }},
    {"noPhrase", [](WakeupEngineParams &p) { p.mPhrase.clear(); }},
    {"noResDir", [](WakeupEngineParams &p) { p.mResPath += "_missing"; }},
    {"noLexiconDir", [](WakeupEngineParams &p) { p.mLexiconPath.clear(); }},
    {"noVprModel", [](WakeupEngineParams &p) { p.mVprModelPath += "_missing"; }},
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class InvalidForBothTest : public WakeupEngineParamsTest, public testing::WithParamInterface<Mutation> {};

// Uses a separate record for each check, because the first check can rewrite paths and the second
// must see the same input.
TEST_P(InvalidForBothTest, BothChecksFail)
{
    WakeupEngineParams recognition = Valid();
    GetParam().apply(recognition);
    EXPECT_FALSE(recognition.checkRecognitionParams(false));
    EXPECT_TRUE(mLogs.Has(6, "VQX Params", "invalid params!"));

    // Without this the message from the recognition check would also satisfy the expectation for
    // the enrolment check.
    mLogs.Reset();
    WakeupEngineParams enroll = Valid();
    GetParam().apply(enroll);
    EXPECT_FALSE(enroll.checkEnrollParams());
    EXPECT_TRUE(mLogs.Has(6, "VQX Params", "invalid params!"));
}

// The lambda makes the row name the suffix, as in
// Mutations/InvalidForBothTest.BothChecksFail/channels0. Without it the cases would be numbered by
// index.
INSTANTIATE_TEST_SUITE_P(Mutations, InvalidForBothTest, testing::ValuesIn(INVALID_FOR_BOTH),
    [](const testing::TestParamInfo<Mutation> &info) { return std::string(info.param.name); });

// Pins the accepting side of the limits: 1 and 6 channels pass where 0 and 7 fail, and a frame of
// 1 byte passes where 0 fails. The frame size need not hold whole samples, as 1 byte is half of a
// 16-bit sample.
TEST_F(WakeupEngineParamsTest, AudioFormatLimitsPass)
{
    for (int channels : {1, 6}) {
        WakeupEngineParams params = Valid();
        params.mChannels = channels;
        params.mFrameBytes = 1;
        EXPECT_TRUE(params.checkRecognitionParams(false)) << channels;
        params = Valid();
        params.mChannels = channels;
        params.mFrameBytes = 1;
        EXPECT_TRUE(params.checkEnrollParams()) << channels;
    }
}

// Paths the enrolment check requires and the recognition check without voice print does not.
const std::vector<Mutation> ENROLL_ONLY_PATHS = {
    {"dspBaseModelDir", [](WakeupEngineParams &p) { p.mDspBaseModelDir += "_missing"; }},
    {"condictPath", [](WakeupEngineParams &p) { p.mCondictPath += "_missing"; }},
    {"dictPath", [](WakeupEngineParams &p) { p.mDictPath += "_missing"; }},
    {"enrollBackupPath", [](WakeupEngineParams &p) { p.mEnrollBackupPath += "_missing"; }},
    {"workPath", [](WakeupEngineParams &p) { p.mWorkPath += "_missing"; }},
    {"dspModelPathEmpty", [](WakeupEngineParams &p) { p.mDspModelPath.clear(); }},
    {"vprDataPath", [](WakeupEngineParams &p) { p.mVprDataPath += "_missing"; }},
};

// A class of its own, because gtest runs each TEST_P of a fixture with all rows instantiated for
// that fixture.
class EnrollOnlyPathTest : public WakeupEngineParamsTest, public testing::WithParamInterface<Mutation> {};

// The recognition check gets true here because the vprDataPath row needs it: with false a missing
// data directory would fail that check as well.
TEST_P(EnrollOnlyPathTest, OnlyTheEnrolmentCheckFails)
{
    WakeupEngineParams enroll = Valid();
    GetParam().apply(enroll);
    EXPECT_FALSE(enroll.checkEnrollParams());

    WakeupEngineParams recognition = Valid();
    GetParam().apply(recognition);
    EXPECT_TRUE(recognition.checkRecognitionParams(true));
}

INSTANTIATE_TEST_SUITE_P(Paths, EnrollOnlyPathTest, testing::ValuesIn(ENROLL_ONLY_PATHS),
    [](const testing::TestParamInfo<Mutation> &info) { return std::string(info.param.name); });

// Enrolment resolves all ten paths. The DSP model is given as a link, and the result must be the
// link's target, without a trailing "/" because it is a file.
TEST_F(WakeupEngineParamsTest, EnrollCheckResolvesEveryPath)
{
    std::filesystem::create_symlink(mDir.File("dsp.model"), mDir.File("dsp_link"));
    WakeupEngineParams params = Valid();
    params.mDspModelPath = mDir.File("dsp_link");
    ASSERT_TRUE(params.checkEnrollParams());
    EXPECT_FALSE(mLogs.Has("invalid params!"));
    EXPECT_EQ(params.mDspModelPath, RealFile("dsp.model"));
    EXPECT_EQ(params.mDspBaseModelDir, RealDir("dspbase"));
    EXPECT_EQ(params.mCondictPath, RealDir("condict"));
    EXPECT_EQ(params.mResPath, RealDir("res"));
    EXPECT_EQ(params.mDictPath, RealDir("dict"));
    EXPECT_EQ(params.mLexiconPath, RealDir("lexicon"));
    EXPECT_EQ(params.mVprModelPath, RealFile("vpr.model"));
    EXPECT_EQ(params.mVprDataPath, RealDir("vprdata"));
    EXPECT_EQ(params.mEnrollBackupPath, RealDir("backup"));
    EXPECT_EQ(params.mWorkPath, RealDir("work"));
}

// A DSP model path that names no file yet passes the enrolment check. An empty one fails it, as
// the dspModelPathEmpty row shows.
TEST_F(WakeupEngineParamsTest, DspModelNotYetWrittenKeepsItsPath)
{
    WakeupEngineParams params = Valid();
    // The "work/../" detour would vanish if the path were normalised, so the comparison below
    // proves that it was left as given.
    std::string notYetWritten = mDir.Path() + "/work/../new.model";
    params.mDspModelPath = notYetWritten;
    EXPECT_TRUE(params.checkEnrollParams());
    EXPECT_EQ(params.mDspModelPath, notYetWritten);
}

TEST_F(WakeupEngineParamsTest, AssignmentCopiesEveryField)
{
    WakeupEngineParams source = Valid();
    // Both halves of this 64-bit pattern are nonzero, so a copy that lost either of them would
    // compare unequal.
    source.mVprContext = 0x1122334455667788ULL;
    WakeupEngineParams copy;
    copy = source;
    EXPECT_EQ(copy.mPhrase, source.mPhrase);
    EXPECT_EQ(copy.mDspBaseModelDir, source.mDspBaseModelDir);
    EXPECT_EQ(copy.mCondictPath, source.mCondictPath);
    EXPECT_EQ(copy.mDspModelPath, source.mDspModelPath);
    EXPECT_EQ(copy.mResPath, source.mResPath);
    EXPECT_EQ(copy.mDictPath, source.mDictPath);
    EXPECT_EQ(copy.mLexiconPath, source.mLexiconPath);
    EXPECT_EQ(copy.mVprModelPath, source.mVprModelPath);
    EXPECT_EQ(copy.mVprDataPath, source.mVprDataPath);
    EXPECT_EQ(copy.mEnrollBackupPath, source.mEnrollBackupPath);
    EXPECT_EQ(copy.mWorkPath, source.mWorkPath);
    EXPECT_EQ(copy.mFrameBytes, source.mFrameBytes);
    EXPECT_EQ(copy.mChannels, source.mChannels);
    EXPECT_EQ(copy.mBitsPerSample, source.mBitsPerSample);
    EXPECT_EQ(copy.mSampleRate, source.mSampleRate);
    EXPECT_EQ(copy.mVprContext, source.mVprContext);

    // Assigning through a reference reaches the self-assignment case without a literal "copy =
    // copy", which compilers may warn about. The values must survive it.
    WakeupEngineParams &self = copy;
    copy = self;
    EXPECT_EQ(copy.mWorkPath, source.mWorkPath);
    EXPECT_EQ(copy.mVprContext, source.mVprContext);
}
} // namespace
