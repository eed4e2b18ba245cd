// Audio intake on the host's thread: buffer checks, the DSP head of a recognition's first buffer,
// the pre-filter, the two-second buffer, the feeding of the keyword spotter and the end of audio.
#include <cstring>

#include "bounds_check.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "engine/engine_ops.h"
#include "engine/report_fields.h"
#include "engine/wakeup_engine_log.h"
#include "report/cloud_reporter_base.h"
#include "utils/no_throw_call.h"
#include "utils/make_shared_no_throw.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::AutoLock;

namespace {
constexpr uint32_t HEADSET_HEADER_BYTES = 64;
// With the border offset the head's own fields lie this far into the buffer.
constexpr uint32_t BORDER_OFFSET_BYTES = 4;
// The head fields read here end with the echo energy word at bytes 18 and 19.
constexpr uint32_t HEAD_BYTES = 20;
constexpr uint32_t HEAD_START_FRAME = 0;
constexpr uint32_t HEAD_END_FRAME = 2;
constexpr uint32_t HEAD_SOURCE = 8;
constexpr uint32_t HEAD_ECHO_ENERGY = 18;
// The first buffer's leading samples carry the head and are never filtered.
constexpr uint32_t UNFILTERED_HEAD_BYTES = 640;
// One 2-byte sample past the 640 unfiltered bytes, so 642 is the shortest first buffer that leaves
// anything to filter.
constexpr uint32_t MIN_FILTERED_FIRST_BYTES = 642;
constexpr uint32_t SAMPLE_BYTES = 2;
constexpr int16_t BYPASS_BORDER_BEGIN = 0;
constexpr int16_t BYPASS_BORDER_END = 170;

// Joins two bytes with the low byte first, then reads them as signed: 0x2C 0x01 gives 300 and 0xFF
// 0xFF gives -1. The caller must have checked that at + 1 lies within the buffer.
int16_t ReadInt16(const uint8_t *bytes, uint32_t at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

}  // namespace

// Runs wholly under mEngineLock. Audio that arrives while no recognition runs is dropped and still
// answered with ERR_OK, so the host sees no error for late buffers.
int WakeupEngine::WritePCM(uint8_t *data, uint32_t len)
{
    return CallNoThrow(LOG_TAG, __func__, ERR_FAILED, [&]() -> int {
        AutoLock lock(&mEngineLock);
        if (!HasState(STATE_RECOGNIZING)) {
            return ERR_OK;
        }
        if (!IsBufferValid(data, len)) {
            return ERR_FAILED;
        }
        // Must stay ahead of IIRFilterBuf, which changes data in place: the cloud reporter gets
        // the audio as the host delivered it, while the debug file, the buffer and the spotter get
        // the filtered samples.
        WriteCloudReporterPcm(data, len);
        bool isFirst = mIsFirstPcm;
        if (isFirst) {
            ParsePcmHead(data, len);
        }
        IIRFilterBuf(data, len, isFirst);
        // Cleared only after the buffer passed IsBufferValid, so a refused first buffer leaves the
        // next one to be read as the first. It is cleared before the append, so a failed append
        // does not cause a second head to be parsed.
        mIsFirstPcm = false;
        mWakeupDebug.WriteDebugPcm(reinterpret_cast<const char *>(data), len);
        if (WritePcmBuffer(data, len) != 0) {
            return ERR_FAILED;
        }
        // With the SNR wanted before recognition the spotter gets nothing here. HandleEndOfPcm
        // then works out the SNR and hands over the stored audio as a whole.
        if (!mKws2Manager.GetKws2Info(KWS2_INFO_SNR_BEFORE_ASR)) {
            mKws2Manager.WriteKws2Pcm(data, len);
        }
        return ERR_OK;
    });
}

bool WakeupEngine::IsBufferValid(uint8_t *data, uint32_t len) const
{
    if (!IsBufferAcceptable(LOG_TAG, data, mIsEndOfPcm)) {
        return false;
    }
    uint32_t payload = len;
    // The header of a first headset buffer does not count as audio. A buffer of 64 bytes is
    // refused and one of 704 leaves 640 to check; testing the length first also keeps the unsigned
    // subtraction from wrapping.
    if (mIsFirstPcm && mScene == MULTI_SCENE_HEADSET) {
        if (len <= HEADSET_HEADER_BYTES) {
            LOGE("headset first buf size(%{public}u) is invalid", len);
            return false;
        }
        payload = len - HEADSET_HEADER_BYTES;
    }
    return IsPayloadSizeValid(LOG_TAG, payload, mWritePcmBufferSize, mParams == nullptr ? 0 : mParams->mFrameBytes);
}

void WakeupEngine::WriteCloudReporterPcm(uint8_t *data, uint32_t len)
{
    if (mScene != MULTI_SCENE_HEADSET && mCloudReporter != nullptr) {
        mCloudReporter->WritePcm(reinterpret_cast<const char *>(data), len);
    }
}

// Takes the speech border, the source type and the echo energy from the first buffer. A buffer too
// short for the head is only logged: mDspType and the border then keep their earlier values and
// the audio is still processed.
void WakeupEngine::ParsePcmHead(uint8_t *data, uint32_t len)
{
    if (data == nullptr) {
        LOGE("dsp info ptr is null");
        return;
    }
    // With the offset the buffer must hold 24 bytes instead of 20, and the source type, for
    // example, is read at byte 12 instead of 8.
    uint32_t headStart = Feature(FEATURE_BORDER_OFFSET) ? BORDER_OFFSET_BYTES : 0;
    if (len < headStart + HEAD_BYTES) {
        LOGW("first buffer of %{public}u bytes holds no dsp head", len);
        return;
    }
    const uint8_t *head = data + headStart;
    int16_t begin = ReadInt16(head, HEAD_START_FRAME);
    int16_t end = ReadInt16(head, HEAD_END_FRAME);
    LOGI("begin frame:%{public}d, end frame:%{public}d", begin, end);
    mDspType = ReadInt16(head, HEAD_SOURCE);
    mKws2Manager.HandlePcmHeadInfo(data, len, IsDrvComVprWeak());
    VprSetBorder(begin, end);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, SIGNAL_ANGLE, 0);
    SetReportField(mReportJson, VEX_EVENT_WAKEUP_INFO, ECHO_SIGNAL_ENERGY,
        static_cast<int>(ReadInt16(head, HEAD_ECHO_ENERGY)));
    mWakeupReport.UpdateDspInfo(mReportJson, data);
}

// Filters in place and counts in samples, so an odd last byte stays as it is. Nothing happens
// unless both the feature and the spotter's own setting ask for it.
void WakeupEngine::IIRFilterBuf(uint8_t *data, uint32_t len, bool isFirst)
{
    if (!Feature(FEATURE_IIR_ENABLE) || !mKws2Manager.GetKws2Info(KWS2_INFO_LP_NORMAL)) {
        return;
    }
    if (!isFirst) {
        mIirFilter.FilterBytes(data, len / SAMPLE_BYTES);
    } else if (len >= MIN_FILTERED_FIRST_BYTES) {
        // A first buffer of 1280 bytes keeps its first 640 bytes and has the other 320 samples
        // filtered; one below 642 bytes passes unchanged.
        mIirFilter.FilterBytes(data + UNFILTERED_HEAD_BYTES, (len - UNFILTERED_HEAD_BYTES) / SAMPLE_BYTES);
    }
}

int WakeupEngine::WritePcmBuffer(uint8_t *data, uint32_t len)
{
    // Headset audio is not kept here. The answer is still ERR_OK so that WritePCM goes on to feed
    // the spotter.
    if (mScene == MULTI_SCENE_HEADSET) {
        return ERR_OK;
    }
    return AppendPcm(LOG_TAG, mWritePcmBuffer.get(), mWritePcmBufferSize, mWritePcmLen, data, len);
}

void WakeupEngine::ClearPcmBuffer()
{
    mWritePcmLen = 0;
    if (mWritePcmBuffer != nullptr) {
        (void)memset_s(mWritePcmBuffer.get(), mWritePcmBufferSize, 0, mWritePcmBufferSize);
    }
}

// mParams must be set before this is called with the filter feature on, since the resource path is
// read from it.
void WakeupEngine::IIRFilterInit()
{
    if (Feature(FEATURE_IIR_ENABLE)) {
        mIirFilter.Init(mParams->mResPath + WAKEUP_CONFIG_FILE);
    }
}

void WakeupEngine::InitDebugInfo()
{
    mWakeupReport.Init(mReportJson);
}

// Returns a copy as large as the whole buffer, not just the stored part: with 600 of 1000 bytes
// stored, the last 400 are zero. The result is nullptr when allocation or copying fails, and the
// callers then give up their step.
std::shared_ptr<uint8_t> WakeupEngine::BackupPcmData()
{
    auto copy = MakeSharedArrayNoThrow<uint8_t>(static_cast<int32_t>(mWritePcmBufferSize));
    if (copy == nullptr) {
        LOGE("fail to get asr data");
        return nullptr;
    }
    // Only this recognition's audio goes out: the rest of the copy is silence.
    uint32_t stored = mWritePcmLen;
    // The copy must come first: memcpy_s fails when stored exceeds the buffer size, and the ||
    // then skips the subtraction that would wrap.
    if (memcpy_s(copy.get(), mWritePcmBufferSize, mWritePcmBuffer.get(), stored) != 0 ||
        memset_s(copy.get() + stored, mWritePcmBufferSize - stored, 0, mWritePcmBufferSize - stored) != 0) {
        return nullptr;
    }
    return copy;
}

// Closes the audio of a recognition: settles or starts the speaker check, then hands the copied
// audio and the SNR to the spotter. If the copy fails it leaves before mIsEndOfPcm is set.
void WakeupEngine::HandleEndOfPcm()
{
    if (!EngineOps<WakeupEngine>::EndOfPcmApplies(*this, LOG_TAG)) {
        return;
    }
    std::shared_ptr<uint8_t> copy = BackupPcmData();
    if (copy == nullptr) {
        return;
    }
    if (mKws2Manager.GetKws2Info(KWS2_INFO_E2E)) {
        // No verification is started on this path. The speaker counts as accepted and
        // STATE_VPR_DONE is set, so the final keyword result can decide at once, with the fixed
        // border 0 to 170 in the report.
        if (IsDrvComVprWeak()) {
            mVprPass = true;
            AddStateBits(STATE_VPR_DONE);
            mWakeupReport.UpdateVprBorder(mReportJson, BYPASS_BORDER_BEGIN, BYPASS_BORDER_END);
        }
    } else {
        // Has to precede HandlePcmEnd, which is given mSnrInfo.mSnr.
        if (mKws2Manager.GetKws2Info(KWS2_INFO_SNR_BEFORE_ASR)) {
            (void)GetSnrInfo();
        }
        // A verification that cannot start will never answer. Marking it done and rejected keeps
        // DecidesOnFinalResult from waiting for it.
        if (!VprStartVerify()) {
            mVprPass = false;
            AddStateBits(STATE_VPR_DONE);
            LOGW("fail start vpr");
        }
    }
    mKws2Manager.HandlePcmEnd(copy.get(), static_cast<int>(mWritePcmLen), mSnrInfo.mSnr, IsDrvComVprWeak());
    mIsEndOfPcm = true;
}

}  // namespace Wakeup
}  // namespace AudioEngine
