/*
 * Decides whether a recorded utterance is good enough to enrol. CheckAsrResult leads: it looks at
 * the recognition result, the word's borders, the signal to noise ratio, saturation and the
 * silence inside the word, and stops at the first failure. The measuring methods combine the
 * utterance buffer with the borders in mVprInfo, so HasValidBorders has to pass before they run.
 * The SNR figures and the error code are put into mDebugInfo, which FillEnrollErrorInfo sends
 * along as text.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "bounds_check.h"
#include "config/kws2_info.h"
#include "config/vpr_info.h"
#include "wakeup_engine.h"
#include "enroll_engine.h"
#include "signal/snr.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::StringUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
constexpr uint32_t SAMPLES_PER_FRAME = 160;
constexpr uint32_t BYTES_PER_FRAME = 320;
constexpr int32_t LEAD_IN_FRAME_LIMIT = 100;
constexpr uint32_t NOISE_BLOCK = 1600;
constexpr uint32_t DOUBLE_NOISE_BLOCK = 3200;
constexpr int FLOAT_DIGITS = 2;
constexpr int SILENCE_PHONE = 4;

using ScoreFields = std::vector<std::vector<std::string>>;

int Field(const ScoreFields &entries, size_t entry, size_t field)
{
    return std::stoi(entries[entry][field]);  // a text that is no number throws, and fails the utterance
}

// Silence inside the word: three consecutive score entries of these phrases, by their first
// fields (converted only as far as the test needs them); the index of the entry whose length
// is the result, -1 for none.
int MatchDefaultWord(const ScoreFields &e)
{
    // The entries "475,20", "279,15" and "4,30" match and give index 2, so the silence length is
    // 30.
    return Field(e, 0, 0) == 475 && Field(e, 1, 0) == 279 && Field(e, 2, 0) == SILENCE_PHONE ? 2 : -1;
}

int MatchSecondWord(const ScoreFields &e)
{
    return Field(e, 0, 0) == 131 && Field(e, 1, 0) == SILENCE_PHONE ? 1 : -1;
}

int MatchEnglishWord(const ScoreFields &e)
{
    int first = Field(e, 0, 0);
    return (first == 61 || first == 33) && Field(e, 1, 0) == SILENCE_PHONE ? 1 : -1;
}

// Phrases are compared as whole strings. One without a row here gets length 0, which passes the
// silence check.
const struct {
    const char *phrase;
    int (*match)(const ScoreFields &entries);
} SILENCE_PATTERNS[] = {
    {"青穗青穗", MatchDefaultWord},
    {"你好棠棠", MatchSecondWord},
    {"heyminra", MatchEnglishWord},
};
}  // namespace

bool EnrollEngine::IsReEnrollWithCloneInfo() const
{
    FeaturesController features = GetFeatures();
    return features.mLanguage == 0 && (features.mClone || (features.mReEnroll && mEnrollInfo.mClone));
}

bool EnrollEngine::HasValidBorders() const
{
    // A missing mVprInfo gives 0 and 0, which fails begin < end, so later checks can use the
    // pointer. The end frame itself has to be recorded in full: end 99 needs 100 * 320 = 32000
    // bytes.
    int32_t begin = mVprInfo == nullptr ? 0 : mVprInfo->mBeginFrame;
    int32_t end = mVprInfo == nullptr ? 0 : mVprInfo->mEndFrame;
    return begin >= 0 && begin < end && static_cast<uint64_t>(end + 1) * BYTES_PER_FRAME <= mWritePcmLen;
}

bool EnrollEngine::CheckAsrResult(MsgInfo &info)
{
    // A clone or a re-enrolment skips the recognition, SNR, saturation and silence checks, but
    // still needs valid borders.
    FeaturesController features = GetFeatures();
    bool skipped = false;
    if (IsReEnrollWithCloneInfo()) {
        LOGI("not check asr for clone");
        skipped = true;
    } else if (features.mReEnroll) {
        LOGI("not check asr for reenroll");
        skipped = true;
    }
    if (!skipped && !mAsrSuccess) {
        HandleAsrFail(mKeyWords, info);
        return false;
    }
    WakeupEngineErrorType failure = ERR_OK;
    if (!HasValidBorders()) {
        failure = ERR_ENROLL_NOT_RECOGNIZED;
    } else if (skipped) {
        return true;
    } else if (!CheckSnr()) {
        failure = ERR_ENROLL_LOW_SNR;
    } else if (CheckSoundSaturation(mKws2Info->mEnrollLoudParams)) {
        failure = ERR_ENROLL_SATURATED;
    } else if (!CheckAsrSilenceLen()) {
        failure = ERR_ENROLL_SILENCE;
    } else {
        return true;
    }
    FillEnrollErrorInfo(failure, info);
    return false;
}

// The samples to measure: a private copy of the whole utterance buffer with the noise lead-in
// refreshed, or the buffer itself when the lead-in needs no refresh. Null when nothing was
// recorded or the copy cannot be made; copy keeps the copy alive.
const int16_t *EnrollEngine::SamplesToMeasure(std::shared_ptr<int16_t> &copy, uint32_t &samples)
{
    if (mWritePcmLen == 0) {
        LOGW("pcm buffer empty");
        return nullptr;
    }
    // Rounds up so that an odd byte count fits; 160000 bytes give 80000 samples. This is the
    // buffer's capacity, not the recorded length.
    samples = (mWritePcmBufferSize + 1) / 2;
    copy = MakeSharedArrayNoThrow<int16_t>(static_cast<int32_t>(samples));
    if (copy == nullptr ||
        memcpy_s(copy.get(), samples * sizeof(int16_t), mWritePcmBuffer.get(), mWritePcmBufferSize) != 0) {
        return nullptr;
    }
    return UpdateSnrBuffer(copy.get(), samples) ? copy.get() : reinterpret_cast<const int16_t *>(mWritePcmBuffer.get());
}

bool EnrollEngine::CheckSnr()
{
    std::shared_ptr<int16_t> copy;
    uint32_t samples = 0;
    const int16_t *measured = SamplesToMeasure(copy, samples);
    if (measured == nullptr) {
        return false;
    }
    Speech::Utils::SnrInfo snr;
    // The subtraction cannot wrap, as SamplesToMeasure has returned null for a length of 0.
    snr.mBufLen = (mWritePcmLen - 1) / 2;
    snr.mStartFrame = static_cast<uint32_t>(mVprInfo->mBeginFrame);
    snr.mEndFrame = static_cast<uint32_t>(mVprInfo->mEndFrame);
    if (mSnr == nullptr || !mSnr->SnrCalc(measured, snr)) {
        // A failed calculation counts as 0, which is rejected by a threshold such as the initial
        // 15. The comparison is strict, so exactly 15 is rejected too.
        snr.mSnr = 0.0f;
        LOGW("snr calculation error");
    }
    mDebugInfo["SnrInfo"]["Energy"] = StringUtil::Float2String(snr.mEnergy, FLOAT_DIGITS);
    mDebugInfo["SnrInfo"]["SNR"] = StringUtil::Float2String(snr.mSnr, FLOAT_DIGITS);
    LOGI("snr is %{public}f", snr.mSnr);
    return snr.mSnr > mKws2Info->mEnrollSnrThrd;
}

// Audio from the end of the recording stands in for the noise before a word that starts early.
bool EnrollEngine::UpdateSnrBuffer(int16_t *buf, uint32_t n)
{
    int32_t begin = mVprInfo->mBeginFrame;
    int32_t end = mVprInfo->mEndFrame;
    uint32_t written = mWritePcmLen / 2;
    // A word starting at frame 0 has no lead-in to refill, though HasValidBorders accepts it. On
    // false the caller measures the untouched buffer.
    if (begin < 1 || end < 1 || end <= begin || SAMPLES_PER_FRAME * static_cast<uint32_t>(end) >= written) {
        LOGW("invalid word position, begin frame %{public}u, end frame %{public}u", static_cast<uint32_t>(begin),
            static_cast<uint32_t>(end));
        return false;
    }
    // A lead-in of 100 frames or more stays as recorded. Fewer than 1600 written samples would
    // make tail point before the buffer.
    if (begin >= LEAD_IN_FRAME_LIMIT || written < NOISE_BLOCK) {
        LOGI("not enough data to calc snr");
        return false;
    }
    const auto *pcm = reinterpret_cast<const int16_t *>(mWritePcmBuffer.get());
    uint32_t start = SAMPLES_PER_FRAME * static_cast<uint32_t>(begin);
    const int16_t *tail = pcm + written - NOISE_BLOCK;
    // With begin 30, end 90 and 32000 samples written, start is 4800: samples 30400 to 31999 land
    // on 3200 to 4799, right before the word, and the second block puts 28800 to 30399 on 1600 to
    // 3199. With begin 5, start is 800 and just 800 samples are copied.
    uint32_t first = std::min(start, NOISE_BLOCK);
    bool copied = memcpy_s(buf + start - first, (n - (start - first)) * sizeof(int16_t), tail,
        first * sizeof(int16_t)) == 0;
    if (copied && start > NOISE_BLOCK) {
        uint32_t second = std::min(start - NOISE_BLOCK, NOISE_BLOCK);
        // With fewer than 3200 samples after the word, the block before tail would reach into the
        // word, so tail is used twice. For example, 17000 written and end 90 leave 17000 - 14400 =
        // 2600.
        bool shortTail = written - SAMPLES_PER_FRAME * static_cast<uint32_t>(end) < DOUBLE_NOISE_BLOCK;
        const int16_t *source = shortTail ? tail : pcm + written - DOUBLE_NOISE_BLOCK;
        uint32_t at = start - NOISE_BLOCK - second;
        copied = memcpy_s(buf + at, (n - at) * sizeof(int16_t), source, second * sizeof(int16_t)) == 0;
    }
    if (!copied) {
        LOGE("memcpy error");
        return false;
    }
    return true;
}

// True means clipped, the opposite sense of CheckSnr and CheckAsrSilenceLen. An empty recording
// gives false, but CheckAsrResult has by then rejected it through CheckSnr.
bool EnrollEngine::CheckSoundSaturation(std::vector<float> params)
{
    std::shared_ptr<int16_t> copy;
    uint32_t samples = 0;
    const int16_t *measured = SamplesToMeasure(copy, samples);
    if (measured == nullptr || mSnr == nullptr) {
        return false;
    }
    bool clipped = mSnr->CalSoundSaturation(measured, samples, static_cast<uint32_t>(mVprInfo->mBeginFrame),
        static_cast<uint32_t>(mVprInfo->mEndFrame), params);
    LOGI("CalSoundSaturation is %{public}d", clipped ? 1 : 0);
    return clipped;
}

bool EnrollEngine::CheckAsrSilenceLen()
{
    int32_t threshold = mKws2Info->mEnrollSilThrd;
    // A threshold below 1 turns the check off.
    if (threshold < 1) {
        return true;
    }
    // Looking up a missing name yields a null value, which is no array, so an utterance without
    // scores passes.
    Json::Value scores = mDebugInfo["AsrScoreInfo"];
    if (!scores.isArray() || scores.size() < 2) {
        return true;
    }
    int length = 0;
    // Slides a window of three entries and stops at the first positive length: five entries give
    // starts 0 to 2, two entries give none and so length 0.
    for (uint32_t i = 0; i + 2 < scores.size() && length <= 0; ++i) {
        length = MatchSilCheck(scores, i);
    }
    length = std::max(length, 0);
    LOGI("Check ASR Silence,len:%{public}d", length);
    // A length equal to the threshold fails: with threshold 30, 29 passes and 30 does not.
    return threshold > length;
}

int EnrollEngine::MatchSilCheck(Json::Value &scores, uint32_t index)
{
    ScoreFields entries(3);
    for (uint32_t k = 0; k < 3; ++k) {
        StringUtil::Split(scores[index + k].asString(), ",", entries[k]);
    }
    // Guards the unchecked indexing in Field, which reads fields 0 and 1 of these entries.
    if (entries[0].size() < 2 || entries[1].size() < 2 || entries[2].size() < 2) {
        LOGE("para size is error: %{public}lu, %{public}lu, %{public}lu", static_cast<unsigned long>(entries[0].size()),
            static_cast<unsigned long>(entries[1].size()), static_cast<unsigned long>(entries[2].size()));
        return 0;
    }
    for (const auto &pattern : SILENCE_PATTERNS) {
        if (mParams->mPhrase == pattern.phrase) {
            int matched = pattern.match(entries);
            return matched < 0 ? 0 : Field(entries, static_cast<size_t>(matched), 1);
        }
    }
    return 0;
}

void EnrollEngine::FillEnrollErrorInfo(WakeupEngineErrorType code, MsgInfo &info)
{
    // Entered first, so that the text made from mDebugInfo below contains the code.
    mDebugInfo["EnrollErrCode"] = code;
    info.mEvent = ENROLL_EVENT_UTTERANCE_RESULT;
    info.mArg1 = 0;
    info.mArg2 = code;
    info.mStrArg = mDebugInfo.toStyledString();
}

}  // namespace Enroll
}  // namespace AudioEngine
