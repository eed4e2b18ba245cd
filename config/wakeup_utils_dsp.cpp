#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/constants/option_words.h"
#include "config/wakeup_utils.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";

constexpr size_t COPY_CHUNK_BYTES = 1024;

// Model tail: ids, their count, the mark and the tag; at most 7 ids, so 40 bytes hold it.
constexpr int64_t TAIL_READ_BYTES = 40;
constexpr size_t TAIL_COUNT_POS = 28;
constexpr size_t TAIL_MARK_POS = 32;
constexpr size_t TAIL_TAG_POS = 36;
constexpr int64_t TAIL_FIXED_BYTES = 12;
constexpr uint32_t TAIL_MARK = 0xA5A55A5AU;
constexpr char TAIL_TAG[] = "<QR>";
constexpr int32_t MAX_MODEL_IDS = 7;
constexpr int32_t TEMPLATE_MODEL_ID = 3;

// Section: head {a, b}, then a + b + 4 bytes; the template slot ends 4 bytes before its end.
constexpr int64_t SECTION_HEAD_BYTES = 8;
constexpr int64_t SECTION_EXTRA_BYTES = 12;
constexpr int64_t TEMPLATE_SLOT_BYTES = 3852;
constexpr long TEMPLATE_KEPT_BYTES = 8;
constexpr size_t MIN_TEMPLATE_VALUES = 32;
constexpr size_t MAX_TEMPLATE_VALUES = 1920;

int32_t ReadInt32Le(const uint8_t *bytes)
{
    uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8U) |
        (static_cast<uint32_t>(bytes[2]) << 16U) | (static_cast<uint32_t>(bytes[3]) << 24U);
    return static_cast<int32_t>(value);
}

void AppendLe(std::vector<uint8_t> &bytes, uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8U * i)));
    }
}

bool ReadAt(FILE *file, int64_t offset, uint8_t *bytes, size_t length)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(bytes, 1, length, file) == length;
}

bool WriteAll(FILE *file, const std::vector<uint8_t> &bytes)
{
    return fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Copies the rest of source to destination; false on a read error or a short write.
bool CopyStream(FILE *source, FILE *destination)
{
    uint8_t chunk[COPY_CHUNK_BYTES];
    size_t count = 0;
    while ((count = fread(chunk, 1, sizeof(chunk), source)) > 0) {
        if (fwrite(chunk, 1, count, destination) != count) {
            LOGW("Generate dsp file, write dest file fail");
            return false;
        }
    }
    if (ferror(source) != 0) {
        LOGW("Generate dsp file, read codec file fail");
        return false;
    }
    return true;
}

// Where the template goes: the slot offset, found from the tail and the section heads.
struct TemplateSlot {
    bool found = false;
    int64_t offset = 0;
};

// Position among the tail's ids of the section that holds the template, or -1.
int32_t FindTemplateSection(const uint8_t *tail, int32_t count)
{
    const uint8_t *ids = tail + TAIL_COUNT_POS - static_cast<size_t>(count) * sizeof(int32_t);
    for (int32_t k = 0; k < count; ++k) {
        if (ReadInt32Le(ids + static_cast<size_t>(k) * sizeof(int32_t)) == TEMPLATE_MODEL_ID) {
            return k;
        }
    }
    return -1;
}

// Walks the sections up to the target; every section must end before the tail begins.
TemplateSlot LocateSlot(FILE *file, int32_t section, int64_t tailStart)
{
    TemplateSlot slot;
    int64_t start = 0;
    for (int32_t k = 0; k <= section; ++k) {
        uint8_t head[SECTION_HEAD_BYTES];
        if (start + SECTION_HEAD_BYTES > tailStart || !ReadAt(file, start, head, sizeof(head))) {
            LOGW("ReWriteKws1Model, section %{public}d head out of file", k);
            return slot;
        }
        int64_t body = static_cast<int64_t>(ReadInt32Le(head)) + ReadInt32Le(head + sizeof(int32_t));
        int64_t end = start + SECTION_EXTRA_BYTES + body;
        if (body < 0 || end > tailStart) {
            LOGW("ReWriteKws1Model, section %{public}d out of file", k);
            return slot;
        }
        if (k == section) {
            if (body < TEMPLATE_SLOT_BYTES) {
                LOGW("ReWriteKws1Model, section %{public}d has no room for template", k);
                return slot;
            }
            slot.found = true;
            slot.offset = start + SECTION_HEAD_BYTES + body - TEMPLATE_SLOT_BYTES;
        }
        start = end;
    }
    return slot;
}

// Reads and checks the tail, then finds the template slot.
TemplateSlot FindSlot(FILE *file, int64_t fileSize)
{
    uint8_t tail[TAIL_READ_BYTES];
    if (!ReadAt(file, fileSize - TAIL_READ_BYTES, tail, sizeof(tail))) {
        LOGW("ReWriteKws1Model, read model tail failed");
        return {};
    }
    if (static_cast<uint32_t>(ReadInt32Le(tail + TAIL_MARK_POS)) != TAIL_MARK ||
        memcmp(tail + TAIL_TAG_POS, TAIL_TAG, sizeof(TAIL_TAG) - 1) != 0) {
        LOGW("ReWriteKws1Model, model tail mark or tag invalid");
        return {};
    }
    int32_t count = ReadInt32Le(tail + TAIL_COUNT_POS);
    if (count < 1 || count > MAX_MODEL_IDS) {
        LOGW("ReWriteKws1Model, model id count invalid:%{public}d", count);
        return {};
    }
    int32_t section = FindTemplateSection(tail, count);
    if (section < 0) {
        LOGW("ReWriteKws1Model, no model id %{public}d in tail", TEMPLATE_MODEL_ID);
        return {};
    }
    return LocateSlot(file, section, fileSize - TAIL_FIXED_BYTES - count * static_cast<int64_t>(sizeof(int32_t)));
}

// The template as the slot holds it: its length in bytes, then the values, little endian.
struct TemplateBytes {
    std::vector<uint8_t> length;
    std::vector<uint8_t> data;
};

TemplateBytes EncodeTemplate(const std::vector<int16_t> &values)
{
    TemplateBytes bytes;
    AppendLe(bytes.length, static_cast<uint32_t>(values.size() * sizeof(int16_t)), sizeof(int32_t));
    bytes.data.reserve(values.size() * sizeof(int16_t));
    for (int16_t value : values) {
        AppendLe(bytes.data, static_cast<uint16_t>(value), sizeof(int16_t));
    }
    return bytes;
}

bool WriteTemplate(FILE *file, int64_t offset, const TemplateBytes &bytes)
{
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && WriteAll(file, bytes.length) &&
        fseeko(file, TEMPLATE_KEPT_BYTES, SEEK_CUR) == 0 && WriteAll(file, bytes.data);
}
}  // namespace

bool WakeupUtils::GenerateDspConfigFile(const std::string &source, const std::string &destination)
{
    FILE *sourceFile = fopen(source.c_str(), "rb");
    if (sourceFile == nullptr) {
        LOGW("Generate dsp file, open codec file fail");
        return false;
    }
    FILE *destinationFile = fopen(destination.c_str(), "ab");
    if (destinationFile == nullptr) {
        LOGW("Generate dsp file, open dest file fail");
        (void)fclose(sourceFile);
        return false;
    }
    struct stat before {};
    const bool sizeKnown = fstat(fileno(destinationFile), &before) == 0;
    bool copied = CopyStream(sourceFile, destinationFile);
    bool sourceClosed = fclose(sourceFile) == 0;
    bool destinationClosed = fclose(destinationFile) == 0;
    if (!sourceClosed || !destinationClosed) {
        LOGW("Generate dsp file, close file fail");
    }
    const bool appended = copied && sourceClosed && destinationClosed;
    // A failed append is taken back, so the configuration is never left with a cut piece.
    if (!appended && sizeKnown && S_ISREG(before.st_mode)) {
        (void)truncate(destination.c_str(), before.st_size);
    }
    return appended;
}

bool WakeupUtils::ReWriteKws1Model(const std::string &directory, const DtwTemplate &dtwTemplate)
{
    size_t values = dtwTemplate.mFeatures.size();
    if (values < MIN_TEMPLATE_VALUES) {
        LOGW("ReWriteKws1Model, data size error:%{public}lu", static_cast<unsigned long>(values));
        return true;
    }
    if (values > MAX_TEMPLATE_VALUES) {
        LOGW("ReWriteKws1Model, template too large:%{public}lu", static_cast<unsigned long>(values));
        return true;
    }
    // Everything that allocates comes before the file is open, so running out of memory leaks no file.
    const TemplateBytes bytes = EncodeTemplate(dtwTemplate.mFeatures);
    std::string path = directory + WAKEUP_DSP_CONFIG_FILE;
    FILE *file = fopen(path.c_str(), "rb+");
    if (file == nullptr) {
        return true;
    }
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || status.st_size < TAIL_READ_BYTES) {
        (void)fclose(file);
        return true;
    }
    TemplateSlot slot = FindSlot(file, static_cast<int64_t>(status.st_size));
    bool written = slot.found && WriteTemplate(file, slot.offset, bytes);
    bool closed = fclose(file) == 0;
    if (slot.found && (!written || !closed)) {
        LOGW("ReWriteKws1Model, write template failed");
        return false;
    }
    return true;
}

}  // namespace Wakeup
}  // namespace AudioEngine
