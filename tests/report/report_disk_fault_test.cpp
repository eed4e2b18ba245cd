// A wake-up report entry on a full disk: the step that writes past the limit and the record
// report failure, the entry being written is removed whole, and earlier entries stay as they were.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "report/cloud_reporter_factory.h"
#include "report/report_fixture.h"
#include "support/disk_fault.h"

namespace {

using namespace AudioEngine::Wakeup;

constexpr rlim_t FILE_SIZE_LIMIT = 64;
constexpr uint32_t LARGE = 4096;  // far past the limit
const std::string EARLIER_ENTRY = "wakeup/20000101000000/wakeup.json";
const std::string EARLIER_RECORD = R"({"wakeups": [{"kept": 1}]})";

struct EntryRow {
    const char *name;
    CloudReportType type;
    uint32_t pcmBytes;     // audio written into the entry
    bool encrypt;
    uint32_t noteBytes;    // size of a note added to the record
    bool pcmSaved;         // SavePcm's answer under the limit
};

void PrintTo(const EntryRow &row, std::ostream *out) { *out << row.name; }

const std::vector<EntryRow> &Rows()
{
    static const std::vector<EntryRow> rows = {
        {"WakeupPlainPcm", CLOUD_REPORT_WAKEUP, LARGE, false, 0, false},
        {"WakeupEncryptedPcm", CLOUD_REPORT_WAKEUP, LARGE, true, 0, false},
        {"WakeupRecord", CLOUD_REPORT_WAKEUP, 16, false, LARGE, true},
        {"ContinuousRecord", CLOUD_REPORT_CONTINUOUS, 0, false, LARGE, false},
    };
    return rows;
}

class ReportDiskFaultTest : public WakeupTest::ReportTreeTest, public ::testing::WithParamInterface<EntryRow> {
protected:
    // One entry from Init to the stored record; false when a step that should succeed failed.
    bool WriteEntry(bool expectPcmSaved) const
    {
        const EntryRow &row = GetParam();
        std::shared_ptr<CloudReporterBase> reporter = CloudReporterFactory::CreateCloudReporter(row.type);
        if (reporter == nullptr) {
            return false;
        }
        reporter->SetPath(Root());
        reporter->Init("abc", row.pcmBytes);
        const std::string pcm(row.pcmBytes, 'p');
        reporter->WritePcm(pcm.data(), row.pcmBytes);
        reporter->SetInfo("note", std::string(row.noteBytes, 'n'));
        (void)reporter->CreateReportDir("");
        if (row.pcmBytes > 0 && reporter->SavePcm(row.encrypt, "/wakeup.pcm") != expectPcmSaved) {
            return false;
        }
        return reporter->SetReportInfo(true);
    }
};

TEST_P(ReportDiskFaultTest, FullDiskRemovesTheEntryAndKeepsEarlierOnes)
{
    const EntryRow &row = GetParam();
    mDir.Write(EARLIER_ENTRY, EARLIER_RECORD);
    const std::optional<bool> stored =
        WakeupTest::WriteWithFileSizeLimit(FILE_SIZE_LIMIT, [&] { return WriteEntry(row.pcmSaved); });
    ASSERT_TRUE(stored.has_value()) << "the reporter did not end normally";
    EXPECT_FALSE(*stored);
    EXPECT_EQ(Names(Root() + "wakeup"), std::vector<std::string> {"20000101000000"});
    EXPECT_EQ(Names(Root() + "wakeup/20000101000000"), std::vector<std::string> {"wakeup.json"});
    EXPECT_EQ(Read(mDir.File(EARLIER_ENTRY)), EARLIER_RECORD);

    // Without the limit the same entry is stored beside the earlier one.
    EXPECT_TRUE(WriteEntry(row.pcmBytes > 0));
    EXPECT_EQ(Names(Root() + "wakeup").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Entries, ReportDiskFaultTest, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<EntryRow> &info) { return std::string(info.param.name); });

}  // namespace
