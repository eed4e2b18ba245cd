/*
 * Tests two file operations: writing a voice template into one section of a DSP model, and
 * appending one file to another. DspModel assembles a model in memory with its sections and tail,
 * and Patched() computes the bytes expected after a write. The tests install the model in a
 * temporary directory, run the rewrite and compare the whole file, so a stray change anywhere is
 * seen. Malformed models must come through byte for byte, with a warning that names the reason.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/file_contents.h"
#include "config/wakeup_utils.h"
#include "support/disk_fault.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace AudioEngine {
namespace Wakeup {
namespace {

using WakeupTest::ReadFile;
constexpr uint32_t TAIL_MARK = 0xA5A55A5AU;
// 4 bytes of length, 8 bytes that are kept, and 3840 bytes for at most 1920 16-bit values.
constexpr size_t SLOT_BYTES = 3852;

// Writes the lowest byte first whatever the host's byte order. The width must not exceed 4, since
// shifting a 32-bit value by 32 or more is undefined.
void PutLe(std::string &bytes, uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>((value >> (8U * i)) & 0xFFU));
    }
}

// A DSP model as the enrolment assembles it: sections {a, b, a + b + 4 bytes}, then the tail.
struct DspModel {
    using Sections = std::vector<std::pair<int32_t, int32_t>>;
    // The optional arguments make the tail disagree with the rest: idCount replaces the true
    // number of ids, and the mark or tag can be wrong.
    DspModel(Sections sectionList, std::vector<int32_t> idList, std::optional<int32_t> idCount = std::nullopt,
        uint32_t tailMark = TAIL_MARK, std::string tailTag = "<QR>")
        : sections(std::move(sectionList)), ids(std::move(idList)), count(idCount), mark(tailMark),
          tag(std::move(tailTag))
    {
    }

    Sections sections;
    std::vector<int32_t> ids;
    std::optional<int32_t> count;  // default: the number of ids
    uint32_t mark;
    std::string tag;

    std::string Bytes() const
    {
        std::string bytes;
        // Each section gets its own letter, so a write into the wrong section shows up in the
        // comparison.
        char fill = 'a';
        for (const auto &[a, b] : sections) {
            PutLe(bytes, static_cast<uint32_t>(a), 4);
            PutLe(bytes, static_cast<uint32_t>(b), 4);
            // The sum is taken in 64 bits. A pair such as -3000 and -1000 gives a negative body,
            // and then only the 8 header bytes are written.
            int64_t body = static_cast<int64_t>(a) + b + 4;
            bytes.append(body > 0 ? static_cast<size_t>(body) : 0, fill++);
        }
        for (int32_t id : ids) {
            PutLe(bytes, static_cast<uint32_t>(id), 4);
        }
        PutLe(bytes, static_cast<uint32_t>(count.value_or(static_cast<int32_t>(ids.size()))), 4);
        PutLe(bytes, mark, 4);
        return bytes + tag;
    }

    // Offset of the template slot of section k.
    size_t SlotOffset(size_t k) const
    {
        // A section takes 12 + a + b bytes, and its slot ends 4 bytes before the section does. For
        // sections {0, 3852} and {100, 3800}, section 1 starts at 3864 and its slot at 3864 + 8 +
        // 3900 - 3852 = 3920. This needs a + b of at least 3852.
        size_t start = 0;
        for (size_t i = 0; i < k; ++i) {
            start += 12 + static_cast<size_t>(sections[i].first) + static_cast<size_t>(sections[i].second);
        }
        return start + 8 + static_cast<size_t>(sections[k].first + sections[k].second) - SLOT_BYTES;
    }
};

// The values run -1, 1001, -3, 1003 and so on. They have both signs and never repeat, so a shifted
// or swapped value is noticed.
DtwTemplate MakeTemplate(size_t values)
{
    DtwTemplate result;
    for (size_t i = 0; i < values; ++i) {
        result.mFeatures.push_back(static_cast<int16_t>(i % 2 == 0 ? -static_cast<int>(i) - 1 : 1000 + i));
    }
    return result;
}

// The model with the template written where it belongs: length, 8 bytes kept, the values.
std::string Patched(std::string bytes, size_t offset, const DtwTemplate &dtw)
{
    // The length field counts bytes, not values: 1792 values give 3584.
    std::string patch;
    PutLe(patch, static_cast<uint32_t>(dtw.mFeatures.size() * 2), 4);
    bytes.replace(offset, 4, patch);
    patch.clear();
    for (int16_t value : dtw.mFeatures) {
        PutLe(patch, static_cast<uint16_t>(value), 2);
    }
    // Equal lengths are replaced, so the model keeps its size. Behind a template shorter than the
    // slot the old bytes remain.
    bytes.replace(offset + 12, patch.size(), patch);
    return bytes;
}

class ReWriteKws1ModelTest : public ::testing::Test {
protected:
    // The file name is fixed because the rewrite is given only the directory.
    std::string Install(const DspModel &model) { return dir.Write("wakeup_dsp_config", model.Bytes()); }

    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
};

// The position of id 3 in the tail selects the section, and the first one counts: {5, 3, 3}
// selects section 1. That row also lists fewer ids than there are sections. Section 4 has no room
// for a template, which does no harm as it is not the target.
TEST_F(ReWriteKws1ModelTest, WritesIntoTheSectionNamedByIdThree)
{
    struct Case {
        std::vector<int32_t> ids;
        size_t section;
    };
    for (const Case &c : {Case{{0, 1, 2, 3, 4}, 3}, Case{{3, 0, 1, 2, 4}, 0}, Case{{5, 3, 3}, 1}}) {
        DspModel model{{{2000, 1852}, {3000, 1000}, {4000, 10}, {1900, 1960}, {0, 0}}, c.ids};
        std::string path = Install(model);
        DtwTemplate dtw = MakeTemplate(1792);
        EXPECT_TRUE(WakeupUtils::ReWriteKws1Model(dir.Path(), dtw));
        // Comparing inside EXPECT_TRUE keeps kilobytes of binary data out of a failure message.
        EXPECT_TRUE(ReadFile(path) == Patched(model.Bytes(), model.SlotOffset(c.section), dtw)) << c.section;
    }
}

// The slot lies past the file size limit, so the template cannot be written: that is reported,
// and a later try writes it whole.
TEST_F(ReWriteKws1ModelTest, TemplateThatCannotBeWrittenIsReported)
{
    DspModel model{{{2000, 1852}, {1900, 1960}}, {0, 3}};
    std::string path = Install(model);
    DtwTemplate dtw = MakeTemplate(1792);
    const std::optional<bool> written = WakeupTest::WriteWithFileSizeLimit(
        model.SlotOffset(1), [&] { return WakeupUtils::ReWriteKws1Model(dir.Path(), dtw); });
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(*written);
    // Succeeds only if the failed attempt left the section headers and the tail readable.
    EXPECT_TRUE(WakeupUtils::ReWriteKws1Model(dir.Path(), dtw));
    EXPECT_TRUE(ReadFile(path) == Patched(model.Bytes(), model.SlotOffset(1), dtw));
}

// Templates of 32 to 1920 values are accepted. The upper end fills the slot exactly: 1920 * 2 + 12
// = 3852.
TEST_F(ReWriteKws1ModelTest, TemplateSizeLimits)
{
    DspModel model{{{0, 3852}}, {3}};
    std::string path = Install(model);
    WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(31));
    EXPECT_TRUE(logs.Has("ReWriteKws1Model, data size error:31"));
    WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(1921));
    EXPECT_TRUE(logs.Has("ReWriteKws1Model, template too large:1921"));
    EXPECT_TRUE(ReadFile(path) == model.Bytes());

    for (size_t values : {32, 1920}) {
        // Puts the original model back, so that the template of the previous round is gone.
        Install(model);
        DtwTemplate dtw = MakeTemplate(values);
        WakeupUtils::ReWriteKws1Model(dir.Path(), dtw);
        EXPECT_TRUE(ReadFile(path) == Patched(model.Bytes(), model.SlotOffset(0), dtw)) << values;
    }
}

// The rewrite returns true for a refused model, so true does not mean that the template was
// written. The warning tells the cases apart.
TEST_F(ReWriteKws1ModelTest, InvalidModelsAreLeftUntouched)
{
    struct Case {
        const char *name;
        DspModel model;
        const char *warning;
    };
    const std::vector<std::pair<int32_t, int32_t>> two = {{0, 3852}, {100, 3800}};
    // Valid id counts are 1 to 7. In "count beyond ids" seven ids are assumed where one exists, so
    // the presumed tail reaches back into section 0. In "slot too small" 100 + 3751 is 3851, one
    // byte short. In "more ids than sections" the walk towards the third section already finds no
    // header for section 1.
    const Case cases[] = {
        {"wrong mark", {two, {0, 3}, std::nullopt, 0xA5A55A5BU}, "ReWriteKws1Model, model tail mark or tag invalid"},
        {"wrong tag", {two, {0, 3}, std::nullopt, TAIL_MARK, "<QX>"}, "ReWriteKws1Model, model tail mark or tag invalid"},
        {"no id 3", {two, {0, 1}}, "ReWriteKws1Model, no model id 3 in tail"},
        {"count 0", {two, {}}, "ReWriteKws1Model, model id count invalid:0"},
        {"count 8", {two, {0, 1, 2, 3, 4, 5, 6, 7}}, "ReWriteKws1Model, model id count invalid:8"},
        {"negative count", {two, {3}, -5}, "ReWriteKws1Model, model id count invalid:-5"},
        {"count beyond ids", {{{0, 3852}}, {3}, 7}, "ReWriteKws1Model, section 0 out of file"},
        {"slot too small", {{{0, 3852}, {100, 3751}}, {0, 3}}, "ReWriteKws1Model, section 1 has no room for template"},
        {"negative section", {{{0, 3852}, {-3000, -1000}}, {0, 3}}, "ReWriteKws1Model, section 1 out of file"},
        {"more ids than sections", {{{0, 3852}}, {0, 1, 3}}, "ReWriteKws1Model, section 1 head out of file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logs.Reset();
        std::string path = Install(c.model);
        EXPECT_TRUE(WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(64)));
        EXPECT_TRUE(ReadFile(path) == c.model.Bytes());
        EXPECT_TRUE(logs.Has(c.warning));
    }
}

// The tail here is 20 bytes long: two ids, the count, the mark and the tag. A section end that is
// 4 bytes too far still lies within the file, so it has to be compared with the start of the tail
// and not with the file size.
TEST_F(ReWriteKws1ModelTest, SectionRunningIntoTheTailIsRefused)
{
    DspModel model{{{0, 3852}, {100, 3800}}, {0, 3}};
    std::string bytes = model.Bytes();
    // Section 1 (from byte 3864) claims 4 bytes more than it has: its end would overlap the tail.
    bytes[3864] = static_cast<char>(100 + 4);
    std::string path = dir.Write("wakeup_dsp_config", bytes);
    WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(64));
    EXPECT_TRUE(ReadFile(path) == bytes);
    EXPECT_TRUE(logs.Has("ReWriteKws1Model, section 1 out of file"));
}

// A cut inside section 1 leaves the tail intact at the end of the file, so the section bounds have
// to reveal it. Cutting the last 10 bytes removes the tag, the mark and half of the count.
TEST_F(ReWriteKws1ModelTest, TruncatedModelsAreLeftUntouched)
{
    struct Case {
        const char *name;
        size_t cutAt;
        size_t cutBytes;
        const char *warning;
    };
    DspModel model{{{0, 3852}, {100, 3800}}, {0, 3}};
    const std::string bytes = model.Bytes();
    const Case cases[] = {
        {"section cut short", 5000, 100, "ReWriteKws1Model, section 1 out of file"},
        {"tail cut off", bytes.size() - 10, 10, "ReWriteKws1Model, model tail mark or tag invalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logs.Reset();
        std::string cut = std::string(bytes).erase(c.cutAt, c.cutBytes);
        std::string path = dir.Write("wakeup_dsp_config", cut);
        WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(64));
        EXPECT_TRUE(ReadFile(path) == cut);
        EXPECT_TRUE(logs.Has(c.warning));
    }
}

// Neither a missing model nor one of 39 bytes counts as worth a warning, unlike the malformed
// models above.
TEST_F(ReWriteKws1ModelTest, ShortOrMissingFileIsIgnoredSilently)
{
    WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(64));
    std::string path = dir.Write("wakeup_dsp_config", std::string(39, 'x'));
    WakeupUtils::ReWriteKws1Model(dir.Path(), MakeTemplate(64));
    EXPECT_TRUE(ReadFile(path) == std::string(39, 'x'));
    EXPECT_TRUE(logs.Records().empty());
}

class GenerateDspConfigFileTest : public ::testing::Test {
protected:
    WakeupTest::TempDir dir;
    WakeupTest::LogCapture logs;
};

// Existing content of the destination stays in front of the copy, and a missing destination is
// created. Calling it twice with the same destination would therefore store the source twice.
TEST_F(GenerateDspConfigFileTest, AppendsTheSourceToTheDestination)
{
    // The pattern contains zero bytes, so a copy that treated the data as text ending at zero
    // would come out short.
    std::string source(2500, '\0');
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<char>(i * 7);
    }
    std::string sourcePath = dir.Write("codec.bin", source);
    std::string destination = dir.Write("dest.bin", std::string(100, 'd'));
    EXPECT_TRUE(WakeupUtils::GenerateDspConfigFile(sourcePath, destination));
    EXPECT_EQ(ReadFile(destination), std::string(100, 'd') + source);

    std::string created = dir.File("new.bin");
    EXPECT_TRUE(WakeupUtils::GenerateDspConfigFile(sourcePath, created));
    EXPECT_EQ(ReadFile(created), source);
}

// Opening the source, opening the destination and reading the source each fail with a message of
// their own.
TEST_F(GenerateDspConfigFileTest, FailuresAreReported)
{
    std::string source = dir.Write("codec.bin", std::string(5000, 's'));
    EXPECT_FALSE(WakeupUtils::GenerateDspConfigFile(dir.File("missing.bin"), dir.File("dest.bin")));
    EXPECT_TRUE(logs.Has("Generate dsp file, open codec file fail"));
    EXPECT_FALSE(WakeupUtils::GenerateDspConfigFile(source, dir.Path()));
    EXPECT_TRUE(logs.Has("Generate dsp file, open dest file fail"));
    // A directory opens for reading but cannot be read.
    EXPECT_FALSE(WakeupUtils::GenerateDspConfigFile(dir.Path(), dir.File("dest.bin")));
    EXPECT_TRUE(logs.Has("Generate dsp file, read codec file fail"));
}

// On Linux every write to /dev/full fails for lack of space. Buffered output may show this only
// when it is flushed, so the result must cover that step as well.
TEST_F(GenerateDspConfigFileTest, FullDeviceFailsTheCall)
{
    if (!std::ifstream("/dev/full").good()) {
        GTEST_SKIP() << "no /dev/full on this machine";
    }
    std::string source = dir.Write("codec.bin", std::string(5000, 's'));
    EXPECT_FALSE(WakeupUtils::GenerateDspConfigFile(source, "/dev/full"));
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
