// The model installation and the enrolment backups on a full disk or with a backup missing: the
// installation reports failure, the installed models, lexicons and backups keep their content,
// the new enrolment's files are back in the work area, and nothing half written stays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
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
constexpr mode_t INSTALLED_MODE = 0640;
constexpr mode_t WORK_MODE = 0600;
const std::string WORK_PHRASE = "phrase\nbeginFrameNo: 50\tendFrameNo: 129";

// The enrolment installed before: models, a scene lexicon and a backup set.
const std::vector<std::pair<std::string, std::string>> INSTALLED = {
    {"dsp_model.bin", "installed model"},
    {"lexicon/wakeup.fst", "installed graph"},
    {"backup/enroll_phrase.txt", "previous phrase file"},
    {"backup/enroll_1.pcm", "previous audio"},
};

// A new enrolment's files in the work area: one scene's lexicon, the pruned DSP model, one
// utterance's audio and the phrase file.
std::vector<std::pair<std::string, std::string>> NewEnrolment(const std::string &phrase)
{
    std::vector<std::pair<std::string, std::string>> files = {
        {"work/wakeup_dsp_config", "new model"}, {"work/enroll_1.pcm", "new audio"},
        {"work/enroll_phrase.txt", phrase}};
    for (const char *name : {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"}) {
        files.emplace_back(std::string("work/ap_fst/") + name, std::string("new ") + name);
    }
    return files;
}

struct InstallRow {
    const char *name;
    // Files made below the tree before the installation (name, content).
    std::vector<std::pair<std::string, std::string>> inputs;
    bool noPrune;
    int32_t accepted;
    bool diskFault;  // under the file size limit; else the row fails without one
    // What the same installation replaces without the limit.
    std::vector<std::string> replaced;
};

void PrintTo(const InstallRow &row, std::ostream *out) { *out << row.name; }

const std::vector<InstallRow> &Rows()
{
    static const std::vector<InstallRow> rows = {
        {"JoinedDspModel", {{"dsp_base/kws1_domainDict_24.dat", LARGE}, {"work/enroll_phrase.txt", WORK_PHRASE}},
            true, 0, true, {"dsp_model.bin", "backup/enroll_phrase.txt"}},
        // Everything else is in place by then; only the phrase file cannot be written.
        {"PhraseBackup", NewEnrolment(LARGE.substr(0, 60)), false, 1, true,
            {"dsp_model.bin", "lexicon/wakeup.fst", "backup/enroll_phrase.txt", "backup/enroll_1.pcm"}},
        {"MissingAudioBackup", NewEnrolment(WORK_PHRASE), false, 2, false, {}},
    };
    return rows;
}

class EnrollDiskFaultTest : public ::testing::TestWithParam<InstallRow> {
protected:
    void MakeTree() const
    {
        for (const char *dir : {"work/.keep", "backup/.keep", "dsp_base/.keep", "lexicon/.keep"}) {
            mRoot.Write(dir, "");
        }
        // Modes of their own, so a file put back or replaced shows whose mode it took.
        for (const auto &[name, content] : INSTALLED) {
            ASSERT_EQ(chmod(mRoot.Write(name, content).c_str(), INSTALLED_MODE), 0);
        }
        for (const auto &[name, content] : GetParam().inputs) {
            ASSERT_EQ(chmod(mRoot.Write(name, content).c_str(), WORK_MODE), 0);
        }
    }

    bool Install() const
    {
        AudioEngine::Wakeup::WakeupEngineParams record;
        record.mDspBaseModelDir = mRoot.File("dsp_base");
        record.mDspModelPath = mRoot.File("dsp_model.bin");
        record.mLexiconPath = mRoot.File("lexicon") + "/";
        record.mWorkPath = mRoot.File("work") + "/";
        record.mEnrollBackupPath = mRoot.File("backup") + "/";
        EnrollEngine engine;
        return EnrollEngineTestPeer::InstallModels(engine, record, GetParam().noPrune, GetParam().accepted);
    }

    // Every file below the tree with its content and its mode.
    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> files;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(mRoot.Path())) {
            if (entry.is_regular_file()) {
                const std::string path = std::filesystem::relative(entry.path(), mRoot.Path()).string();
                const auto mode = static_cast<unsigned>(entry.status().permissions());
                files[path] = WakeupTest::FileContent(entry.path().string()) + " mode " + std::to_string(mode);
            }
        }
        return files;
    }

    WakeupTest::TempDir mRoot;
};

TEST_P(EnrollDiskFaultTest, FailedInstallationLeavesEveryFileAsItWas)
{
    const InstallRow &row = GetParam();
    MakeTree();
    const std::map<std::string, std::string> before = Tree();
    if (row.diskFault) {
        const std::optional<bool> installed =
            WakeupTest::WriteWithFileSizeLimit(FILE_SIZE_LIMIT, [&] { return Install(); });
        ASSERT_TRUE(installed.has_value()) << "the installation did not end normally";
        EXPECT_FALSE(*installed);
    } else {
        EXPECT_FALSE(Install());
    }
    // Byte for byte: the installed set, and the new enrolment's files back in the work area.
    EXPECT_EQ(Tree(), before);
    if (!row.diskFault) {
        return;
    }
    // Without the limit the same installation goes through, and the new set replaces the old.
    EXPECT_TRUE(Install());
    const std::map<std::string, std::string> after = Tree();
    for (const std::string &name : row.replaced) {
        EXPECT_NE(after.at(name), before.at(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Installations, EnrollDiskFaultTest, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<InstallRow> &info) { return std::string(info.param.name); });

}  // namespace
