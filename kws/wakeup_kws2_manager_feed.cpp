// Audio feeding within the word window, the border pass, the noise judgement and the end of audio.
#include <algorithm>
#include <climits>

#include "config/constants/kws_manager_words.h"
#include "config/constants/kws_vocabulary.h"
#include "config/multi_scene_type.h"
#include "kws/pcm_window.h"
#include "kws/wakeup_kws2_manager.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupKws2Manager";
constexpr int COMPOSITE_E2E_DECODER_MODE = 3;
constexpr int PLAIN_DECODER_MODE = 0;
constexpr short MIN_BORDER_BEGIN = 4;
constexpr short MAX_BORDER_END = 199;
}  // namespace

// These scenes ignore the word borders and the noise window: each streamed buffer goes to the
// adapter whole.
bool WakeupKws2Manager::SceneWritesWholeBuffers() const
{
    return mScene == MULTI_SCENE_4 || mScene == MULTI_SCENE_HIGH_POWER || mScene == MULTI_SCENE_APP;
}

// Clips the request to the buffer and drops it when nothing remains. It uses the adapter
// unchecked, so callers test ParamsError first.
void WakeupKws2Manager::WriteSpan(unsigned char *buffer, int64_t length, int offset, int count)
{
    PcmSpan span = ClipSpan(offset, count, length);
    if (buffer != nullptr && !span.Empty()) {
        (void)mKws2Adapter->WriteAudio(buffer, static_cast<int>(length), span.offset, span.count);
    }
}

// Takes byte 0 of the buffer as frame 0, so it suits a buffer that holds the recording from its
// beginning; a piece from mid-stream needs StreamSpan instead.
void WakeupKws2Manager::WriteWindow(unsigned char *buffer, int64_t length)
{
    PcmSpan span = WindowSpan(mDspInfo->mBeginFrame, mDspInfo->mEndFrame, length);
    WriteSpan(buffer, length, span.offset, span.count);
}

// Runs for every host buffer on the audio thread: no allocation, one write at most.
void WakeupKws2Manager::WriteKws2Pcm(unsigned char *buffer, unsigned int length)
{
    // Lengths above INT_MAX are refused because the adapter takes int sizes and the conversions
    // below would overflow.
    if (buffer == nullptr || length == 0 || length > INT_MAX || ParamsError()) {
        LOGE("Invalid buffer");
        return;
    }
    int64_t bytes = length;
    if (SceneWritesWholeBuffers()) {
        WriteSpan(buffer, bytes, 0, static_cast<int>(bytes));
        return;
    }
    // In this mode the window is cut from the buffer itself and mStreamBytes neither matters nor
    // advances.
    if (Flag(KWS2_INFO_SNR_BEFORE_ASR)) {
        WriteWindow(buffer, bytes);
        return;
    }
    // With the conformer feature the borders are used only in composite mode; in other modes the
    // buffer goes out whole.
    if (Feature(FEATURE_CONFORMER_ENABLE) && GetDecoderMode() != COMPOSITE_E2E_DECODER_MODE) {
        WriteSpan(buffer, bytes, 0, static_cast<int>(bytes));
        return;
    }
    // With borders 4..5 the window is bytes 1280 to 1919 of the stream. Fed in 640-byte buffers,
    // the first two write nothing, the third is written whole and the fourth is past the end.
    PcmSpan span = StreamSpan(mDspInfo->mBeginFrame, mDspInfo->mEndFrame, mStreamBytes, bytes);
    WriteSpan(buffer, bytes, span.offset, span.count);
    // Advances even when nothing was written, or the position would fall behind the stream and
    // later buffers would be cut at the wrong place.
    mStreamBytes += static_cast<uint64_t>(bytes);
}

// Runs the second recognition over the buffered audio once the border pass is over. Decoder
// parameters and skip mode are set before any audio is written, and SetBufferEnd closes the pass.
void WakeupKws2Manager::HandleGetBorder(unsigned char *buffer, int length, bool resultParsed, float snr)
{
    if (ParamsError()) {
        return;
    }
    bool noisy = IsNoise(snr);
    HandleResultForBorder(resultParsed, noisy);
    mKws2Adapter->EnableSkipFrameMode(mKws2Info->mSkipFrame);
    int index = GetKws2ParamsIndex(noisy);
    LOGI("HandleGetBorder, update %{public}d, %{public}d", mScene, index);
    UpdateKws2Params(index);
    if (Feature(FEATURE_CONFORMER_ENABLE)) {
        WriteSpan(buffer, length, 0, length);
    } else {
        // Buffers streamed after this point are counted from 0 again.
        mStreamBytes = 0;
        int begin = mDspInfo->mBeginFrame;
        int end = mDspInfo->mEndFrame;
        LOGI("HandleGetBorder, %{public}d, %{public}d, %{public}d, %{public}d", begin, end,
            (end - begin + 1) * static_cast<int>(KWS_FRAME_BYTES), begin * static_cast<int>(KWS_FRAME_BYTES));
        WriteWindow(buffer, length);
    }
    mKws2Adapter->SetBufferEnd();
    // In composite mode the same audio is written a second time for the E2E decoder, after the
    // first write has been closed.
    if (GetDecoderMode() == COMPOSITE_E2E_DECODER_MODE) {
        WriteToE2E(buffer, length);
    }
}

// Without a parsed result nothing changes, so NotGetBorderWithKws2 keeps its answer. With one, the
// border pass counts as done and is no longer needed.
void WakeupKws2Manager::HandleResultForBorder(bool resultParsed, bool noisy)
{
    if (!resultParsed || ParamsError()) {
        return;
    }
    // Only quiet audio in a language other than the default drops back to the plain decoder mode.
    if (!noisy && !Flag(KWS2_INFO_DEFAULT_LANGUAGE)) {
        mKws2Adapter->SetDecoderMode(PLAIN_DECODER_MODE);
    }
    mBorderPassDone = true;
    mNeedBorderPass = false;
}

// Without the E2E flag, composite audio goes to the E2E decoder first and the noise handling
// follows. With it, the buffer is written only if the update is not skipped and the SNR flag is
// set. Either way the audio is closed at the end.
void WakeupKws2Manager::HandlePcmEnd(unsigned char *buffer, int length, float snr, bool skipE2EUpdate)
{
    if (ParamsError()) {
        return;
    }
    if (!Flag(KWS2_INFO_E2E)) {
        if (Flag(KWS2_INFO_COMPOSITE)) {
            WriteToE2E(buffer, length);
        }
        HandleSnrForEnd(buffer, length, IsNoise(snr));
    } else if (!skipE2EUpdate && Flag(KWS2_INFO_SNR_BEFORE_ASR)) {
        // A negative length becomes 0, which WriteKws2Pcm rejects; a plain cast would turn it into
        // a huge size.
        WriteKws2Pcm(buffer, length > 0 ? static_cast<unsigned int>(length) : 0U);
    }
    mKws2Adapter->SetBufferEnd();
}

void WakeupKws2Manager::HandleSnrForEnd(unsigned char *buffer, int length, bool noisy)
{
    if (ParamsError()) {
        return;
    }
    // Noise picks a new parameter set, whereas quiet audio changes the decoder mode only for a
    // non-default language.
    if (noisy) {
        UpdateKws2Params(GetKws2ParamsIndex(true));
    } else if (!Flag(KWS2_INFO_DEFAULT_LANGUAGE)) {
        mKws2Adapter->SetDecoderMode(PLAIN_DECODER_MODE);
    }
    // With the flag set and the whole-buffer scenes left out, WriteKws2Pcm takes its window branch
    // and sends just the word.
    if (Flag(KWS2_INFO_SNR_BEFORE_ASR) && !SceneWritesWholeBuffers()) {
        WriteKws2Pcm(buffer, length > 0 ? static_cast<unsigned int>(length) : 0U);
    }
}

// The switch is on only around this one write. The buffer is ended before it goes off, so that the
// end mark falls within the E2E section too.
void WakeupKws2Manager::WriteToE2E(unsigned char *buffer, int length)
{
    if (ParamsError()) {
        return;
    }
    mKws2Adapter->SetDecoderExtInfo(OneKeyText(KWS_ENABLE_WRITE_E2E, true));
    WriteSpan(buffer, length, 0, length);
    mKws2Adapter->SetBufferEnd();
    mKws2Adapter->SetDecoderExtInfo(OneKeyText(KWS_ENABLE_WRITE_E2E, false));
}

// Noise is judged only in the normal scene with the SNR flag set; otherwise the answer is false,
// even for a white-listed word.
bool WakeupKws2Manager::IsNoise(float snr) const
{
    if (mKws2Info == nullptr || !Flag(KWS2_INFO_SNR_BEFORE_ASR) || mScene != MULTI_SCENE_NORMAL) {
        return false;
    }
    // The AEC path has its own threshold. A ratio equal to the threshold counts as quiet, unless
    // the white-list flag forces noisy.
    float threshold = Flag(KWS2_INFO_LP_AEC) ? mKws2Info->mAecSnrThrdForAsr : mKws2Info->mSnrThrdForAsr;
    // Written so that a ratio that is not a number counts as noisy.
    return !(snr >= threshold) || Flag(KWS2_INFO_WHITE_LIST);
}

// A match needs the same phones in the same order and number: a row of 1, 2, 3 does not match 1,
// 2. It only sets the flag, so a list without a match leaves an earlier true in place.
void WakeupKws2Manager::SetWhiteList(const std::vector<int> &phones)
{
    if (ParamsError() || phones.empty()) {
        return;
    }
    const auto &rows = mKws2Info->mAsrWhiteList;
    if (std::any_of(rows.begin(), rows.end(), [&phones](const std::vector<int32_t> &row) {
            return std::equal(row.begin(), row.end(), phones.begin(), phones.end());
        })) {
        SetFlag(KWS2_INFO_WHITE_LIST, true);
    }
}

void WakeupKws2Manager::UpdateBorderInfo(Json::Value &json, int source) const
{
    if (ParamsError()) {
        return;
    }
    // jsoncpp throws when a key is set on a value of another type, while null turns into an object
    // at the first assignment.
    if (!json.isObject() && !json.isNull()) {
        LOGE("border info needs a JSON object");
        return;
    }
    json[KWS_BORDER_BEGIN_FRAME] = mDspInfo->mBeginFrame;
    json[KWS_BORDER_END_FRAME] = mDspInfo->mEndFrame;
    json[KWS_WAKEUP_SOURCE] = source;
}

void WakeupKws2Manager::SetKws2Border(const short &begin, const short &end)
{
    if (ParamsError()) {
        return;
    }
    // Each end is limited by itself: 0..250 becomes 4..199, which is bytes 1280 to 63999. Crossed
    // borders are not swapped; they give an empty span, so no windowed audio is written.
    mDspInfo->mBeginFrame = std::max(begin, MIN_BORDER_BEGIN);
    mDspInfo->mEndFrame = std::min(end, MAX_BORDER_END);
}

// Passes offset and count on without the clipping of WriteSpan, so the caller has to keep the
// range inside the buffer.
void WakeupKws2Manager::WriteToKws2Direct(unsigned char *buffer, int length, int offset, int count)
{
    if (!ParamsError()) {
        (void)mKws2Adapter->WriteAudio(buffer, length, offset, count);
    }
}
} // namespace Wakeup
} // namespace AudioEngine
