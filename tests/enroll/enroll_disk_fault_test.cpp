// The model installation and the enrolment backups on a full disk: the installation reports
// failure, the installed model and the previous backups keep their content, and nothing half
// written stays in the work, backup or model directories.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "enroll/enroll_engine_peer.h"
#include "support/disk_fault.h"
#include "support/temp_dir.h"
#include "wakeup_engine_params.h"

namespace {

using AudioEngine::Enroll::EnrollEngine;
using AudioEngine::Enroll::EnrollEngineTestPeer;

constexpr rlim_t FILE_SIZE_LIMIT = 64;
const std::string LARGE(4096, 'm');  // far past the limit
const std::string INSTALLED_MODEL = "installed model";
const std::string PREVIOUS_PHRASE = "previous phrase file";

struct InstallRow {
    const char *name;
    // Files made below the tree before the installation (name, content).
    std::vector<std::pair<std::string, std::string>> inputs;
    bool noPrune;
    bool installs;  // what the installation answers under the limit
    // The tree's entries the failed installation leaves: name, content ("" for any).
    std::vector<std::pair<std::string, std::string>> kept;
};

void PrintTo(const InstallRow &row, std::ostream *out) { *out << row.name; }

const std::vector<InstallRow> &Rows()
{
    static const std::vector<InstallRow> rows = {
        {"JoinedDspModel", {{"dsp_base/kws1_domainDict_24.dat", LARGE}}, true, false,
            {{"dsp_model.bin", INSTALLED_MODEL}, {"backup/enroll_phrase.txt", PREVIOUS_PHRASE}}},
        // The models are in place by then; only the backup of the phrase file fails.
        {"PhraseBackup", {{"work/wakeup_dsp_config", "new model"}, {"work/enroll_phrase.txt", LARGE.substr(0, 60)}},
            false, true, {{"dsp_model.bin", "new model"}, {"backup/enroll_phrase.txt", PREVIOUS_PHRASE}}},
    };
    return rows;
}

class EnrollDiskFaultTest : public ::testing::TestWithParam<InstallRow> {
protected:
    void MakeTree() const
    {
        for (const char *dir : {"work/.keep", "backup/.keep", "dsp_base/.keep"}) {
            mRoot.Write(dir, "");
        }
        mRoot.Write("dsp_model.bin", INSTALLED_MODEL);
        mRoot.Write("backup/enroll_phrase.txt", PREVIOUS_PHRASE);
        for (const auto &input : GetParam().inputs) {
            mRoot.Write(input.first, input.second);
        }
    }

    bool Install() const
    {
        AudioEngine::Wakeup::WakeupEngineParams record;
        record.mDspBaseModelDir = mRoot.File("dsp_base");
        record.mDspModelPath = mRoot.File("dsp_model.bin");
        record.mLexiconPath = mRoot.File("lexicon");
        record.mWorkPath = mRoot.File("work") + "/";
        record.mEnrollBackupPath = mRoot.File("backup") + "/";
        EnrollEngine engine;
        return EnrollEngineTestPeer::InstallModels(engine, record, GetParam().noPrune, 0);
    }

    std::vector<std::string> Entries(const std::string &dir) const
    {
        return WakeupTest::DirectoryEntries(mRoot.File(dir));
    }

    WakeupTest::TempDir mRoot;
};

TEST_P(EnrollDiskFaultTest, FullDiskKeepsWhatWasInstalledAndLeavesNothingBehind)
{
    const InstallRow &row = GetParam();
    MakeTree();
    const std::optional<bool> installed = WakeupTest::WriteWithFileSizeLimit(FILE_SIZE_LIMIT, [&] { return Install(); });
    ASSERT_TRUE(installed.has_value()) << "the installation did not end normally";
    EXPECT_EQ(*installed, row.installs);
    for (const auto &[name, content] : row.kept) {
        EXPECT_EQ(WakeupTest::FileContent(mRoot.File(name)), content) << name;
    }
    EXPECT_EQ(Entries(""), (std::vector<std::string> {"backup", "dsp_base", "dsp_model.bin", "work"}));
    EXPECT_EQ(Entries("backup"), (std::vector<std::string> {".keep", "enroll_phrase.txt"}));
    std::vector<std::string> work = Entries("work");
    EXPECT_TRUE(work == std::vector<std::string> {".keep"}) << work.size() << " entries left in work";

    // Without the limit the same installation goes through.
    MakeTree();
    EXPECT_TRUE(Install());
    EXPECT_NE(WakeupTest::FileContent(mRoot.File("dsp_model.bin")), INSTALLED_MODEL);
    EXPECT_NE(WakeupTest::FileContent(mRoot.File("backup/enroll_phrase.txt")), PREVIOUS_PHRASE);
}

INSTANTIATE_TEST_SUITE_P(Installations, EnrollDiskFaultTest, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<InstallRow> &info) { return std::string(info.param.name); });

}  // namespace
