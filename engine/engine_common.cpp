/*
 * Gives the engines their common steps as free functions that keep no state of their own: state
 * bits, buffers and the queue come in as arguments. Init needs the record check and the buffer
 * size, audio has its checks and a bounded append, and keyword results are parsed and judged here.
 * On the worker thread, EngineOps::ThreadMain passes the event of each handled message to the
 * delivery step. A start is posted with the cancel count, and a stop posts the exit message before
 * it joins the thread.
 */
#include "engine/engine_common.h"

#include "bounds_check.h"
#include "config/constants/default_wakeup_word.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/json_params.h"
#include "engine/report_fields.h"
#include "memory_optimizer.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::Message;
using Speech::Utils::MessageQueue;

namespace {
constexpr uint32_t RECOGNIZE_WARN_MS = 800;
constexpr uint32_t PCM_BUFFER_SECONDS = 2;
constexpr uint32_t BITS_PER_BYTE = 8;
const std::string CAPABILITY = "capability";
}  // namespace

bool IsBufferAcceptable(const char *tag, const uint8_t *data, bool endOfPcm)
{
    if (data == nullptr) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "pcm buffer is null");
        return false;
    }
    if (endOfPcm) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "already set end of pcm, do not accept more data");
        return false;
    }
    return true;
}

Kws2ResultKind ParseKws2Result(const char *tag, const std::string &text, Json::Value &root, std::string &failureKind)
{
    if (!Speech::Utils::StringUtil::ParseJsonStr(text, root)) {
        failureKind = KWS_RESULT_FAILURE;
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "kws2 result parse failed");
        return Kws2ResultKind::UNREADABLE;
    }
    // A missing or non-string result type reads as empty, so the text counts as FAILED with an
    // empty failure kind. On a wake-up failureKind is left as the caller passed it.
    std::string resultType = StringMember(root, KWS_RESULT_TYPE);
    if (resultType == KWS_RESULT_WAKEUP) {
        return Kws2ResultKind::WAKEUP;
    }
    failureKind = resultType;
    WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "kws2 failed: %{public}s", resultType.c_str());
    return Kws2ResultKind::FAILED;
}

bool PassesDefaultWordRule(const char *tag, const std::string &phrase, int scene, const std::string &word)
{
    // All three conditions must hold for a refusal, so with another phrase or in another scene any
    // recognized word passes.
    if (phrase == DEFAULT_WAKEUP_WORD && scene == MULTI_SCENE_NORMAL && word != DEFAULT_WAKEUP_WORD) {
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "kws2 fail, unconfident word:%{public}s", word.c_str());
        return false;
    }
    WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "kws2 success");
    return true;
}

bool AnswerCapability(const char *tag, const Json::Value &request, const std::string &resPath, Json::Value &answer)
{
    if (resPath.empty()) {
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "mParams or path error");
        return false;
    }
    Json::Value country;
    if (ReadParamKey(request, CAPABILITY, Json::stringValue, country)) {
        answer[CAPABILITY] = WakeupUtils::GetEngCapability(resPath + WAKEUP_CONFIG_FILE, country.asString());
    }
    // A request without a usable country code still succeeds; the answer then simply gets no
    // capability entry.
    return true;
}

bool EngineNeedToNotify(const char *tag, uint32_t state, bool hasListener, int event)
{
    if (event == 0) {
        return false;
    }
    // Tested before the init exemption below, so a released engine does not report even its init
    // result.
    if (!hasListener || (state & STATE_RELEASED) != 0) {
        WAKEUP_LOG_TAGGED(VEX_LOG_WARN, tag, "can not send msg, engine state:%{public}u", state);
        return false;
    }
    if (event == EVENT_INIT_RESULT) {
        return true;
    }
    if ((state & STATE_CANCELLED) != 0) {
        WAKEUP_LOG_TAGGED(VEX_LOG_WARN, tag, "in state:%{public}u, no need to send msg:%{public}d", state, event);
        return false;
    }
    return true;
}

void DeliverEngineEvent(const char *tag, const MsgInfo &info, uint32_t recognizeMs, bool notify,
    WakeupEngineListener *listener)
{
    // Runs whether or not the listener is told, so a suppressed wake-up result still gets the
    // warning and the purge. Exactly 800 ms does not warn.
    if (info.mEvent == EVENT_WAKEUP_RESULT) {
        if (recognizeMs > RECOGNIZE_WARN_MS) {
            WAKEUP_LOG_TAGGED(VEX_LOG_WARN, tag, "recognizeTime:%{public}f too long", static_cast<double>(recognizeMs));
        }
        Speech::Utils::MemoryOptimizer::ForcePurgeThreadCache();
    }
    if (!notify || listener == nullptr) {
        return;
    }
    // The pointer refers to the string inside info, which ThreadMain destroys at the end of each
    // loop pass, so a listener that needs the text later must copy it.
    const char *text = info.mStrArg.empty() ? nullptr : info.mStrArg.c_str();
    listener->OnEvent(info.mEvent, info.mArg1, info.mArg2, text, info.mFloatArg);
    if (info.mEvent == EVENT_INIT_RESULT) {
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "init done msg sent");
    }
}

int CheckEngineInitParams(const char *tag, WakeupEngineParams *params, bool noVpr,
    std::shared_ptr<WakeupEngineParams> &copy)
{
    if (params == nullptr) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "init fail params is null");
        return ERR_INIT_FAILED;
    }
    Speech::Utils::FileUtil::GetCurrentDir(params->mResPath);
    if (!params->checkRecognitionParams(noVpr)) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "initForRecognition, invalid params");
        return ERR_INIT_FAILED;
    }
    // Copied only after the path changes and the check, so the engine keeps the adjusted values
    // and later edits of the host's record do not replace them.
    copy = MakeSharedNoThrow<WakeupEngineParams>(*params);
    if (copy == nullptr) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "mParams is null");
        return ERR_FAILED;
    }
    return ERR_OK;
}

uint32_t TwoSecondsOfPcm(const WakeupEngineParams &params)
{
    // For one channel of 16-bit samples at 16000 Hz this gives 1 * 2 * 16000 * 2 = 64000 bytes.
    return static_cast<uint32_t>(params.mChannels) * (static_cast<uint32_t>(params.mBitsPerSample) / BITS_PER_BYTE) *
        static_cast<uint32_t>(params.mSampleRate) * PCM_BUFFER_SECONDS;
}

bool IsPayloadSizeValid(const char *tag, uint32_t payload, uint32_t capacity, int32_t frameBytes)
{
    // The frame size is tested before the modulo, which would otherwise divide by zero. With
    // 640-byte frames, 1280 bytes pass and 1000 are refused, as 360 are left over.
    if (payload == 0 || payload > capacity || frameBytes <= 0 || payload % static_cast<uint32_t>(frameBytes) != 0) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "buf size(%{public}u) is invalid", payload);
        return false;
    }
    return true;
}

int AppendPcm(const char *tag, uint8_t *buffer, uint32_t capacity, uint32_t &stored, const uint8_t *data,
    uint32_t len)
{
    // The sum is widened to 64 bits so that it cannot wrap. A chunk that does not fit is dropped
    // whole, yet reported as ERR_OK: with 63000 of 64000 bytes stored, another 1280 leave the
    // buffer as it was.
    if (static_cast<uint64_t>(stored) + len > capacity) {
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "buffer is full: %{public}d", static_cast<int>(stored));
        return ERR_OK;
    }
    if (buffer == nullptr || memcpy_s(buffer + stored, capacity - stored, data, len) != 0) {
        return ERR_FAILED;
    }
    stored += len;
    return ERR_OK;
}

void StopEngineWorker(const char *tag, const std::shared_ptr<MessageQueue> &queue, pthread_t thread)
{
    // Joining without a posted exit could wait forever, hence the early return. The caller must
    // not hold mEngineLock, because the worker takes it to handle the exit.
    if (!queue->SendMsgPastCapacity(MakeSharedNoThrow<Message>(static_cast<uint32_t>(MSG_EXIT)))) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "send exit msg failed, worker not joined");
        return;
    }
    (void)pthread_join(thread, nullptr);
}

bool PostStart(const std::shared_ptr<MessageQueue> &queue, uint32_t cancelCount)
{
    // The count travels as a signed argument and StartStillWanted casts it back to unsigned, so
    // large counts still compare equal.
    auto msg = MakeSharedNoThrow<Message>(static_cast<uint32_t>(MSG_START), static_cast<int32_t>(cancelCount));
    return queue != nullptr && queue->SendMsg(msg);
}
}  // namespace Wakeup
}  // namespace AudioEngine
