// Every writer on a full disk: it reports failure (where it can), the file it would have
// replaced keeps its previous content, and nothing temporary stays beside it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/wakeup_utils.h"
#include "pcm_buffer.h"
#include "self_def_wakeup_word_util.h"
#include "support/disk_fault.h"
#include "support/temp_dir.h"
#include "utils/file_util.h"
#include "utils/xor_cipher.h"
#include "vlks_impl.h"

namespace {

using AudioEngine::Speech::Utils::FileUtil;
using AudioEngine::Speech::Utils::PcmBuffer;
using AudioEngine::Speech::Utils::VlksImpl;
using AudioEngine::Wakeup::SelfDefWakeupWordUtil;
using AudioEngine::Wakeup::WakeupUtils;

// The limit lies above the 26 bytes of GOOD and far below LARGE, so a write of LARGE bytes runs
// into it partway.
constexpr rlim_t FILE_SIZE_LIMIT = 64;
constexpr size_t LARGE = 4096;  // far past the limit
const std::string TARGET = "target";
// Compared byte for byte after the failed write, and expected to be gone after the successful one,
// so a writer's output has to differ from this text.
const std::string GOOD = R"({"wakeups": [{"kept": 1}]})";

// One writer under test. The test runs `write` twice on the same directory, first under the limit
// and then without it, so the function must be repeatable and keep no state between calls.
struct WriterRow {
    const char *name;
    // Files the writer reads, made before it runs (name, content).
    std::vector<std::pair<std::string, std::string>> inputs;
    // Runs the writer on `dir` with TARGET as its output; true when it reports success. Writers
    // that report nothing answer true.
    std::function<bool(const std::string &dir)> write;
    // False for a writer whose lambda answers true regardless; the test then skips the result and
    // judges by the directory alone.
    bool reportsFailure;
};

// The array deleter is needed because a plain shared_ptr<char> would release the new[] block with
// delete.
std::shared_ptr<char> LargeBuffer()
{
    std::shared_ptr<char> buffer(new char[LARGE], std::default_delete<char[]>());
    std::fill(buffer.get(), buffer.get() + LARGE, 'x');
    return buffer;
}

const std::vector<WriterRow> &Rows()
{
    static const std::vector<WriterRow> rows = {
        {"PcmBufferSave", {},
            [](const std::string &dir) {
                PcmBuffer pcm(LARGE);
                // The temporary string lives until the end of the full expression, so its data
                // pointer stays valid during WriteBuf.
                return pcm.WriteBuf(std::string(LARGE, 'p').data(), LARGE) && pcm.SaveBuf(dir + "/" + TARGET);
            },
            true},
        {"KeyStoreWrite", {},
            [](const std::string &dir) {
                VlksImpl store(std::make_shared<WakeupTest::XorCipher>());
                return store.WriteToFile(LargeBuffer(), LARGE, dir + "/" + TARGET) == 0;
            },
            true},
        {"KeyStoreEncrypt", {},
            [](const std::string &dir) {
                VlksImpl store(std::make_shared<WakeupTest::XorCipher>());
                std::vector<uint8_t> plain(LARGE, 'e');
                return store.Encrypt(plain.data(), static_cast<int32_t>(LARGE), dir + "/" + TARGET) == 0;
            },
            true},
        {"FileCopy", {{"source", std::string(LARGE, 'c')}},
            [](const std::string &dir) {
                return FileUtil::CopyFile((dir + "/source").c_str(), (dir + "/" + TARGET).c_str());
            },
            true},
        {"DspConfigAppend", {{"source", std::string(LARGE, 'd')}},
            [](const std::string &dir) {
                return WakeupUtils::GenerateDspConfigFile(dir + "/source", dir + "/" + TARGET);
            },
            true},
        {"UserWordState", {},
            [](const std::string &dir) {
                SelfDefWakeupWordUtil().SaveWakeupWord(dir + "/" + TARGET, std::string(LARGE, 'w'));
                return true;
            },
            false},
        {"ReportInfoMerge", {},
            [](const std::string &dir) {
                const std::string text = R"({"reportInfo": {"note": ")" + std::string(LARGE, 'r') + R"("}})";
                WakeupUtils::SetReportInfo(text, dir + "/" + TARGET);
                return true;
            },
            false},
    };
    return rows;
}

class WriterDiskFaultTest : public ::testing::TestWithParam<WriterRow> {};

// The first half runs the writer under the limit and checks result, content and directory; the
// second repeats it without the limit. The repeat shows that the row's writer and inputs work, so
// the earlier failure came from the limit.
TEST_P(WriterDiskFaultTest, FullDiskKeepsThePreviousFileAndLeavesNothingBehind)
{
    const WriterRow &row = GetParam();
    WakeupTest::TempDir dir;
    // The listing is compared as an ordered vector, so the names are sorted below: "target" and
    // "source" become "source", "target".
    std::vector<std::string> expected = {TARGET};
    for (const auto &input : row.inputs) {
        dir.Write(input.first, input.second);
        expected.push_back(input.first);
    }
    // Written before the limit applies, so the previous content is complete when the writer
    // starts.
    dir.Write(TARGET, GOOD);
    std::sort(expected.begin(), expected.end());

    // An empty optional means there is no result to judge, hence the ASSERT before the value is
    // dereferenced.
    const std::optional<bool> written =
        WakeupTest::WriteWithFileSizeLimit(FILE_SIZE_LIMIT, [&] { return row.write(dir.Path()); });
    ASSERT_TRUE(written.has_value()) << "the writer did not end normally";
    if (row.reportsFailure) {
        EXPECT_FALSE(*written);
    }
    EXPECT_EQ(WakeupTest::FileContent(dir.File(TARGET)), GOOD);
    EXPECT_EQ(WakeupTest::DirectoryEntries(dir.Path()), expected);

    // Without the limit the same write goes through.
    EXPECT_TRUE(row.write(dir.Path()));
    // Guards against a writer that reports success but leaves the old file in place.
    EXPECT_NE(WakeupTest::FileContent(dir.File(TARGET)), GOOD);
    EXPECT_EQ(WakeupTest::DirectoryEntries(dir.Path()), expected);
}

// The row name becomes part of the test name, so it must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Writers, WriterDiskFaultTest, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<WriterRow> &info) { return std::string(info.param.name); });

}  // namespace
