/*
 * Rewrites the stored wake-up JSON on disk in two ways: one puts the stored wake-up list into an
 * object sent by the host and saves that object, the other sets the execution result on the first
 * stored wake-up. Both build the complete new text in memory and touch the file only after that
 * has succeeded, so unusable input changes nothing. Failures and standard exceptions end inside
 * the two entry points, and the caller gets no result.
 */
#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "config/constants/option_words.h"
#include "config/wakeup_utils.h"
#include "utils/replacing_file.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "WakeupUtils";
const std::string WAKEUPS_KEY = "wakeups";
const std::string EXEC_RESULT_KEY = "execResult";

// Replaces the whole file, or leaves it as it was. As with a rewrite in place, a file this
// process may not write stays.
void ReplaceFile(const std::string &path, const std::string &content, const char *writeFailure)
{
    Speech::Utils::ReplacingFile file(path);
    // AT_EACCESS checks with the effective ids, as a real open would. A missing file fails this
    // check too, so no new file is made here.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 || !file.Open()) {
        LOGW("fail open json");
        return;
    }
    if (!file.Write(content.data(), content.size()) || !file.Commit()) {
        LOGE("%{public}s", writeFailure);
    }
}

std::string OneLine(const Json::Value &value)
{
    // Empty indentation puts the whole value on one line, and emitUTF8 keeps non-ASCII text
    // readable instead of turning it into escapes.
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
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
    // The stored list replaces any list the host sent under this key. Other fields of the stored
    // file are dropped, because only the host's object is written back.
    reportInfo[WAKEUPS_KEY] = stored[WAKEUPS_KEY];
    merged = OneLine(reportInfo);
    return true;
}

// The stored record with the first wake-up's result set.
bool MergeExecResult(const std::string &path, bool isSuccess, std::string &merged)
{
    Json::Value root;
    if (!Speech::Utils::StringUtil::ParseJsonFile(path, root) || !root.isObject() || !root.isMember(WAKEUPS_KEY)) {
        return false;
    }
    Json::Value &wakeups = root[WAKEUPS_KEY];
    // The types are tested before indexing, since the JSON library rejects a key used on a value
    // that is not an object.
    if (!wakeups.isArray() || wakeups.empty() || !wakeups[0].isObject()) {
        return false;
    }
    // wakeups refers into root, so this edit shows up when root is written; later wake-ups and all
    // other fields stay.
    wakeups[0][EXEC_RESULT_KEY] = isSuccess;
    merged = OneLine(root);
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
        ReplaceFile(path, merged, "write report info failed");
    } catch (const std::exception &) {
        LOGE("set report info, merge failed");
    }
}

void WakeupUtils::SetReportExecResult(const std::string &path, bool isSuccess)
{
    std::string merged;
    try {
        if (!MergeExecResult(path, isSuccess, merged)) {
            LOGE("Parse wakeup json");
            return;
        }
        ReplaceFile(path, merged, "write wakeup json failed");
    } catch (const std::exception &) {
        LOGE("Parse wakeup json");
    }
}

}  // namespace Wakeup
}  // namespace AudioEngine
