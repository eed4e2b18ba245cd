// Every writer of stored data, through the replacing writer: it touches no file but its target
// (a neighbour named like a temporary file included), writes through a symbolic link into the
// link's target, and on a full disk reports failure (where it can) and leaves every file as it
// was, with nothing temporary beside it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "config/wakeup_utils.h"
#include "darray_trie.h"
#include "pcm_buffer.h"
#include "self_def_wakeup_word_util.h"
#include "support/disk_fault.h"
#include "support/temp_dir.h"
#include "utils/file_util.h"
#include "utils/raw_file_writer.h"
#include "utils/replacing_file.h"
#include "utils/xor_cipher.h"
#include "vlks_impl.h"

namespace {

using AudioEngine::Speech::Utils::DArrayTrie;
using AudioEngine::Speech::Utils::FileUtil;
using AudioEngine::Speech::Utils::PcmBuffer;
using AudioEngine::Speech::Utils::RawWriteResult;
using AudioEngine::Speech::Utils::ReserveBeside;
using AudioEngine::Speech::Utils::VlksImpl;
using AudioEngine::Wakeup::SelfDefWakeupWordUtil;
using AudioEngine::Wakeup::WakeupUtils;

constexpr rlim_t FILE_SIZE_LIMIT = 64;
constexpr size_t LARGE = 4096;  // far past the limit
// Valid JSON that is itself longer than the 64-byte limit, so a writer that keeps the old record
// and adds to it exceeds the limit even when its own addition is short.
const std::string GOOD = R"({"wakeups": [{"kept": 1, "note": "an earlier record, longer than the size limit"}]})";
const std::string NEIGHBOUR = "not the writer's";

// One writer under test. Each of the parameterised tests below runs on every row, so a new writer
// is covered by adding a row.
struct WriterRow {
    const char *name;
    // The file written, relative to the test folder.
    std::string target;
    // Files the writer reads, made before it runs (name, content).
    std::vector<std::pair<std::string, std::string>> inputs;
    // Runs the writer on the test folder with target as its output path; true when it reports
    // success. Writers that report nothing answer true.
    std::function<bool(const std::string &dir, const std::string &target)> write;
    // When false, the full-disk test does not look at the result under the limit and judges the
    // writer by the files alone.
    bool reportsFailure;
};

// Names the row in test listings instead of its bytes.
void PrintTo(const WriterRow &row, std::ostream *out)
{
    *out << row.name;
}

// The array deleter has to be named, since a shared_ptr<char> would otherwise call plain delete on
// memory from new[].
std::shared_ptr<char> LargeBuffer()
{
    std::shared_ptr<char> buffer(new char[LARGE], std::default_delete<char[]>());
    std::fill(buffer.get(), buffer.get() + LARGE, 'x');
    return buffer;
}

// Builds 26 keys in ascending order, "aaa" to "zzz", each with its letter's character code as the
// value. Build and Save both answer 0 for success, and nothing is saved after a failed Build.
bool SaveTrie(const std::string &path)
{
    std::vector<std::string> keys;
    std::vector<int32_t> values;
    for (char c = 'a'; c <= 'z'; ++c) {
        keys.push_back(std::string(3, c));
        values.push_back(c);
    }
    DArrayTrie trie;
    return trie.Build(keys.size(), keys, values.data()) == 0 && trie.Save(path) == 0;
}

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<WriterRow> &Rows()
{
    static const std::vector<WriterRow> rows = {
        {"PcmBufferSave", "target", {},
            [](const std::string &, const std::string &target) {
                PcmBuffer pcm(LARGE);
                // The temporary string lives until the end of the whole expression, so its bytes
                // are still there while WriteBuf reads them.
                return pcm.WriteBuf(std::string(LARGE, 'p').data(), LARGE) && pcm.SaveBuf(target);
            },
            true},
        {"RawFile", "target", {},
            [](const std::string &, const std::string &target) {
                const std::vector<uint8_t> bytes(LARGE, 'r');
                return AudioEngine::Speech::Utils::WriteRawFile(target, bytes.data(), LARGE) == RawWriteResult::OK;
            },
            true},
        {"KeyStoreWrite", "target", {},
            [](const std::string &, const std::string &target) {
                VlksImpl store(std::make_shared<WakeupTest::XorCipher>());
                return store.WriteToFile(LargeBuffer(), LARGE, target) == 0;
            },
            true},
        {"KeyStoreEncrypt", "target", {},
            [](const std::string &, const std::string &target) {
                VlksImpl store(std::make_shared<WakeupTest::XorCipher>());
                std::vector<uint8_t> plain(LARGE, 'e');
                return store.Encrypt(plain.data(), static_cast<int32_t>(LARGE), target) == 0;
            },
            true},
        {"FileCopy", "target", {{"source", std::string(LARGE, 'c')}},
            [](const std::string &dir, const std::string &target) {
                return FileUtil::CopyFile((dir + "/source").c_str(), target.c_str());
            },
            true},
        {"FolderCopy", "copy/source/target", {{"source/target", std::string(LARGE, 'f')}},
            [](const std::string &dir, const std::string &) {
                // The source folder itself is placed under the destination: source/target becomes
                // copy/source/target. That is why the row names this target and the function
                // ignores its second argument.
                return FileUtil::CopyDirFiles(dir + "/source", dir + "/copy");
            },
            true},
        {"TrieSave", "target", {}, [](const std::string &, const std::string &target) { return SaveTrie(target); },
            true},
        {"DspConfigAppend", "target", {{"source", std::string(LARGE, 'd')}},
            [](const std::string &dir, const std::string &target) {
                return WakeupUtils::GenerateDspConfigFile(dir + "/source", target);
            },
            true},
        {"UserWordState", "target", {},
            [](const std::string &, const std::string &target) {
                SelfDefWakeupWordUtil().SaveWakeupWord(target, std::string(LARGE, 'w'));
                return true;
            },
            false},
        {"ReportInfoMerge", "target", {},
            [](const std::string &, const std::string &target) {
                // The pieces join into one JSON document whose note holds 4096 characters, which
                // puts it well past the size limit.
                const std::string text = R"({"reportInfo": {"note": ")" + std::string(LARGE, 'r') + R"("}})";
                WakeupUtils::SetReportInfo(text, target);
                return true;
            },
            false},
        {"ExecStatus", "target", {},
            [](const std::string &, const std::string &target) {
                WakeupUtils::SetReportExecResult(target, true);
                return true;
            },
            false},
        // As enrolment installs a model: staged beside the target, then moved onto it.
        {"EnrolmentInstall", "target", {{"model", std::string(LARGE, 'm')}},
            [](const std::string &dir, const std::string &target) {
                std::string staged;
                if (!ReserveBeside(target, staged)) {
                    return false;
                }
                const bool installed = FileUtil::CopyFile((dir + "/model").c_str(), staged.c_str()) &&
                    FileUtil::MoveFile(staged.c_str(), target.c_str());
                // The reserved name is already a file on disk, so a failed copy or move has to
                // remove it here, or it would stay beside the target and the full-disk test would
                // find it.
                if (!installed) {
                    (void)unlink(staged.c_str());
                }
                return installed;
            },
            true},
    };
    return rows;
}

// Every entry below dir: a file's content, a link's target, "/" for a folder.
std::map<std::string, std::string> Tree(const std::string &dir, const std::string &prefix = "")
{
    std::map<std::string, std::string> tree;
    for (const std::string &name : WakeupTest::DirectoryEntries(dir)) {
        const std::string path = dir + "/" + name;
        struct stat info {};
        // With lstat a link is recorded as a link and never entered, so a link to a folder cannot
        // lead the recursion out of the tree or round in a loop.
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX] = {};
            // readlink writes no terminating zero, so its return value gives the string its
            // length.
            tree[prefix + name] = "-> " + std::string(target, readlink(path.c_str(), target, sizeof(target) - 1));
        } else if (S_ISDIR(info.st_mode)) {
            tree[prefix + name] = "/";
            // The keys of the inner map carry the folder's prefix, such as "store/stored", so they
            // cannot clash with the names at this level.
            tree.merge(Tree(path, prefix + name + "/"));
        } else {
            tree[prefix + name] = WakeupTest::FileContent(path);
        }
    }
    return tree;
}

// Runs one row in its own temporary folder. The tests put the old target in place themselves, as a
// plain file or behind a link, because that is where they differ.
class StoredWritersTest : public ::testing::TestWithParam<WriterRow> {
protected:
    // The inputs and the old target in a fresh folder.
    void SetUp() override
    {
        for (const auto &input : GetParam().inputs) {
            mDir.Write(input.first, input.second);
        }
    }

    std::string Target() const { return mDir.File(GetParam().target); }
    bool Write() const { return GetParam().write(mDir.Path(), Target()); }

    WakeupTest::TempDir mDir;
};

TEST_P(StoredWritersTest, FullDiskKeepsEveryFileAndLeavesNothingBehind)
{
    mDir.Write(GetParam().target, GOOD);
    // Taken once the inputs and the old target are in place, so comparing whole trees catches
    // changed content, missing entries and leftover temporary files alike.
    const std::map<std::string, std::string> before = Tree(mDir.Path());

    const std::optional<bool> written = WakeupTest::WriteWithFileSizeLimit(FILE_SIZE_LIMIT, [&] { return Write(); });
    // An empty optional means that the writer did not finish, so this check must come before the
    // value is read. A false inside it is the writer's own report of failure.
    ASSERT_TRUE(written.has_value()) << "the writer did not end normally";
    if (GetParam().reportsFailure) {
        EXPECT_FALSE(*written);
    }
    EXPECT_EQ(Tree(mDir.Path()), before);

    // Without the limit the same write goes through and changes the target alone.
    EXPECT_TRUE(Write());
    std::map<std::string, std::string> after = Tree(mDir.Path());
    EXPECT_NE(after[GetParam().target], GOOD);
    // Putting the old content back into the map lets one comparison cover every other entry.
    after[GetParam().target] = GOOD;
    EXPECT_EQ(after, before);
}

TEST_P(StoredWritersTest, NeighboursNamedLikeTemporaryFilesSurvive)
{
    const std::string &target = GetParam().target;
    mDir.Write(target, GOOD);
    // These are names a writer might pick for its scratch file; .XXXXXX is the unfilled ending of
    // an mkstemp template. The suffix is added to the content as well, so the neighbours cannot be
    // swapped unnoticed.
    for (const char *suffix : {".tmp", ".tmp.tmp", ".XXXXXX"}) {
        mDir.Write(target + suffix, NEIGHBOUR + suffix);
    }
    const size_t slash = target.find_last_of('/');
    // The dot goes before the file name, not before the path: "target" gives ".target", and
    // "copy/source/target" gives "copy/source/.target".
    const std::string hidden = slash == std::string::npos ? "." + target :
                                                            target.substr(0, slash + 1) + "." + target.substr(slash + 1);
    mDir.Write(hidden + ".tmp", NEIGHBOUR);
    const std::map<std::string, std::string> before = Tree(mDir.Path());

    EXPECT_TRUE(Write());
    std::map<std::string, std::string> after = Tree(mDir.Path());
    EXPECT_NE(after[target], GOOD);
    after[target] = GOOD;
    EXPECT_EQ(after, before);
}

TEST_P(StoredWritersTest, LinkStaysALinkAndItsTargetGetsTheNewData)
{
    const std::string &target = GetParam().target;
    const std::string stored = mDir.Write("store/stored", GOOD);
    // A relative link, resolved from the link's own folder.
    std::string linkText = "store/stored";
    // Adds one "../" for each slash in the target: "copy/source/target" has two, which gives
    // "../../store/stored".
    for (char c : target) {
        linkText = c == '/' ? "../" + linkText : linkText;
    }
    const std::string placeholder = mDir.Write(target, "");  // makes the link's folder
    // symlink fails when the name exists, so the placeholder has to go and leave only its folder.
    ASSERT_EQ(unlink(placeholder.c_str()), 0);
    ASSERT_EQ(symlink(linkText.c_str(), Target().c_str()), 0);

    EXPECT_TRUE(Write());
    struct stat info {};
    ASSERT_EQ(lstat(Target().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const std::string content = WakeupTest::FileContent(stored);
    EXPECT_NE(content, GOOD);
    EXPECT_FALSE(content.empty());
    std::map<std::string, std::string> tree = Tree(mDir.Path());
    // The link's text must be unchanged too, since a new link to the same file would also pass the
    // type check above.
    EXPECT_EQ(tree[target], "-> " + linkText);
    // From here the expected entries are taken out: the stored file, the link, the inputs and then
    // the folders. What is left over is something the writer should not have left.
    tree.erase("store/stored");
    tree.erase(target);
    for (const auto &input : GetParam().inputs) {
        tree.erase(input.first);
    }
    for (auto entry = tree.begin(); entry != tree.end();) {
        // erase returns the next entry, so the loop header does not advance by itself.
        entry = entry->second == "/" ? tree.erase(entry) : std::next(entry);
    }
    // The message is evaluated only when the check fails, so begin() is not dereferenced on an
    // empty map.
    EXPECT_TRUE(tree.empty()) << "left beside: " << tree.begin()->first;
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, StoredWritersTest, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<WriterRow> &info) { return std::string(info.param.name); });

}  // namespace
