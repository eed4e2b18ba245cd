// The host's entry for wake-up: lifecycle calls to both engines, routing of each recognition's
// audio by the first buffer's engine type, and queries answered by the wake-up engine.
#include "wakeup_engine_manager.h"

#include "config/constants/option_words.h"
#include "utils/no_throw_call.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"
#include "wakeup_engine.h"
#include "whisper_engine.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupEngineManager";
constexpr uint32_t ENGINE_TYPE_OFFSET = 14;
// First byte after the two-byte type, so a buffer needs at least 16 bytes to carry one.
constexpr uint32_t ENGINE_TYPE_END = ENGINE_TYPE_OFFSET + 2;
constexpr int32_t ENGINE_TYPE_WHISPER_3 = 3;
constexpr int32_t ENGINE_TYPE_WHISPER_4 = 4;

// Low byte first and unsigned, so the type lies between 0 and 65535: the bytes 0x03 0x00 give 3.
// The caller must ensure the buffer reaches ENGINE_TYPE_END.
int32_t ReadEngineType(const uint8_t *buf)
{
    return static_cast<int32_t>(static_cast<uint16_t>(buf[ENGINE_TYPE_OFFSET] | (buf[ENGINE_TYPE_OFFSET + 1] << 8)));
}

bool IsWhisperType(int32_t type)
{
    return type == ENGINE_TYPE_WHISPER_3 || type == ENGINE_TYPE_WHISPER_4;
}
}  // namespace

// A constructor has no result to return, so a failed creation shows only as a null pointer. The
// later calls test for it.
WakeupEngineManager::WakeupEngineManager()
{
    mWakeupEngine = MakeSharedNoThrow<WakeupEngine>();
    if (mWakeupEngine == nullptr) {
        LOGE("create wakeup engine failed");
        return;
    }
    mWhisperEngine = MakeSharedNoThrow<WhisperEngine>();
    if (mWhisperEngine == nullptr) {
        LOGE("create whisper engine failed");
        return;
    }
    LOGI("WakeupEngineManager Create success");
}

WakeupEngineManager::~WakeupEngineManager()
{
    LOGI("~WakeupEngineManager enter");
    mWakeupEngine = nullptr;
    mWhisperEngine = nullptr;
}

// Calls that drive both engines refuse to run with only one of them. The queries further down need
// just the wake-up engine and test that pointer alone.
bool WakeupEngineManager::EnginesMissing() const
{
    return mWakeupEngine == nullptr || mWhisperEngine == nullptr;
}

// Both engines share one listener, because either may end up answering a recognition. If the
// second refuses it, the first already holds it; nothing is rolled back.
int WakeupEngineManager::SetListener(std::shared_ptr<WakeupEngineListener> listener)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        if (listener == nullptr || EnginesMissing()) {
            LOGE("wakeup engine listener invalid");
            return ERR_FAILED;
        }
        int result = mWakeupEngine->SetListener(listener);
        if (result != ERR_OK) {
            LOGE("wakeup engine set listener failed");
            return result;
        }
        result = mWhisperEngine->SetListener(listener);
        if (result != ERR_OK) {
            LOGE("whisper engine set listener failed");
            return result;
        }
        return ERR_OK;
    });
}

int WakeupEngineManager::Init(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        if (params == nullptr || EnginesMissing()) {
            LOGE("wakeup engine params invalid");
            return ERR_FAILED;
        }
        // Routing is reset before the engines are touched, so the next buffer chooses its engine
        // anew even when one of the two fails to initialise.
        mEngineType = 0;
        mNeedParseEngineType = true;
        int result = mWakeupEngine->Init(params);
        if (result != ERR_OK) {
            LOGE("wakeup engine init failed, ret:%{public}d", result);
            return result;
        }
        result = mWhisperEngine->Init(params);
        if (result != ERR_OK) {
            LOGE("whisper engine init failed, ret:%{public}d", result);
            return result;
        }
        LOGI("WakeupEngineManager init success");
        return ERR_OK;
    });
}

// Sends the text to both engines, whichever one the recognition was routed to. The end mark is
// found by a plain text search, so the name appearing anywhere in the text counts as the end of
// audio.
void WakeupEngineManager::SetParameter(const std::string &text)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        if (EnginesMissing()) {
            LOGE("wakeup engine is null");
            return;
        }
        // Audio that ends before any buffer chose an engine ends on the default one: the other
        // would answer the same recognition a second time.
        if (mNeedParseEngineType && text.find(END_OF_PCM) != std::string::npos) {
            LOGW("end of pcm before any buffer, type 0");
            // Also cancels the whisper engine and clears the flag, so it must run before the text
            // reaches either engine.
            Route(0);
        }
        mWakeupEngine->SetParameter(text);
        mWhisperEngine->SetParameter(text);
    });
}

// Picks the engine for the rest of the recognition and cancels the other, since Start has started
// both. Types 3 and 4 go to the whisper engine, any other value to the wake-up engine. Both
// engines must exist.
void WakeupEngineManager::Route(int32_t type)
{
    mNeedParseEngineType = false;
    mEngineType = type;
    LOGI("engineType:%{public}d", mEngineType);
    if (IsWhisperType(mEngineType)) {
        mWakeupEngine->Cancel();
        mWhisperEngine->SetKws1WakeupType(mEngineType);
    } else {
        mWhisperEngine->Cancel();
    }
}

// Starts both engines, as the right one is known only from the first buffer; Route cancels the
// other then.
int WakeupEngineManager::Start()
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        if (EnginesMissing()) {
            LOGE("wakeup engine is null");
            return ERR_FAILED;
        }
        int result = mWakeupEngine->Start();
        // A failed start leaves the earlier routing as it was and does not start the whisper
        // engine.
        if (result != ERR_OK) {
            LOGE("wakeup engine start failed, ret:%{public}d", result);
            return result;
        }
        // Only a started recognition routes its first buffer: routing cancels the other engine,
        // which must not leave a created engine cancelled, unable to take its Init.
        mEngineType = 0;
        mNeedParseEngineType = true;
        result = mWhisperEngine->Start();
        // The wake-up engine is already running at this point and stays so; the host only gets the
        // error.
        if (result != ERR_OK) {
            LOGE("whisper engine start failed, ret:%{public}d", result);
            return result;
        }
        LOGI("WakeupEngineManager Start success");
        return ERR_OK;
    });
}

// The first buffer of a recognition chooses the engine, and that same buffer is then passed on
// unchanged, head included. Later buffers follow the choice without being looked at.
int WakeupEngineManager::WritePCM(uint8_t *buf, uint32_t len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        if (buf == nullptr || EnginesMissing()) {
            LOGE("wakeup engine is null");
            return ERR_FAILED;
        }
        if (mNeedParseEngineType) {
            if (len < ENGINE_TYPE_END) {
                LOGW("first buffer of %{public}u bytes holds no engine type, type 0", len);
            }
            // The length test protects the read of bytes 14 and 15: a buffer of 15 bytes falls
            // back to type 0, the wake-up engine. The choice stands even if that engine then
            // refuses the buffer.
            Route(len < ENGINE_TYPE_END ? 0 : ReadEngineType(buf));
        }
        return IsWhisperType(mEngineType) ? mWhisperEngine->WritePCM(buf, len) : mWakeupEngine->WritePCM(buf, len);
    });
}

// Reads the type without routing: the flag stays set and no engine is cancelled, so WritePCM still
// makes the choice. No length is passed, so the buffer must hold at least 16 bytes. Once routed,
// it returns the chosen type and does not read the buffer.
int WakeupEngineManager::ParseEngineType(uint8_t *buf)
{
    if (buf == nullptr) {
        LOGE("wakeup engine pcm buf invalid");
        return 0;
    }
    if (mNeedParseEngineType) {
        mEngineType = ReadEngineType(buf);
        LOGI("engineType:%{public}d", mEngineType);
    }
    return mEngineType;
}

// Reaches both engines, including the one Route has already cancelled. The routing itself is left
// alone until the next Start or Init.
void WakeupEngineManager::Cancel()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        if (EnginesMissing()) {
            LOGE("wakeup engine is null");
            return;
        }
        mWakeupEngine->Cancel();
        mWhisperEngine->Cancel();
    });
}

// The engine objects stay alive after their release and go only with the manager, so
// EnginesMissing still answers false afterwards.
void WakeupEngineManager::Release()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        if (EnginesMissing()) {
            LOGE("wakeup engine is null");
            return;
        }
        mWakeupEngine->Release();
        mWhisperEngine->Release();
    });
}

int WakeupEngineManager::GetLanguageType()
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        return mWakeupEngine == nullptr ? ERR_FAILED : mWakeupEngine->GetLanguageType();
    });
}

// An empty string is also the answer for a missing engine or an exception, so the host cannot tell
// these from an empty value.
std::string WakeupEngineManager::GetParameter(std::string request)
{
    return CallNoThrow(LOG_TAG, __func__, std::string(), [&]() -> std::string {
        return mWakeupEngine == nullptr ? std::string() : mWakeupEngine->GetParameter(request);
    });
}

std::string WakeupEngineManager::GetModelVersion(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, std::string(), [&]() -> std::string {
        if (params == nullptr || mWakeupEngine == nullptr) {
            LOGE("wakeup engine params invalid");
            return std::string();
        }
        return mWakeupEngine->GetModelVersion(params);
    });
}

// buf must have room for len bytes; only the pointer is tested here, and the length goes on as
// given.
int WakeupEngineManager::DecryptFile(const std::string &path, char *buf, int len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        if (buf == nullptr || mWakeupEngine == nullptr) {
            LOGE("wakeup engine params invalid");
            return ERR_FAILED;
        }
        return mWakeupEngine->DecryptFile(path, buf, len);
    });
}

// Without a wake-up engine out keeps whatever the caller had in it.
void WakeupEngineManager::GetCloneFileList(std::string &out)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        if (mWakeupEngine == nullptr) {
            LOGE("wakeup engine is null");
            return;
        }
        mWakeupEngine->GetCloneFileList(out);
    });
}

int WakeupEngineManager::GetCloudPcm(char *buf, uint32_t len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        if (buf == nullptr || mWakeupEngine == nullptr) {
            LOGE("wakeup engine params invalid");
            return ERR_FAILED;
        }
        return mWakeupEngine->GetCloudPcm(buf, len);
    });
}

}  // namespace Wakeup
}  // namespace AudioEngine
