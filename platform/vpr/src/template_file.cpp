/*
 * Stores one voice template as a small fixed-size binary file and reads it back. Encode lays out
 * the magic, feature count, frame count, mean, spread and a check value over all bytes before it;
 * ReadTemplateFile takes the fields in the same order and rejects whatever does not match. Values
 * are copied in the machine's own byte order.
 */
#include "template_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace AudioEngine {
namespace Vpr {
namespace {

constexpr char MAGIC[4] = {'V', 'P', 'T', '1'};
// With 4-byte floats and 12 features this is 4 + 8 + 96 + 4 = 112 bytes. It must change together
// with Encode and ReadTemplateFile.
constexpr size_t FILE_SIZE = sizeof(MAGIC) + 2 * sizeof(uint32_t) + 2 * sizeof(VoiceFrame) + sizeof(uint32_t);

// Each byte is mixed in by XOR and a multiplication that wraps at 32 bits, so the order of bytes
// matters too. There is no key: it detects damage only.
uint32_t CheckValue(const uint8_t *data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash;
}

template <typename T>
void Put(std::vector<uint8_t> &out, const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Advances the caller's pointer past the value and checks no bounds; the caller must have verified
// the size first.
template <typename T>
void Take(const uint8_t *&in, T &value)
{
    std::memcpy(&value, in, sizeof(T));
    in += sizeof(T);
}

std::vector<uint8_t> Encode(const VoiceTemplate &voice)
{
    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof(MAGIC));
    Put(out, static_cast<uint32_t>(FEATURE_COUNT));
    Put(out, voice.frames);
    Put(out, voice.mean);
    Put(out, voice.spread);
    Put(out, CheckValue(out.data(), out.size()));
    return out;
}

bool WriteAll(int fd, const std::vector<uint8_t> &bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as failure, as retrying it could loop forever.
        if (n <= 0) {
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string ParentOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::string TemplatePath(const std::string &dataDir)
{
    return dataDir + "/vpr/vpr_history_info.dat";
}

bool WriteTemplateFile(const std::string &path, const VoiceTemplate &voice)
{
    // Creates the last directory level only, so the data directory itself must exist. An existing
    // directory is fine.
    if (mkdir(ParentOf(path).c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    // The temporary file sits beside the target, because rename replaces a file in one step only
    // within one file system.
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The data is flushed to storage before the rename, so the final name does not come to refer
    // to unwritten contents. close stands on its own line so that it runs even after a failed
    // write.
    const bool written = WriteAll(fd, Encode(voice)) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        (void)unlink(temporary.c_str());  // best effort; the old file is untouched either way
        return false;
    }
    return true;
}

std::optional<VoiceTemplate> ReadTemplateFile(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return std::nullopt;
    }
    // The extra byte reveals a file that is too long: it reads 113 bytes instead of 112 and is
    // rejected.
    uint8_t bytes[FILE_SIZE + 1];
    const size_t got = std::fread(bytes, 1, sizeof(bytes), file);
    const bool readOk = std::ferror(file) == 0;
    // fclose comes first in the condition, so the file is closed on every path.
    if (std::fclose(file) != 0 || !readOk || got != FILE_SIZE ||
        std::memcmp(bytes, MAGIC, sizeof(MAGIC)) != 0) {
        return std::nullopt;
    }
    const uint8_t *in = bytes + sizeof(MAGIC);
    uint32_t features = 0;
    VoiceTemplate voice;
    uint32_t check = 0;
    Take(in, features);
    Take(in, voice.frames);
    Take(in, voice.mean);
    Take(in, voice.spread);
    Take(in, check);
    if (features != FEATURE_COUNT || check != CheckValue(bytes, FILE_SIZE - sizeof(check))) {
        return std::nullopt;
    }
    // A matching check value does not prove usable numbers; a NaN or a negative spread would spoil
    // every later distance.
    for (size_t feature = 0; feature < FEATURE_COUNT; ++feature) {
        if (!std::isfinite(voice.mean[feature]) || !std::isfinite(voice.spread[feature]) || voice.spread[feature] < 0.0f) {
            return std::nullopt;
        }
    }
    return voice;
}

}  // namespace Vpr
}  // namespace AudioEngine
