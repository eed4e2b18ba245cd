// Reading of the first-stage DSP head and the decoder choices made from it.
#include <algorithm>
#include <cstdint>

#include "config/constants/kws_vocabulary.h"
#include "config/multi_scene_type.h"
#include "kws/wakeup_kws2_manager.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupKws2Manager";

// Head words, each a little-endian 16-bit word at byte 2 x word of the head.
constexpr size_t WORD_START_FRAME = 0;
constexpr size_t WORD_END_FRAME = 1;
// Words 2 and 5 of the head are not read.
constexpr size_t WORD_DB_NORM = 3;
constexpr size_t WORD_SOURCE = 4;
constexpr size_t WORD_KWS1_WAKEUP_TYPE = 6;
constexpr size_t WORD_OPAQUE_DATA_TYPE = 7;
// With the border offset on, the head begins this far into the buffer.
constexpr unsigned int BORDER_OFFSET_BYTES = 4;
// Bytes 0 to 17 of the head are read: eight words and the two headset bytes.
constexpr unsigned int HEAD_BYTES = 18;
// The headset bytes count from the buffer's first byte, whatever the border offset.
constexpr size_t HEADSET_RELOAD_BYTE = 16;
constexpr size_t HEADSET_FLAG_BYTE = 17;
constexpr unsigned int HEADSET_PCM_HEADER_BYTES = 64;

constexpr uint16_t SOURCE_NORMAL = 0;
constexpr uint16_t SOURCE_AEC = 1;
constexpr uint16_t OPAQUE_HEADSET_HEADER = 2;
// Values from here up are only logged: the word is still stored and the rest of the head is
// handled as usual.
constexpr uint16_t OPAQUE_UNEXPECTED_FROM = 5;
// Largest value the signed 16-bit field can hold: a head word of 40000 is stored as 32767 and not
// as a negative number.
constexpr uint16_t DB_NORM_MAX = 32767;
constexpr int KWS1_TYPE_MIN = 0;
constexpr int KWS1_TYPE_MAX = 4;

// Frames of 10 ms: valid head borders and the replacements of invalid ones.
constexpr int MAX_FRAME = 199;
constexpr int INVALID_START_REPLACEMENT = 2;
constexpr int BORDER_END_EXTENSION = 20;
constexpr int BORDER_BEGIN_LEAD = 5;
constexpr int NORMAL_MIN_BEGIN = 2;
constexpr int FIXED_BORDER_END = 195;
constexpr int NO_BORDER_E2E_BEGIN = 4;

// Parameter sets of the library's configuration.
constexpr int PARAMS_LP_E2E = 0;
constexpr int PARAMS_AEC_E2E = 1;
constexpr int PARAMS_AEC_DEFAULT_LANGUAGE = 2;
constexpr int PARAMS_AEC_OTHER_LANGUAGE = 3;
constexpr int PARAMS_DRV_E2E = 4;
constexpr int PARAMS_PC_E2E = 5;
constexpr int PARAMS_NOISY = 6;
constexpr int PARAMS_AEC_NOISY = 7;
constexpr int PARAMS_LP_QUIET = 8;
constexpr int PARAMS_LP_NOISY = 9;
constexpr int PARAMS_AEC_OTHER_LANGUAGE_NOISY = 10;
constexpr int PARAMS_DRV_BORDER = 11;
constexpr int PARAMS_PC_BORDER = 12;

// The two mode bits do not overlap, so GetDecoderMode can add them.
constexpr int DECODER_MODE_COMPOSITE_BIT = 1;
constexpr int DECODER_MODE_E2E_BIT = 2;

uint16_t ReadWord(const unsigned char *head, size_t word)
{
    // Built byte by byte, so neither the host's byte order nor an odd address matters: bytes 0x34
    // 0x12 give 0x1234.
    return static_cast<uint16_t>(head[2 * word] | (head[2 * word + 1] << 8));
}

bool InFrameRange(int frame)
{
    return frame >= 0 && frame <= MAX_FRAME;
}
}  // namespace

// The order of steps matters: ReadHeadBorderAndFlags derives mNoBorder and the flags from the raw
// borders, AdjustBorder and Kws2SetBorder turn those borders into the stored frame range, a
// headset header may replace that range, and HandlePcmControlInfo then passes the outcome to
// mKws2Adapter. The early returns come before any write, so mDspInfo and the flags keep their
// former values.
void WakeupKws2Manager::HandlePcmHeadInfo(unsigned char *buffer, unsigned int length, bool skipE2EUpdate)
{
    if (buffer == nullptr || ParamsError()) {
        return;
    }
    unsigned int headStart = Feature(FEATURE_BORDER_OFFSET) ? BORDER_OFFSET_BYTES : 0;
    // 18 bytes, or 22 with the border offset; headset bytes 16 and 17 lie within both.
    if (length < HEAD_BYTES + headStart) {
        LOGW("pcm head needs %{public}u bytes, buffer has %{public}u: no head read", HEAD_BYTES + headStart, length);
        return;
    }
    const unsigned char *head = buffer + headStart;
    int begin = 0;
    int end = 0;
    ReadHeadBorderAndFlags(head, begin, end);
    uint16_t opaqueDataType = ReadWord(head, WORD_OPAQUE_DATA_TYPE);
    // Stored before Kws2SetBorder, which may replace it with 0 or 32767; storing it afterwards
    // would undo that choice.
    mDspInfo->mDbNorm = static_cast<int16_t>(std::min(ReadWord(head, WORD_DB_NORM), DB_NORM_MAX));
    mDspInfo->mKws1WakeupType = static_cast<int16_t>(ReadWord(head, WORD_KWS1_WAKEUP_TYPE));
    mDspInfo->mOpaqueDataType = static_cast<int16_t>(opaqueDataType);
    if (opaqueDataType >= OPAQUE_UNEXPECTED_FROM) {
        LOGW("parseDspWordsPosition, opaqueDataType(%{public}d) too big", static_cast<int>(opaqueDataType));
    }
    AdjustBorder(begin, end);
    Kws2SetBorder(begin, end);
    // Runs after Kws2SetBorder so that the headset's own range and norm win over the ones set
    // there.
    if (opaqueDataType == OPAQUE_HEADSET_HEADER) {
        HandleHeadsetDspHeaderInfo(buffer);
    }
    HandlePcmControlInfo(skipE2EUpdate);
    if (mScene == MULTI_SCENE_HEADSET) {
        // Only logged: the engine itself skips the header (HandleHeadsetPcmHeader).
        LOGI("HandleHeadsetPcmHeader enter, %{private}p", static_cast<void *>(buffer));
        LOGI("HandleHeadsetPcmHeader exit, %{private}p",
            reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(buffer) + HEADSET_PCM_HEADER_BYTES));
    }
    HandleKws1WakeupType(mDspInfo->mKws1WakeupType);
}

void WakeupKws2Manager::ReadHeadBorderAndFlags(const unsigned char *head, int &begin, int &end)
{
    // The cast to a signed type turns the word 0xFFFF into -1, which AdjustBorder then rejects as
    // out of range.
    begin = static_cast<int16_t>(ReadWord(head, WORD_START_FRAME));
    end = static_cast<int16_t>(ReadWord(head, WORD_END_FRAME));
    uint16_t source = ReadWord(head, WORD_SOURCE);
    bool normalScene = mScene == MULTI_SCENE_NORMAL;
    SetFlag(KWS2_INFO_LP_NORMAL, normalScene && source == SOURCE_NORMAL);
    // Has to be set before the three calls at the end of this method, since each of them picks its
    // AEC or LP variant by this flag. A source other than 0 or 1 leaves both flags clear.
    SetFlag(KWS2_INFO_LP_AEC, normalScene && source == SOURCE_AEC);
    // Tested on the raw borders, because Kws2SetBorder later turns an end of 0 into 20.
    // IsE2EReport, called next, depends on it.
    mNoBorder = begin == 0 && end == 0;
    SetFlag(KWS2_INFO_E2E, IsE2EReport());
    SetFlag(KWS2_INFO_COMPOSITE, IsKws2Composite());
    SetFlag(KWS2_INFO_SNR_BEFORE_ASR, NeedGetSnrBeforeKws2());
}

// Each border is checked by itself, so a head with -1 and 250 ends up with 2 and 199.
void WakeupKws2Manager::AdjustBorder(int &begin, int &end) const
{
    if (!InFrameRange(begin)) {
        LOGE("invalid start_frame %{public}d", begin);
        begin = INVALID_START_REPLACEMENT;
    }
    if (!InFrameRange(end)) {
        LOGE("invalid end_frame %{public}d", end);
        end = MAX_FRAME;
    }
}

bool WakeupKws2Manager::AnyBorderlessE2EFeature() const
{
    return Feature(FEATURE_LP_DNN_E2E) || Feature(FEATURE_AEC_DNN_E2E) || Feature(FEATURE_DRV_DNN_E2E);
}

// Widens the border by 5 frames in front and 20 behind, then stores a range that depends on the
// scene. In the normal scene 30 to 100 becomes 25 to 120, and 5 to 190 becomes 2 to 199. The
// caller's begin and end are changed too.
void WakeupKws2Manager::Kws2SetBorder(int &begin, int &end)
{
    if (ParamsError()) {
        return;
    }
    end += BORDER_END_EXTENSION;
    // A begin below 5 stays as it is, so the lead cannot make it negative.
    if (begin >= BORDER_BEGIN_LEAD) {
        begin -= BORDER_BEGIN_LEAD;
    }
    end = std::min(end, MAX_FRAME);
    if (mScene == MULTI_SCENE_NORMAL) {
        mDspInfo->mBeginFrame = static_cast<int16_t>(std::max(begin, NORMAL_MIN_BEGIN));
        mDspInfo->mEndFrame = static_cast<int16_t>(end);
    } else if (Feature(FEATURE_DRV_OPTIMIZATION)) {
        // Keeps the widened begin but listens up to the last frame.
        mDspInfo->mBeginFrame = static_cast<int16_t>(begin);
        mDspInfo->mEndFrame = MAX_FRAME;
    } else {
        // The head's borders are not used here; the range is fixed.
        mDspInfo->mBeginFrame = 0;
        mDspInfo->mEndFrame = FIXED_BORDER_END;
    }
    // Overrides whichever range was chosen above, in any scene, when the head gave no border. This
    // case is tested first, so its norm of 0 wins over the 32767 of the next branch.
    if (AnyBorderlessE2EFeature() && mNoBorder) {
        mDspInfo->mDbNorm = 0;
        mDspInfo->mBeginFrame = NO_BORDER_E2E_BEGIN;
        mDspInfo->mEndFrame = MAX_FRAME;
    } else if (!Flag(KWS2_INFO_DEFAULT_LANGUAGE) && Flag(KWS2_INFO_LP_NORMAL)) {
        mDspInfo->mDbNorm = DB_NORM_MAX;
    }
    LOGI("sentence begin:%{public}d, sentence end:%{public}d, opaqueDataType:%{public}d", mDspInfo->mBeginFrame,
        mDspInfo->mEndFrame, mDspInfo->mOpaqueDataType);
}

void WakeupKws2Manager::HandleHeadsetDspHeaderInfo(unsigned char *buffer)
{
    if (buffer == nullptr || ParamsError()) {
        return;
    }
    LOGI("HandleHeadsetDspHeaderInfo enter");
    if (mScene != MULTI_SCENE_HEADSET) {
        LOGE("scene(%{public}d) is invalid", mScene);
        return;
    }
    // Only the value 1 asks for a reload.
    if (buffer[HEADSET_RELOAD_BYTE] == 1) {
        mKws2Adapter->ReloadFst();
    }
    // Any value but 1 counts as off, including 0.
    SetFlag(KWS2_INFO_HEADSET_FLAG_OFF, buffer[HEADSET_FLAG_BYTE] != 1);
    mDspInfo->mBeginFrame = 0;
    mDspInfo->mEndFrame = MAX_FRAME;
    mDspInfo->mDbNorm = 0;
    LOGI("HandleHeadsetDspHeaderInfo exit");
}

// Moves the pointer and shortens the length together, so 1000 bytes become 936 and exactly 64
// become 0. The new pointer lies inside the same buffer and cannot be used to free it.
void WakeupKws2Manager::HandleHeadsetPcmHeader(unsigned char **buffer, unsigned int &length) const
{
    if (mScene != MULTI_SCENE_HEADSET || buffer == nullptr || *buffer == nullptr) {
        return;
    }
    if (length < HEADSET_PCM_HEADER_BYTES) {
        LOGW("headset pcm header needs %{public}u bytes, buffer has %{public}u: kept", HEADSET_PCM_HEADER_BYTES,
            length);
        return;
    }
    *buffer += HEADSET_PCM_HEADER_BYTES;
    length -= HEADSET_PCM_HEADER_BYTES;
}

// Relies on the flags and the final mDbNorm, so it must follow ReadHeadBorderAndFlags and
// Kws2SetBorder.
void WakeupKws2Manager::HandlePcmControlInfo(bool skipE2EUpdate)
{
    if (ParamsError()) {
        return;
    }
    int index = 0;
    if (NeedUpdateKws2Params(&index)) {
        LOGI("pcm head need update %{public}d, %{public}d", mScene, index);
        UpdateKws2Params(index);
    }
    mKws2Adapter->SetDecoderMode(GetDecoderMode());
    unsigned short dbNorm = static_cast<unsigned short>(mDspInfo->mDbNorm);
    if (Flag(KWS2_INFO_E2E)) {
        // Set even when skipE2EUpdate holds back the adapter calls below.
        mNeedBorderPass = true;
        if (!skipE2EUpdate) {
            mKws2Adapter->EnableDBNorm(dbNorm);
            if (!Flag(KWS2_INFO_DEFAULT_LANGUAGE)) {
                mKws2Adapter->EnableSkipFrameMode(false);
            }
        }
    } else if (mScene != MULTI_SCENE_HEADSET) {
        // A headset head gets no norm call at all: IsE2EReport is false for that scene, and this
        // branch leaves it out.
        mKws2Adapter->EnableDBNorm(dbNorm);
    }
}

// A type outside 0 to 4 is logged and not passed on. Head words from 0x8000 up arrive here as
// negative numbers.
void WakeupKws2Manager::HandleKws1WakeupType(int type)
{
    if (ParamsError()) {
        return;
    }
    if (type < KWS1_TYPE_MIN || type > KWS1_TYPE_MAX) {
        LOGE("kws1 wakeup type invalid, type:%{public}d", type);
        return;
    }
    mKws2Adapter->SetDecoderExtInfo(OneKeyText(KWS_WAKEUP_TYPE, type));
}

// The index counts only when the result is true: the normal scene may write 0 and still return
// false, and the default case leaves it untouched.
bool WakeupKws2Manager::NeedUpdateKws2Params(int *index) const
{
    if (index == nullptr) {
        return false;
    }
    bool e2e = Flag(KWS2_INFO_E2E);
    switch (mScene) {
        case MULTI_SCENE_NORMAL:
            // AEC needs an update with or without E2E. A head with borders in the default language
            // gives index 2.
            if (Flag(KWS2_INFO_LP_AEC)) {
                *index = e2e ? PARAMS_AEC_E2E :
                    (Flag(KWS2_INFO_DEFAULT_LANGUAGE) ? PARAMS_AEC_DEFAULT_LANGUAGE : PARAMS_AEC_OTHER_LANGUAGE);
                return true;
            }
            *index = PARAMS_LP_E2E;
            return e2e;
        case MULTI_SCENE_DRIVE_MODE:
            *index = PARAMS_DRV_E2E;
            return e2e;
        case MULTI_SCENE_PC_OFFICE:
            *index = PARAMS_PC_E2E;
            return e2e;
        default:
            return false;
    }
}

// Hands over the parameter index first and then reloads the FST; for LP normal the sensibility is
// set last.
void WakeupKws2Manager::UpdateKws2Params(int index)
{
    if (ParamsError()) {
        return;
    }
    LOGI("update kws2 params, mScene:%{public}d, index:%{public}d, %{public}d", mScene, index,
        static_cast<int>(Flag(KWS2_INFO_LP_NORMAL)));
    Json::Value runParams;
    runParams[KWS_SET_PARAMS_INDEX] = index;
    mKws2Adapter->UpdateRunParams(runParams);
    mKws2Adapter->ReloadFst();
    if (Flag(KWS2_INFO_LP_NORMAL)) {
        mKws2Adapter->SetSensibility(UnconfidentPhones(mSensibility));
    }
}

int WakeupKws2Manager::GetKws2ParamsIndex(bool noisy) const
{
    bool aec = Flag(KWS2_INFO_LP_AEC);
    // Comes before the scene checks, so noisy audio without E2E gets 6 even in drive mode, where a
    // head read leaves the AEC flag clear.
    if (noisy && !Flag(KWS2_INFO_E2E)) {
        return aec ? PARAMS_AEC_NOISY : PARAMS_NOISY;
    }
    if (mScene == MULTI_SCENE_DRIVE_MODE) {
        return PARAMS_DRV_BORDER;
    }
    if (mScene == MULTI_SCENE_PC_OFFICE) {
        return PARAMS_PC_BORDER;
    }
    if (!aec) {
        // The noisy set is reached only with E2E, as noisy audio without it has already returned.
        return noisy ? PARAMS_LP_NOISY : PARAMS_LP_QUIET;
    }
    if (Flag(KWS2_INFO_DEFAULT_LANGUAGE)) {
        return PARAMS_AEC_DEFAULT_LANGUAGE;
    }
    return noisy ? PARAMS_AEC_OTHER_LANGUAGE_NOISY : PARAMS_AEC_OTHER_LANGUAGE;
}

int WakeupKws2Manager::GetDecoderMode() const
{
    // Ranges from 0 to 3; E2E together with composite gives 3.
    return (Flag(KWS2_INFO_E2E) ? DECODER_MODE_E2E_BIT : 0) + (Flag(KWS2_INFO_COMPOSITE) ? DECODER_MODE_COMPOSITE_BIT : 0);
}

// A head with a border is never E2E, whatever the features say. In the normal scene
// FEATURE_DTW_ENABLE is enough by itself, for both sources.
bool WakeupKws2Manager::IsE2EReport() const
{
    if (!mNoBorder) {
        return false;
    }
    switch (mScene) {
        case MULTI_SCENE_NORMAL:
            return Feature(Flag(KWS2_INFO_LP_AEC) ? FEATURE_AEC_DNN_E2E : FEATURE_LP_DNN_E2E) ||
                Feature(FEATURE_DTW_ENABLE);
        case MULTI_SCENE_DRIVE_MODE:
            return Feature(FEATURE_DRV_DNN_E2E);
        case MULTI_SCENE_PC_OFFICE:
            return Feature(FEATURE_PC_DNN_E2E);
        default:
            return false;
    }
}

// Unlike IsE2EReport this does not look at mNoBorder, so composite can be on with or without a
// border.
bool WakeupKws2Manager::IsKws2Composite() const
{
    switch (mScene) {
        case MULTI_SCENE_NORMAL:
            return Feature(Flag(KWS2_INFO_LP_AEC) ? FEATURE_AEC_COMPOSITE : FEATURE_LP_COMPOSITE);
        case MULTI_SCENE_DRIVE_MODE:
            return Feature(FEATURE_DRV_COMPOSITE);
        case MULTI_SCENE_PC_OFFICE:
            return Feature(FEATURE_PC_COMPOSITE);
        default:
            return false;
    }
}

bool WakeupKws2Manager::NeedGetSnrBeforeKws2() const
{
    if (mScene != MULTI_SCENE_NORMAL || mKws2Info == nullptr) {
        return false;
    }
    return Flag(KWS2_INFO_LP_AEC) ? mKws2Info->mAecGetSnrBeforeAsr : mKws2Info->mGetSnrBeforeAsr;
}

// The same condition by which Kws2SetBorder chooses frames 4 to 199; it reflects the last head
// read.
bool WakeupKws2Manager::NeedGetBorder() const
{
    return mNoBorder && AnyBorderlessE2EFeature();
}
} // namespace Wakeup
} // namespace AudioEngine
