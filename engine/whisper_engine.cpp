// The whisper engine: lifecycle, audio, parameters and queries on the host's thread.
#include "whisper_engine.h"

#include "charactor_handler.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/engine_ops.h"
#include "engine/json_params.h"
#include "kws/kws2_adapter.h"
#include "kws/local_asr_engine_listener.h"
#include "utils/no_throw_call.h"
#include "utils/file_util.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::MessageQueue;
using Speech::Utils::StringUtil;

namespace {
constexpr const char *LOG_TAG = "VQX WhisperEngine";
constexpr uint32_t MSG_QUEUE_CAPACITY = 200;
// States from which InternalStart posts a start. RECOGNIZING is absent because a repeated start is
// answered with ERR_OK before this mask is tested.
constexpr uint32_t STATE_STARTABLE = STATE_INITIALIZED | STATE_RESULT_DONE | STATE_CANCELLED;
constexpr int WHISPER_DECODER_TYPE = 8;
constexpr int SET_WAKEUP_WORD_RESULT = 1;
const std::string CAPABILITY = "capability";
}  // namespace

WhisperEngine::WhisperEngine() = default;

WhisperEngine::~WhisperEngine()
{
    // A host that skipped Release must not leave the worker running on a freed engine.
    if (mWorkerStarted) {
        // The qualified name calls this class's own Release without virtual dispatch.
        WhisperEngine::Release();
    }
    AutoLock lock(&mEngineLock);
    // Dropped after the Release above, since the worker takes its messages from this queue.
    mMsgQueue = nullptr;
    Speech::Utils::CharactorHandler::ReleaseInstance();
}

int WhisperEngine::SetListener(std::shared_ptr<WakeupEngineListener> listener)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        return EngineOps<WhisperEngine>::SetListener(*this, std::move(listener), LOG_TAG);
    });
}

// ERR_OK means only that the engine was built and MSG_INIT was queued. The real outcome comes
// later from the worker, as EVENT_INIT_RESULT.
int WhisperEngine::Init(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("initForRecognition enter, %{public}p", static_cast<void *>(this));
        int result = ERR_OK;
        {
            AutoLock lock(&mEngineLock);
            int refused = EngineOps<WhisperEngine>::AcceptInit(*this, params, LOG_TAG);
            if (refused != ERR_OK) {
                // A refusal leaves at once, past the cleanup below, so whatever an earlier Init
                // built is left standing.
                return refused;
            }
            SetState(STATE_INITIALIZING);
            result = InternalInit();
            // Without its message no init result would ever reach the host.
            if (result == ERR_OK && !WakeupUtils::SendMessage(mMsgQueue, MSG_INIT)) {
                LOGE("post init message failed");
                result = ERR_FAILED;
            }
        }
        if (result != ERR_OK) {
            // Runs after the locked block has ended, because InternalRelease takes mEngineLock
            // itself. FAILED is set after it, so that this is the state the engine is left in.
            InternalRelease();
            SetState(STATE_FAILED);
            LOGE("internal init failed");
            return result;
        }
        LOGI("init ForRecognition exit");
        return ERR_OK;
    });
}

int WhisperEngine::CheckInitParams(WakeupEngineParams *params)
{
    return CheckEngineInitParams(LOG_TAG, params, mFeatures.GetFeature(FEATURE_NO_VPR), mParams);
}

// Needs mKws2Adapter and mParams in place. The scene is fixed to MULTI_SCENE_WHISPER; the mScene
// set by the host is not sent.
std::string WhisperEngine::InitText() const
{
    Json::Value root;
    root[KWS_SCENARIO_TYPE] = mKws2Adapter->ConvertToAsrScene(MULTI_SCENE_WHISPER);
    root[KWS_RES_PATH] = mParams->mResPath;
    root[KWS_DATA_PATH] = mParams->mWorkPath;
    root[KWS_DECODER_TYPE] = WHISPER_DECODER_TYPE;
    return root.toStyledString();
}

// The language is read when the worker builds this text for a start, not once at Init.
std::string WhisperEngine::StartText() const
{
    Json::Value root;
    root[KWS_SCENARIO_TYPE] = mKws2Adapter->ConvertToAsrScene(MULTI_SCENE_WHISPER);
    root[KWS_LANGUAGE_TYPE] = mFeatures.mLanguage;
    return root.toStyledString();
}

// A new keyword engine on a new bridge to the queue; -1 when the bridge cannot be made.
int WhisperEngine::InitKeywordEngine()
{
    // The source tag is what DispatchMessage tests to route the answers to HandleKws2Events, so
    // both places must use the same constant. The queue must have been created before.
    auto listener = MakeSharedNoThrow<LocalAsrEngineListener>(mMsgQueue, Speech::Utils::MSG_SOURCE_KWS2, mListener);
    if (listener == nullptr) {
        return ERR_FAILED;
    }
    return mKws2Adapter->InitEngine(InitText(), listener);
}

// The order matters: the worker reads the queue and uses the adapter, so both exist before the
// thread is created. A failing step returns at once and leaves the parts built so far to the
// InternalRelease in Init.
int WhisperEngine::InternalInit()
{
    mMsgQueue = MakeSharedNoThrow<MessageQueue>(MSG_QUEUE_CAPACITY);
    if (mMsgQueue == nullptr) {
        LOGE("bad malloc");
        return ERR_FAILED;
    }
    mKws2Adapter = MakeSharedNoThrow<Kws2Adapter>();
    if (mKws2Adapter == nullptr) {
        LOGE("create kws2 adapter failed");
        return ERR_FAILED;
    }
    if (pthread_create(&mThread, nullptr, WhisperEngine::WhisperEngineThreadMain, this) != 0) {
        LOGE("create whisper engine thread failed");
        return ERR_FAILED;
    }
    // Set only once the thread really exists, as the destructor uses it to decide whether a
    // Release is due. The steps below can still fail while the worker is running.
    mWorkerStarted = true;
    // The capacity follows from mParams and is later the bound for both the payload check and the
    // append.
    mWritePcmBufferSize = TwoSecondsOfPcm(*mParams);
    mWritePcmBuffer = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(mWritePcmBufferSize));
    if (mWritePcmBuffer == nullptr) {
        LOGE("mWritePcmBuffer init error");
        return ERR_FAILED;
    }
    return InitKeywordEngine();
}

int WhisperEngine::Start()
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        LOGI("startRecognition enter, %{public}p", static_cast<void *>(this));
        int result;
        {
            AutoLock lock(&mEngineLock);
            result = InternalStart();
        }
        LOGI("startRecognition exit");
        return result;
    });
}

// Only posts the start: the worker moves the engine to RECOGNIZING in HandleStartRecognize. Until
// then WritePCM drops audio and still returns ERR_OK.
int WhisperEngine::InternalStart()
{
    // These two are reset before the state is looked at, so a repeated Start during a recognition
    // also restarts the timer and the fill count.
    mRecognizeTimer.Reset();
    mWritePcmLen = 0;
    if (HasState(STATE_RECOGNIZING)) {
        LOGI("has been started, engine state(%{public}x)", State());
        return ERR_OK;
    }
    if (!HasState(STATE_STARTABLE)) {
        LOGE("engine state(%{public}x) not correct", State());
        return ERR_INVALID_STATE;
    }
    // WritePCM clears mIsFirstPcm and InternalReset sets it, so false means that the last
    // recognition received audio and was not reset since. Its score, channel and word must not
    // leak into the new one.
    if (!mIsFirstPcm) {
        LOGI("not call cancel last time,internalReset here");
        InternalReset();
    }
    // The cancel count travels with the message, and InternalCancel raises it. A start posted with
    // count 4 therefore no longer matches once a cancel has made it 5.
    if (!PostStart(mMsgQueue, mCancelCount)) {
        LOGE("send msg failed");
        return ERR_FAILED;
    }
    return ERR_OK;
}

// Clears what belongs to one recognition: the PCM flags and fill count and the keyword result.
// Settings such as mScene and mFeatures survive, and so does the engine state, which the caller
// sets.
void WhisperEngine::InternalReset()
{
    mIsFirstPcm = true;
    mIsEndOfPcm = false;
    mWritePcmLen = 0;
    mKws2Score = -1.0f;
    mKws2Channel = 0;
    mKws2Success = false;
    mKws2ResultType.clear();
    mKws2Word.clear();
}

void WhisperEngine::Cancel()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        EngineOps<WhisperEngine>::Cancel(*this, LOG_TAG);
    });
}

void WhisperEngine::InternalCancel()
{
    mIsCancelling = true;
    // Must be tested before the state becomes CANCELLED below, or the adapter would not be told to
    // stop.
    if (HasState(STATE_RECOGNIZING) && mKws2Adapter != nullptr) {
        mKws2Adapter->CancelRecognize();
    }
    InternalReset();
    SetState(STATE_CANCELLED);
    // Raised even when nothing was running, so that a start still waiting in the queue becomes
    // outdated too.
    ++mCancelCount;
    mIsCancelling = false;
}

void WhisperEngine::Release()
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        EngineOps<WhisperEngine>::Release(*this, LOG_TAG);
    });
}

// The lock covers the buffer alone and is given up before StopWorker, so this method does not hold
// it while the worker is brought to an end.
void WhisperEngine::InternalRelease()
{
    {
        AutoLock lock(&mEngineLock);
        mWritePcmBuffer = nullptr;
    }
    EngineOps<WhisperEngine>::StopWorker(*this, LOG_TAG);
}

int WhisperEngine::WritePCM(uint8_t *buf, uint32_t len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        if (!HasState(STATE_RECOGNIZING)) {
            // Audio that comes too early or too late is dropped without an error to the host.
            return ERR_OK;
        }
        if (!IsBufferValid(buf, len)) {
            return ERR_FAILED;
        }
        // Set before the append, so a block that then fails to be stored still makes the next
        // Start reset the engine.
        mIsFirstPcm = false;
        // In the headset scene audio goes to the adapter without being copied. In other scenes a
        // failed append also keeps the block from the adapter.
        if (mScene != MULTI_SCENE_HEADSET && WritePcmBuffer(buf, len) != ERR_OK) {
            return ERR_FAILED;
        }
        (void)mKws2Adapter->WriteAudio(buf, static_cast<int>(len), 0, static_cast<int>(len));
        return ERR_OK;
    });
}

// The size is judged only when the buffer itself was acceptable. With no parameters the frame size
// is given as 0 instead of being read through a null pointer.
bool WhisperEngine::IsBufferValid(uint8_t *buf, uint32_t len) const
{
    return IsBufferAcceptable(LOG_TAG, buf, mIsEndOfPcm) &&
        IsPayloadSizeValid(LOG_TAG, len, mWritePcmBufferSize, mParams == nullptr ? 0 : mParams->mFrameBytes);
}

// mWritePcmLen is the running fill count; InternalStart and InternalReset put it back to 0.
int WhisperEngine::WritePcmBuffer(uint8_t *buf, uint32_t len)
{
    return AppendPcm(LOG_TAG, mWritePcmBuffer.get(), mWritePcmBufferSize, mWritePcmLen, buf, len);
}

void WhisperEngine::SetParameter(const std::string &text)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        if (text.empty()) {
            return;
        }
        AutoLock lock(&mEngineLock);
        // The marker is searched for in the raw text before parsing, and it wins: a text that
        // contains it anywhere has its other settings ignored.
        if (text.find(END_OF_PCM) != std::string::npos) {
            HandleEndOfPcm();
            return;
        }
        Json::Value json;
        if (StringUtil::ParseJsonStr(text, json)) {
            HandleSetJsonParams(json);
        }
        // Runs whether or not the text was readable as JSON, so a text that fails to parse still
        // reaches the features.
        mFeatures.FeaturesConfig(text);
    });
}

void WhisperEngine::HandleSetJsonParams(const Json::Value &json)
{
    if (json.isObject()) {
        SetScene(json);
    }
}

// mScene keeps its value when ReadParamKey finds no fitting entry. It steers the PCM copy and the
// wakeup word rules, not the scene sent to the keyword engine.
void WhisperEngine::SetScene(const Json::Value &json)
{
    Json::Value value;
    if (ReadParamKey(json, WAKEUP_SCENE, Json::intValue, value)) {
        mScene = value.asInt();
        LOGI("setScene exit %{public}d", mScene);
    }
}

void WhisperEngine::HandleEndOfPcm()
{
    if (!EngineOps<WhisperEngine>::EndOfPcmApplies(*this, LOG_TAG)) {
        return;
    }
    if (mKws2Adapter != nullptr) {
        mKws2Adapter->SetBufferEnd();
    }
    // Stays set until InternalReset. IsBufferValid hands it to the acceptance check for each later
    // block.
    mIsEndOfPcm = true;
}

void WhisperEngine::SetKws1WakeupType(int type)
{
    // Under the lock: the worker uses the same adapter.
    AutoLock lock(&mEngineLock);
    if (mKws2Adapter == nullptr) {
        return;
    }
    // A released engine keeps its keyword engine until it is destroyed, but tells it nothing.
    if (HasState(STATE_RELEASED)) {
        LOGW("engine released, wakeup type %{public}d not passed on", type);
        return;
    }
    Json::Value root;
    root[KWS_WAKEUP_TYPE] = type;
    mKws2Adapter->SetDecoderExtInfo(root.toStyledString());
}

std::string WhisperEngine::GetModelVersion(WakeupEngineParams *params)
{
    return CallNoThrow(LOG_TAG, __func__, std::string(), [&]() -> std::string {
        (void)params;
        return std::string();
    });
}

int WhisperEngine::GetLanguageType() const
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        return mFeatures.mLanguage;
    });
}

// Negative answers differ. Unreadable JSON, or a request that AnswerCapability turns down, gives
// an empty string; readable JSON without the capability key gives the text of a null JSON value.
std::string WhisperEngine::GetParameter(std::string request) const
{
    return CallNoThrow(LOG_TAG, __func__, std::string(), [&]() -> std::string {
        Json::Value root;
        if (!StringUtil::ParseJsonStr(request, root)) {
            LOGW("get paramter:invalid param");
            return std::string();
        }
        Json::Value answer;
        if (!root.isObject() || !root.isMember(CAPABILITY)) {
            return answer.toStyledString();
        }
        std::string resPath;
        {
            // Held only while the path is copied, so AnswerCapability runs without the engine
            // lock.
            AutoLock lock(&mEngineLock);
            resPath = mParams == nullptr ? std::string() : mParams->mResPath;
        }
        if (!AnswerCapability(LOG_TAG, root, resPath, answer)) {
            return std::string();
        }
        return answer.toStyledString();
    });
}

// The word is not used: the body returns the same fixed result for any input.
int WhisperEngine::SetWakeupWord(const std::string &word)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        (void)word;
        return SET_WAKEUP_WORD_RESULT;
    });
}

// Both references keep the values the caller gave them.
void WhisperEngine::GetReportNum(uint32_t &first, uint32_t &second)
{
    CallNoThrow(LOG_TAG, __func__, [&] {
        (void)first;
        (void)second;
    });
}

// False before parameters exist or when the file is not there. The two parts are joined as they
// are, so one of them has to bring the path separator.
bool WhisperEngine::CheckResValid() const
{
    AutoLock lock(&mEngineLock);
    return mParams != nullptr && Speech::Utils::FileUtil::FileExist((mParams->mResPath + WAKEUP_CONFIG_FILE).c_str());
}

// Removes the offset of the keyword engine's scene numbers: KWS_SCENARIO_BASE + 3 gives 3. There
// is no range check, so a number below the base comes out negative.
int WhisperEngine::ConvertFromAsrScene(int asrScene) const
{
    return asrScene - KWS_SCENARIO_BASE;
}

}  // namespace Wakeup
}  // namespace AudioEngine
