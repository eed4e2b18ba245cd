#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "config/constants/option_words.h"
#include "config/wakeup_utils.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";
const std::string WAKEUPS_KEY = "wakeups";
const std::string TEMP_SUFFIX = ".XXXXXX";

bool WriteAll(int fd, const std::string &content)
{
    size_t written = 0;
    while (written < content.size()) {
        ssize_t count = write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

// The permission bits of a file this process may write; false when it may not.
bool WritableFileMode(const std::string &path, mode_t &mode)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool known = fstat(fd, &status) == 0;
    bool closed = close(fd) == 0;
    mode = status.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    return known && closed;
}

// Replaces the file through a temporary file beside it, so a failed write never truncates it. As
// with a rewrite in place, a file that cannot be opened for writing stays, and it keeps its mode.
void ReplaceFile(const std::string &path, const std::string &content)
{
    mode_t mode = 0;
    if (!WritableFileMode(path, mode)) {
        LOGW("fail open json");
        return;
    }
    std::string tempName = path + TEMP_SUFFIX;
    std::vector<char> temp(tempName.begin(), tempName.end());
    temp.push_back('\0');
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        LOGW("fail open json");
        return;
    }
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, content);
    bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.data(), path.c_str()) != 0) {
        LOGW("write report info failed");
        (void)unlink(temp.data());
    }
}

// The merged record: the host's object with the stored list of wake-up records.
bool MergeReportInfo(const std::string &text, const std::string &path, std::string &merged)
{
    Json::Value params;
    if (!Speech::Utils::StringUtil::ParseJsonStr(text, params) || !params.isObject() ||
        !params.isMember(REPORT_INFO) || path.empty()) {
        return false;
    }
    Json::Value &reportInfo = params[REPORT_INFO];
    if (!reportInfo.isObject()) {
        LOGW("set report info, report info is not an object");
        return false;
    }
    Json::Value stored;
    if (!Speech::Utils::StringUtil::ParseJsonFile(path, stored) || !stored.isObject() ||
        !stored.isMember(WAKEUPS_KEY)) {
        LOGE("set report info, Parse wakeup json");
        return false;
    }
    reportInfo[WAKEUPS_KEY] = stored[WAKEUPS_KEY];
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    merged = Json::writeString(writer, reportInfo);
    return true;
}
}  // namespace

void WakeupUtils::SetReportInfo(const std::string &text, const std::string &path)
{
    std::string merged;
    try {
        if (!MergeReportInfo(text, path, merged)) {
            return;
        }
    } catch (const std::exception &) {
        LOGE("set report info, merge failed");
        return;
    }
    ReplaceFile(path, merged);
}

}  // namespace Wakeup
}  // namespace AudioEngine
