// Questions of the host answered on its own thread, and the services on stored data. None
// changes the engine; each takes the lock only to copy what it reads.
#include "bounds_check.h"
#include "config/clone_utils.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/engine_common.h"
#include "engine/wakeup_engine_log.h"
#include "utils/no_throw_call.h"
#include "utils/file_util.h"
#include "utils/string_util.h"
#include "vpr_engine.h"
#include "wakeup_conf.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::FileUtil;
using Speech::Utils::StringUtil;

namespace {
constexpr int SET_WAKEUP_WORD_RESULT = 1;
const std::string CAPABILITY = "capability";
const std::string CLOUD_CHECK_RESULT = "CloudCheckResult";
const std::string RESULT = "result";
const std::string VERSION_MARK = "version :";
// Nine is the length of the mark itself; the text starts at index 10, after the mark and one
// separating character.
constexpr size_t MIN_VERSION_LINE = 9;
constexpr size_t VERSION_TEXT_START = 10;
// A version file's first line is short; nothing beyond this is read.
constexpr int MAX_VERSION_FILE_READ = 4096;

std::string FirstLine(const std::string &text)
{
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}
}  // namespace

// Asks the voice-print library first and reads the version file only when that gives nothing.
// Every failure ends in an empty string, so the caller cannot tell a missing file from a malformed
// one.
std::string WakeupEngine::GetModelVersion(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, std::string(), [&]() -> std::string {
        if (params == nullptr) {
            return std::string();
        }
        std::string version = Vpr::VprEngine::GetDefaultVersion(params->mVprDataPath);
        if (!version.empty()) {
            LOGI("get version %{public}s", version.c_str());
            return version;
        }
        if (params->mCondictPath.empty() || !FileUtil::FileExist(params->mCondictPath.c_str())) {
            LOGE("condict path invalid");
            return std::string();
        }
        // Joined without a separator, so either the directory ends with one or the file name
        // begins with one.
        const std::string path = params->mCondictPath + WakeupConf::GetVersion();
        if (!FileUtil::FileExistNotEmpty(path.c_str())) {
            LOGE("versionPath open fail");
            return std::string();
        }
        std::string text;
        if (FileUtil::GetFileString(path, text, MAX_VERSION_FILE_READ) != 0 || text.empty()) {
            LOGI("get version %{public}s", "");
            return std::string();
        }
        std::string line = FirstLine(text);
        // The size test comes first, then the mark is looked for in the first line only; a mark
        // further down the file does not count.
        if (line.size() < MIN_VERSION_LINE || line.find(VERSION_MARK) == std::string::npos) {
            LOGW("find version fail");
            return std::string();
        }
        // "version : 3.1" has 13 characters and gives "3.1"; a line of 9 or 10 characters has no
        // text left and gives an empty version.
        version = line.size() > VERSION_TEXT_START ? line.substr(VERSION_TEXT_START) : std::string();
        LOGI("get version %{public}s", version.c_str());
        return version;
    });
}

int WakeupEngine::GetLanguageType() const
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        return mFeatures.mLanguage;
    });
}

// Answers a JSON request with JSON text. Text that cannot be parsed, or a capability that cannot
// be answered, gives an empty string; any other request gets at least a result field.
std::string WakeupEngine::GetParameter(std::string request) const
{
    return CallNoThrow(LOG_TAG, __func__, std::string(), [&]() -> std::string {
        Json::Value root;
        if (!StringUtil::ParseJsonStr(request, root)) {
            LOGW("get paramter:invalid param");
            return std::string();
        }
        Json::Value answer;
        // The object test has to come first, because isMember throws on arrays and plain values.
        if (root.isObject() && root.isMember(CAPABILITY)) {
            std::string resPath;
            {
                // The lock covers only the copy of the path, so the capability lookup does not
                // hold up the engine.
                AutoLock lock(&mEngineLock);
                resPath = mParams == nullptr ? std::string() : mParams->mResPath;
            }
            if (!AnswerCapability(LOG_TAG, root, resPath, answer)) {
                return std::string();
            }
        }
        // Runs for capability requests as well, so their answer also carries a result, 0 when no
        // cloud check was sent along.
        GetCustomParameter(root, answer);
        return answer.toStyledString();
    });
}

void WakeupEngine::GetCustomParameter(Json::Value request, Json::Value &answer) const
{
    // Written first so that each early return below leaves a valid 0; the caller cannot tell it
    // from a check whose result is 0.
    answer[RESULT] = 0;
    if (!request.isObject() || !request.isMember(CLOUD_CHECK_RESULT)) {
        LOGE("no cloud check result");
        return;
    }
    const Json::Value &check = request[CLOUD_CHECK_RESULT];
    // A null member holds no result; any other value that is no object cannot be read.
    if (check.isNull() || (check.isObject() && !check.isMember(RESULT))) {
        LOGE("no result info");
        return;
    }
    if (!check.isObject()) {
        LOGE("failed to get cloud check result");
        return;
    }
    // asInt throws on values it cannot convert. A number such as 7.9 passes and becomes 7, true
    // becomes 1, null becomes 0, and the string "7" is refused.
    if (!check[RESULT].isConvertibleTo(Json::intValue)) {
        LOGE("failed to get cloud check result");
        return;
    }
    answer[RESULT] = check[RESULT].asInt();
}

int WakeupEngine::SetWakeupWord(const std::string &word)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        (void)word;
        return SET_WAKEUP_WORD_RESULT;
    });
}

void WakeupEngine::GetReportNum(uint32_t &first, uint32_t &second)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        (void)first;
        (void)second;
    });
}

// Returns the decrypted length, or ERR_FAILED when PCM encryption is off, the path does not
// resolve, the buffer does not fit or decryption fails.
int WakeupEngine::DecryptFile(const std::string &path, char *buf, int len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        bool encrypted = false;
        {
            // Only the flag is read under the lock; the file work below runs without it.
            AutoLock lock(&mEngineLock);
            encrypted = mKws2Manager.GetKws2Info(KWS2_INFO_PCM_ENCRYPT);
        }
        if (!encrypted) {
            LOGW("Decrypt File, engine error");
            return ERR_FAILED;
        }
        std::string real = FileUtil::GetRealPath(path);
        if (real.empty()) {
            LOGW("des path is empty");
            return ERR_FAILED;
        }
        // The size of the encrypted file is what has to fit: 5000 bytes with a len of 4096 are
        // refused before decrypting. A negative len must stop here, since the unsigned cast below
        // would turn it into a huge capacity.
        if (buf == nullptr || len < 0 || static_cast<int64_t>(FileUtil::GetFileSize(real.c_str())) > len) {
            return ERR_FAILED;
        }
        // The capacity goes in, the decrypted length comes out: nothing beyond len is written.
        auto decrypted = static_cast<uint32_t>(len);
        if (!WakeupUtils::KeyStoreDeCrypt(real, reinterpret_cast<uint8_t *>(buf), decrypted)) {
            LOGE("decrypt report pcm failed");
            return ERR_FAILED;
        }
        return static_cast<int>(decrypted);
    });
}

void WakeupEngine::GetCloneFileList(std::string &out)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        LOGI("Get clone files list enter");
        std::shared_ptr<WakeupEngineParams> params;
        {
            // The copied shared pointer keeps the parameters alive after the lock is released,
            // even if the engine replaces its own meanwhile.
            AutoLock lock(&mEngineLock);
            params = mParams;
        }
        Enroll::CloneUtils::GetCloneFileList(out, params);
        LOGI("Get clone files list exit");
    });
}

int WakeupEngine::GetCloudPcm(char *buf, uint32_t len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("GetCloudPcm, len:%{public}u", len);
        // Unlike in the other queries, the lock stays for the whole copy, so buffer, size and
        // stored length belong together.
        AutoLock lock(&mEngineLock);
        // A buffer smaller than the full stored size is refused rather than partly filled, even if
        // less audio has been recorded.
        if (buf == nullptr || mWritePcmBufferSize > len) {
            LOGE("GetCloudPcm: buf is invalid");
            return ERR_FAILED;
        }
        if (mWritePcmBuffer == nullptr) {
            return ERR_FAILED;
        }
        if (mWritePcmBufferSize == 0) {
            return 0;
        }
        // Only this recognition's audio goes out: the rest is silence.
        uint32_t stored = mWritePcmLen;
        // With a size of 1000, 600 bytes stored and a len of 1200, 600 bytes are copied, 400 are
        // zeroed, 1000 is returned and the last 200 stay untouched.
        if (memcpy_s(buf, len, mWritePcmBuffer.get(), stored) != 0 ||
            memset_s(buf + stored, len - stored, 0, mWritePcmBufferSize - stored) != 0) {
            return ERR_FAILED;
        }
        return static_cast<int>(mWritePcmBufferSize);
    });
}

// The base itself maps to 0 and base + 2 to 2. No range is checked, so values below the base come
// out negative.
int WakeupEngine::ConvertFromAsrScene(int asrScene) const
{
    return asrScene - KWS_SCENARIO_BASE;
}

}  // namespace Wakeup
}  // namespace AudioEngine
