/*
 * Loads up to a requested number of stored report entries, each as its JSON text plus the
 * decrypted PCM files beside it. GetReportFiles takes enrolment entries first and fills the places
 * left with wake-up entries. Both passes run through SelectFiles, which draws names at random when
 * there are more than wanted and has GetFileInfo load each one. Results gather in the caller's
 * vector, whose size also decides how many the second pass may add.
 */
#include "file_reporter.h"

#include <exception>
#include <new>
#include <random>

#include <unistd.h>

#include "config/wakeup_utils.h"
#include "utils/file_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX FileReporter";
constexpr int MIN_REPORT_FILES = 1;
constexpr int MAX_REPORT_FILES = 100;
constexpr int MAX_RECORD_BYTES = 2048;
// The key store refuses larger files; nothing is allocated for them.
constexpr uint64_t MAX_PCM_FILE_BYTES = 104857600;
const std::string PCM_SUFFIX = ".pcm";
const std::string ENROLL_RECORD_FILE = "/enroll.json";
const std::string WAKEUP_RECORD_FILE = "/wakeup.json";
const std::string WAKEUP_SUB_DIR = "/wakeup/";
const std::string ENROLL_SUB_DIR = "/enroll/";

using Speech::Utils::FileUtil;

bool EndsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Uniform index below range: 32-bit draws masked to the bit width of range - 1, larger ones
// rejected.
uint32_t DrawIndex(std::random_device &device, uint32_t range)
{
    // Zero has to leave here: range - 1 would wrap to all ones and no value is below 0, so the
    // drawing loop would never end.
    if (range <= 1) {
        return 0;
    }
    uint32_t mask = range - 1;
    // Spreads the top bit downwards until all lower bits are set. For range 6 the mask starts as
    // 5, binary 101, and becomes 111; draws then give 0 to 7, and 6 and 7 are drawn again. More
    // than half of the masked values are below range, so few rounds are needed.
    for (uint32_t shift = 1; shift < 32; shift <<= 1) {
        mask |= mask >> shift;
    }
    for (;;) {
        const uint32_t value = static_cast<uint32_t>(device()) & mask;
        if (value < range) {
            return value;
        }
    }
}

// Count distinct names in the order drawn; the working list shrinks by one per draw.
std::vector<std::string> ChooseNames(std::vector<std::string> names, size_t count)
{
    std::vector<std::string> chosen;
    // Opening or reading the device may throw; SelectFiles catches that.
    std::random_device device("/dev/urandom");
    size_t remaining = names.size();
    while (chosen.size() < count && remaining > 0) {
        const uint32_t index = DrawIndex(device, static_cast<uint32_t>(remaining));
        chosen.push_back(std::move(names[index]));
        // The last live name fills the gap, so the first remaining slots hold exactly the names
        // not yet drawn. Taking index 0 from a, b, c leaves c, b. If the last name itself was
        // drawn, its slot simply drops out of range.
        names[index] = std::move(names[remaining - 1]);
        --remaining;
    }
    return chosen;
}

// The decrypted contents of one PCM file; false when it is refused.
bool DecryptPcm(const std::string &path, std::vector<uint8_t> &plain)
{
    const uint64_t size = FileUtil::GetFileSize(path.c_str());
    // An empty file is refused as well, and the upper bound keeps the narrowing to 32 bits below
    // without loss.
    if (size == 0 || size > MAX_PCM_FILE_BYTES) {
        LOGW("file size error");
        return false;
    }
    plain.assign(static_cast<size_t>(size), 0);
    uint32_t len = static_cast<uint32_t>(size);
    if (!WakeupUtils::KeyStoreDeCrypt(path, plain.data(), len)) {
        LOGW("failed to decrypt");
        return false;
    }
    // The buffer was sized for the encrypted file; it is cut to the length that len holds after
    // decryption.
    plain.resize(len);
    return true;
}
}  // namespace

FileReporter::FileReporter(std::string rootDir) : mRootDir(std::move(rootDir)) {}

int FileReporter::GetReportFiles(int n, std::vector<ReportFilesInfo> &out)
{
    if (n < MIN_REPORT_FILES || n > MAX_REPORT_FILES) {
        LOGW("number %{public}d error, return", n);
        return 0;
    }
    SelectFiles(n, true, out);
    // With n = 5 and 2 enrolment entries loaded, this asks for 3. If no place is left the count is
    // 0 and the call returns after a warning. The vector should be empty on entry, as anything
    // already in it counts as loaded.
    SelectFiles(n - static_cast<int>(out.size()), false, out);
    return static_cast<int>(out.size());
}

void FileReporter::SelectFiles(int count, bool enroll, std::vector<ReportFilesInfo> &out)
{
    if (count <= 0) {
        LOGW("number %{public}d is invalud", count);
        return;
    }
    const std::string dir = mRootDir + (enroll ? ENROLL_SUB_DIR : WAKEUP_SUB_DIR);
    std::vector<std::string> names;
    if (!FileUtil::GetDirFiles(dir, names)) {
        LOGW("fail to get enroll report file");
        return;
    }
    try {
        // Names that all fit are taken as listed, without a draw.
        if (names.size() > static_cast<size_t>(count)) {
            names = ChooseNames(std::move(names), static_cast<size_t>(count));
        }
        for (const std::string &name : names) {
            ReportFilesInfo info;
            // An entry that cannot be loaded is skipped and no other is drawn in its place, so
            // fewer than count may be added.
            if (GetFileInfo(enroll, dir + name, info)) {
                out.push_back(std::move(info));
            }
        }
    } catch (const std::exception &) {
        LOGE("select report files failed");
    }
    if (FileUtil::FileExist(dir.c_str())) {
        // Removes the sub-directory only when it is empty.
        (void)rmdir(dir.c_str());
    }
}

bool FileReporter::GetFileInfo(bool enroll, const std::string &entryDir, ReportFilesInfo &info)
{
    info.mType = enroll ? 0 : 1;
    const std::string record = entryDir + (enroll ? ENROLL_RECORD_FILE : WAKEUP_RECORD_FILE);
    // Here 0 means success, unlike the bool helpers around it.
    if (FileUtil::GetFileString(record, info.mJson, MAX_RECORD_BYTES) != 0) {
        LOGE("fail to read json file!");
        return false;
    }
    std::vector<std::string> names;
    if (!FileUtil::GetDirFiles(entryDir, names)) {
        LOGW("fail to get dir files");
        return false;
    }
    for (const std::string &name : names) {
        const std::string path = entryDir + "/" + name;
        if (!EndsWith(path, PCM_SUFFIX)) {
            continue;
        }
        std::vector<uint8_t> plain;
        // Each file has its own buffer and its own catch, so one that does not fit into memory is
        // left out and the next is still tried.
        try {
            if (DecryptPcm(path, plain)) {
                info.mPcms.push_back(std::move(plain));
            }
        } catch (const std::bad_alloc &) {
            LOGE("pcm buffer alloc failed");
        }
    }
    // An entry without a single readable PCM counts as not loaded, even though its JSON was read.
    return !info.mPcms.empty();
}

}  // namespace Wakeup
}  // namespace AudioEngine
