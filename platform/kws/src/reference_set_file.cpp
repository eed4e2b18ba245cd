/*
 * Packs recordings into a section of a graph file and finds them there again. Writing puts the
 * marker first, then each recording behind its byte count. Reading loads the whole file, looks for
 * the first marker and steps from count to count until one is refused or the limit is reached.
 * Both directions rest on the same marker and count format, so a change to one needs the other.
 */
#include "reference_set_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
// The leading newline lets the marker match only at the start of a line, and ends a preceding line
// that has no newline of its own.
const char MARKER[] = "\n#enrolled recordings\n";
constexpr size_t MAX_RECORDINGS = 16;
constexpr size_t MAX_GRAPH_BYTES = 4 * 1024 * 1024;

// Sized by the file, so that reading a small graph at every Init allocates little.
bool ReadWholeFile(const std::string &path, std::string &content)
{
    std::FILE *file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return false;
    }
    struct stat info {};
    bool readOk = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<uintmax_t>(info.st_size) <= MAX_GRAPH_BYTES;
    if (readOk) {
        // The extra byte reveals growth: a file of 100 bytes gets a buffer of 101, and filling all
        // of it means bytes were added after fstat.
        content.assign(static_cast<size_t>(info.st_size) + 1, '\0');
        const size_t got = std::fread(&content[0], 1, content.size(), file);
        readOk = std::ferror(file) == 0 && got < content.size();  // a file that grew is not read
        content.resize(got);
    }
    return std::fclose(file) == 0 && readOk;
}

// The byte count on the line at pos; pos then points past the line.
bool ReadCount(const std::string &content, size_t &pos, size_t maxBytes, size_t &count)
{
    const size_t end = content.find('\n', pos);
    // At most nine digits are taken, so the count stays below 1000000000 and cannot overflow.
    if (end == std::string::npos || end == pos || end - pos > 9) {
        return false;
    }
    count = 0;
    for (size_t i = pos; i < end; ++i) {
        if (content[i] < '0' || content[i] > '9') {
            return false;
        }
        count = count * 10 + static_cast<size_t>(content[i] - '0');
    }
    pos = end + 1;
    // An odd count would split a 16-bit sample. As pos is at most content.size() here, the
    // subtraction cannot wrap.
    return count > 0 && count % 2 == 0 && count <= maxBytes && count <= content.size() - pos;
}
}  // namespace

std::string EnrolledSection(const std::vector<std::string> &recordings)
{
    if (recordings.empty()) {
        return "";
    }
    std::string section = MARKER;
    for (const std::string &recording : recordings) {
        // ReadCount refuses a zero or odd size, so such a recording would end the list when read
        // back.
        section += std::to_string(recording.size()) + "\n" + recording;
    }
    return section;
}

std::vector<std::string> ReadEnrolledRecordings(const std::string &graphPath, size_t maxBytes)
{
    std::vector<std::string> recordings;
    std::string content;
    if (!ReadWholeFile(graphPath, content)) {
        return recordings;
    }
    const size_t marker = content.find(MARKER);
    if (marker == std::string::npos) {
        return recordings;
    }
    size_t pos = marker + sizeof(MARKER) - 1;
    size_t count = 0;
    // Samples may contain newlines or digits, so they are skipped by count and never searched.
    while (recordings.size() < MAX_RECORDINGS && ReadCount(content, pos, maxBytes, count)) {
        recordings.push_back(content.substr(pos, count));
        pos += count;
    }
    return recordings;
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
