// The in-car engine's audio path: the silence ring, the direct feed to keyword spotting, the
// voice-activity gating with its replay, and the worker's own messages.
#include "cdc_wakeup_engine.h"

#include <pthread.h>

#include <climits>

#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "engine/cdc_wakeup_engine_keys.h"
#include "engine/cdc_wakeup_engine_log.h"
#include "json_utils.h"
#include "utils/no_throw_call.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;
using Speech::Utils::Message;
using Speech::Utils::SilenceBuf;
using Speech::Utils::StringUtil;

namespace {
constexpr uint32_t SILENCE_BLOCKS = 28;
// A ring block, and a replayed chunk, hold two write units of all channels.
constexpr uint64_t UNITS_PER_BLOCK = 2;

// Bytes of one write unit of all channels, computed without overflow.
uint64_t UnitBytes(const WakeupEngineParams &params)
{
    // A negative count cast to unsigned would become a huge size, so it gives 0 here, which the
    // callers treat as unusable.
    if (params.mChannels <= 0 || params.mFrameBytes <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(params.mChannels) * static_cast<uint64_t>(params.mFrameBytes);
}
}  // namespace

// In these scenes recent audio is kept for replay, and a result without a detection is not
// reported to the host as the end of a recognition.
bool CdcWakeupEngine::InContinuousScene() const
{
    return mScene == MULTI_SCENE_4 || mScene == MULTI_SCENE_HIGH_POWER || mScene == MULTI_SCENE_APP;
}

CdcWakeupEngine::~CdcWakeupEngine()
{
    // The worker calls this class's operations: it must end before the members go.
    if (mWorkerStarted) {
        WakeupEngine::Release();
    }
}

void CdcWakeupEngine::CustomInit()
{
    const uint64_t block = UNITS_PER_BLOCK * UnitBytes(*mParams);
    // The size has to fit both an int and the shared array limit. When it doesn't, no ring is made
    // here, and code that finds none logs that and returns.
    if (block > 0 && block <= static_cast<uint64_t>(INT_MAX) && block <= static_cast<uint64_t>(MAX_SHARED_ARRAY_SIZE)) {
        mSilenceBuf = MakeSharedNoThrow<SilenceBuf>(SILENCE_BLOCKS, static_cast<uint32_t>(block));
    }
    LOGI("custom init: %{public}u, %{public}u, %{public}u", static_cast<uint32_t>(mParams->mFrameBytes),
        static_cast<uint32_t>(mParams->mChannels), static_cast<uint32_t>(UNITS_PER_BLOCK));
    GetVadConfig();
}

void CdcWakeupEngine::GetVadConfig()
{
    Json::Value root;
    // A missing file or key leaves mVadConfig as it was.
    if (!StringUtil::ParseJsonFile(mParams->mResPath + WAKEUP_CONFIG_FILE, root) || !root.isObject() ||
        !root.isMember(CDC_VAD_CONFIG)) {
        return;
    }
    Speech::Utils::JsonUtils::LoadVectorIndex(root[CDC_VAD_CONFIG], 0, mVadConfig);
    LOGI("vad config: %{public}d", mVadConfig ? 1 : 0);
}

int CdcWakeupEngine::WritePCM(uint8_t *buf, uint32_t len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        // The ring is fed before the state is tested, so audio that arrives between recognitions
        // is kept and can be replayed once speech starts.
        PushToSilenceRing(buf, len);
        if (!HasState(STATE_RECOGNIZING) || mParams == nullptr) {
            return ERR_OK;
        }
        // Outside the high-power scene a buffer has to hold one frame for each channel. With 4
        // channels of 640 bytes, 2560 bytes give 4 and pass, while 1280 give 2 and are refused. A
        // refusal is only logged: the result is still ERR_OK.
        const bool accepted = mScene == MULTI_SCENE_HIGH_POWER ||
            (mParams->mFrameBytes > 0 && len / static_cast<uint32_t>(mParams->mFrameBytes) ==
                static_cast<uint32_t>(mParams->mChannels));
        if (accepted) {
            mKws2Manager.WriteKws2Pcm(buf, len);
        } else {
            LOGE("pad buf size(%{public}u) is invalid", len);
        }
        return ERR_OK;
    });
}

void CdcWakeupEngine::WritePcmToSilBuffer(uint8_t *buf, uint32_t len)
{
    AutoLock lock(&mEngineLock);
    PushToSilenceRing(buf, len);
}

// WritePCM and WritePcmToSilBuffer already hold mEngineLock when they call this, so it takes no
// lock itself.
void CdcWakeupEngine::PushToSilenceRing(uint8_t *buf, uint32_t len)
{
    if (!InContinuousScene()) {
        return;
    }
    if (mSilenceBuf == nullptr) {
        LOGE("WritePcmToSilBuffer failed, invalid state");
        return;
    }
    // A buffer of another size is refused by the ring itself.
    (void)mSilenceBuf->PushBuf(buf, len);
}

void CdcWakeupEngine::WriteSilBufferToKws2()
{
    if (!InContinuousScene()) {
        return;
    }
    if (mSilenceBuf == nullptr || mParams == nullptr) {
        LOGE("write sil failed, invalid states");
        return;
    }
    const uint64_t unit = UnitBytes(*mParams);
    if (unit == 0) {
        LOGE("write sil failed, invalid total size 0");
        return;
    }
    const uint64_t chunk = UNITS_PER_BLOCK * unit;
    // With 4 channels of 640 bytes, a unit is 2560 bytes, a chunk 5120 and the total 28 * 5120 =
    // 143360. The 64-bit arithmetic lets the INT_MAX test below see the true total; a larger one
    // leaves replay null and ends in the no-memory branch.
    const uint64_t total = SILENCE_BLOCKS * chunk;
    std::shared_ptr<uint8_t> replay;
    if (total <= static_cast<uint64_t>(INT_MAX)) {
        replay = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(total));
    }
    if (replay == nullptr) {
        LOGE("write sil failed, no memory");
        return;
    }
    const uint32_t copied = mSilenceBuf->WriteSilenceBuf(replay.get(), static_cast<uint32_t>(total));
    // The replay is all or nothing: after a short copy, part of the array would not hold recorded
    // audio.
    if (copied != total) {
        LOGE("write sil failed, invalid size %{public}d", static_cast<int32_t>(copied));
        return;
    }
    // Runs once for each ring block, in the order in which the ring copied them out.
    for (uint64_t at = 0; at + chunk <= total; at += chunk) {
        mKws2Manager.WriteToKws2Direct(replay.get() + at, static_cast<int>(chunk), 0, static_cast<int>(chunk));
    }
}

void CdcWakeupEngine::HandleVadEvent(const std::string &text)
{
    // Both the engine feature and the configuration file have to allow voice-activity gating. The
    // text is searched as it is, without parsing, and speech is tested first, so a text with both
    // words counts as speech. The work itself is left to the worker through a posted message.
    if (!Feature(FEATURE_VAD_ENABLE) || !mVadConfig) {
        return;
    }
    if (text.find(VAD_SPEECH) != std::string::npos) {
        (void)WakeupUtils::SendMessage(mMsgQueue, MSG_VAD_SPEECH);
    } else if (text.find(VAD_SILENCE) != std::string::npos) {
        (void)WakeupUtils::SendMessage(mMsgQueue, MSG_VAD_SILENCE);
    }
}

void CdcWakeupEngine::ProcessCustomEvents(std::shared_ptr<Message> msg, MsgInfo &info)
{
    // Only the best-channel case fills info; the two voice-activity cases change the engine's
    // state and leave info alone.
    switch (msg->mWhat) {
        case MSG_VAD_SPEECH:
            HandleVadSpeech(std::move(msg));
            break;
        case MSG_VAD_SILENCE:
            HandleVadSilence();
            break;
        case MSG_BEST_CHANNEL:
            DoProcessBestChannel(info, msg->mArg1);
            break;
        default:
            break;
    }
}

void CdcWakeupEngine::HandleVadSpeech(std::shared_ptr<Message> msg)
{
    LOGI("handle vad speech");
    // Speech restarts only a recognition that has ended; in other states the event is dropped.
    if (!HasState(STATE_KWS2_DONE)) {
        return;
    }
    // Stored settings go to the keyword library before the session starts, and the ring is
    // replayed after the start, so that the new session also gets the audio from before the event.
    ApplyStoredSettings();
    // The late-start guard is for posted starts only: this restart is never refused.
    msg->mArg1 = static_cast<int32_t>(mCancelCount);
    // This hands the message over, so its argument has to be set before.
    HandleStartRecognize(std::move(msg));
    WriteSilBufferToKws2();
}

void CdcWakeupEngine::HandleVadSilence()
{
    LOGI("handle vad silence");
    if (!HasState(STATE_RECOGNIZING)) {
        return;
    }
    // Every cancel, release or restart meanwhile counts a cancel: its state then stands.
    const uint32_t cancelsBefore = mCancelCount;
    (void)pthread_mutex_unlock(&mEngineLock);
    // The lock is held on entry and let go for this call, so other threads can write audio or
    // cancel meanwhile.
    mKws2Manager.Cancel();
    (void)pthread_mutex_lock(&mEngineLock);
    // If the count went from 7 to 8 while the lock was free, someone else has already decided the
    // state and it is left alone. Otherwise the engine moves to STATE_KWS2_DONE, from which the
    // next speech event can restart it.
    if (HasState(STATE_RECOGNIZING) && mCancelCount == cancelsBefore) {
        SetState(STATE_KWS2_DONE);
    }
}

void CdcWakeupEngine::DoProcessBestChannel(MsgInfo &info, int channel)
{
    // Until the initialisation result has gone out, the channel is dropped and info stays
    // unchanged.
    if (!mInitResultSent) {
        return;
    }
    info.mEvent = EVENT_BEST_CHANNEL;
    info.mArg1 = channel;
}

}  // namespace Wakeup
}  // namespace AudioEngine
