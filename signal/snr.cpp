/*
 * Compares a word's energy with that of the noise before it, and separately tests how many of its
 * blocks are too loud. SnrCalc cuts the word out, measures the noise just ahead of it and writes
 * level and ratio to the SnrInfo; SnrCheck judges the word against several noise windows and gives
 * only a verdict. Both measure noise through CalNoiceEnergy, which skips leading silence. Energies
 * pass between the methods as mean squares and become dB only for results and level comparisons.
 */
#include "signal/snr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "bounds_check.h"
#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "VQX Snr";

constexpr int64_t FRAME_SAMPLES = 160;
constexpr uint32_t CALC_NOISE_MAX_SAMPLES = 3200;  // 200 ms before the word
constexpr int32_t CALC_SILENT_NOISE_SAMPLES = 400;
constexpr int32_t CHECK_SILENT_NOISE_SAMPLES = 1600;
constexpr int64_t CHECK_WINDOW_STEP_FRAMES = 10;
constexpr uint32_t CHECK_MAX_WINDOWS = 4;
constexpr float CHECK_PASS_SNR = 10.0f;
constexpr float MIN_SPEECH_ENERGY = 1e-6f;
constexpr float NOISY_DEFAULT_SNR = 4.0f;
constexpr int32_t SOUND_SEARCH_RUN = 3;  // non-zero samples that end silence
constexpr uint32_t SATURATION_BLOCK = 320;  // 20 ms blocks ...
constexpr uint32_t SATURATION_HOP = 160;  // ... every 10 ms
constexpr size_t SATURATION_PARAM_NUM = 4;
constexpr float NEG_INF = -std::numeric_limits<float>::infinity();

float SumOfSquares(const int16_t *samples, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        // The square of -32768 is 2^30, which still fits the 32-bit product.
        sum += static_cast<int32_t>(samples[i]) * samples[i];
    }
    return sum;
}

// Level in dB of a mean square; silence reads as its own value (0 dB) rather than -infinity.
float Decibel(float meanSquare)
{
    return meanSquare > 0.0f ? 10.0f * std::log10(meanSquare) : meanSquare;
}

// Excess of the speech over the noise in dB; a noise at least as strong gives the default.
float SnrDecibel(float speechEnergy, float noiseEnergy)
{
    // Leaving here also keeps the logarithm's argument positive. With speech 1100 and noise 100
    // the result is 10 * log10(1000 / 100) = 10 dB.
    if (noiseEnergy >= speechEnergy) {
        return NOISY_DEFAULT_SNR;
    }
    return 10.0f * std::log10((speechEnergy - noiseEnergy) / noiseEnergy);
}

// Null for a count that is not positive or does not fit the measurements' 32-bit lengths.
std::shared_ptr<int16_t> NewSampleArray(int64_t count)
{
    const bool fits = count >= 1 && count <= std::numeric_limits<int32_t>::max();
    return MakeSharedArrayNoThrow<int16_t>(fits ? static_cast<int32_t>(count) : -1);
}

bool CopySamples(int16_t *dest, int64_t destCount, const int16_t *src, int64_t count)
{
    return memcpy_s(dest, static_cast<size_t>(destCount) * sizeof(int16_t), src,
        static_cast<size_t>(count) * sizeof(int16_t)) == SEC_OK;
}

// First position whose sample and the two after it are all non-zero, searching positions
// 0 .. limit - 4; -1 when there is none.
int64_t FindSound(const int16_t *samples, int64_t limit)
{
    int64_t run = 0;
    for (int64_t i = 0; i < limit - 1; ++i) {
        // A zero restarts the run: for 0, 5, 0, 3, 4, 6, 7 the third non-zero sample in a row is
        // at index 5, so the result is 3.
        run = samples[i] != 0 ? run + 1 : 0;
        if (run == SOUND_SEARCH_RUN) {
            return i - (SOUND_SEARCH_RUN - 1);
        }
    }
    return -1;
}
}  // namespace

float Snr::CalEnergy(const int16_t *samples, int32_t len) const
{
    if (len == 0) {
        LOGE("len is 0");
        return 0.0f;
    }
    if (samples == nullptr || len < 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(SumOfSquares(samples, static_cast<uint32_t>(len))) / len);
}

float Snr::CalSoundDecibel(const int16_t *samples, int32_t len) const
{
    return Decibel(CalEnergy(samples, len));
}

// Accepts only a word that starts at frame 1 or later and ends on a higher frame. The frames are
// not compared with mBufLen here; GetSpeech and SnrCheck cut the end at the buffer and fail when
// nothing is left.
bool Snr::SnrParamsCheck(const SnrInfo &info) const
{
    if (info.mStartFrame == 0 || info.mEndFrame == 0 || info.mEndFrame <= info.mStartFrame || info.mBufLen == 0) {
        LOGE("param in error");
        return false;
    }
    return true;
}

// A caller that passes its own *speechBuf must provide room for the whole word, as the copy is
// bounded by mLen and not by the array's real size. An array allocated here is the caller's even
// if the copy then fails.
bool Snr::GetSpeech(SnrInfo &info, SpeechInfo &speech, int16_t **speechBuf, const int16_t *samples) const
{
    if (speechBuf == nullptr || samples == nullptr) {
        return false;
    }
    const int64_t start = info.mStartFrame * FRAME_SAMPLES;
    // The last sample is inclusive, so frame mEndFrame itself is left out: frames 2 to 5 give
    // samples 320 to 799, mLen 480. With mBufLen 700 the end becomes 699 and mLen 380.
    int64_t end = info.mEndFrame * FRAME_SAMPLES - 1;
    if (end >= info.mBufLen) {
        LOGI("end frame id: %{public}u more than bufLen", static_cast<uint32_t>(end));
        end = static_cast<int64_t>(info.mBufLen) - 1;
    }
    if (end < start) {
        LOGE("speech length is less than 0");
        return false;
    }
    speech.mStart = static_cast<uint32_t>(start);
    speech.mEnd = static_cast<uint32_t>(end);
    speech.mLen = static_cast<uint32_t>(end - start + 1);
    if (*speechBuf == nullptr) {
        *speechBuf = new (std::nothrow) int16_t[info.mBufLen];
        if (*speechBuf == nullptr) {
            LOGE("malloc error");
            info.mSnr = NEG_INF;
            return false;
        }
    }
    return CopySamples(*speechBuf, speech.mLen, samples + speech.mStart, speech.mLen);
}

// Measures the whole region if sound begins at its first sample, otherwise at most mMaxLen samples
// from the first sound on. energy becomes -infinity when no sound is found and stays untouched on
// the other failures. On success it is above zero, because the measured run opens with a non-zero
// sample; SnrDecibel divides by it.
bool Snr::CalNoiceEnergy(const NoiseBufferInfo &noise, float &energy) const
{
    if (noise.mBuf == nullptr || noise.mBackgdMaxLen <= 0) {
        LOGE("backgdMaxLen invalid");
        return false;
    }
    if (noise.mBuffLen <= 2) {
        LOGE("buffLen invalid");
        return false;
    }
    std::shared_ptr<int16_t> work = MakeSharedArrayNoThrow<int16_t>(noise.mBackgdMaxLen);
    if (work == nullptr) {
        LOGE("malloc error");
        return false;
    }
    // The search may run on into the speech, never past what may be read.
    const int64_t searchLen = std::min<int64_t>(static_cast<int64_t>(noise.mBackgdMaxLen) + noise.mSpeechLen,
        noise.mBuffLen);
    const int64_t first = FindSound(noise.mBuf, searchLen);
    if (first < 0) {
        energy = NEG_INF;
        return false;
    }
    // With a region of 3200 samples and mMaxLen 400, a first sound at 1000 gives samples 1000 to
    // 1399. The next line limits the count to what remains in the buffer, not in the region.
    int64_t count = first == 0 ? noise.mBackgdMaxLen : std::min(noise.mBackgdMaxLen, noise.mMaxLen);
    count = std::max<int64_t>(std::min(count, noise.mBuffLen - first), 0);
    if (!CopySamples(work.get(), noise.mBackgdMaxLen, noise.mBuf + first, count)) {
        return false;
    }
    energy = CalEnergy(work.get(), static_cast<int32_t>(count));
    return true;
}

bool Snr::GetSpeechEnergy(const SnrInfo &info, const SpeechInfo &speech, const int16_t *samples,
    float &noiseEnergy) const
{
    std::shared_ptr<int16_t> copy = NewSampleArray(info.mBufLen);
    if (copy == nullptr || !CopySamples(copy.get(), info.mBufLen, samples, info.mBufLen)) {
        return false;
    }
    // A word at frame 50 starts at sample 8000 and gets the noise from 4800 to 7999; at frame 10
    // only the 1600 samples from the buffer's start are there.
    const uint32_t noiseLen = std::min(speech.mStart, CALC_NOISE_MAX_SAMPLES);
    const int64_t noiseStart = static_cast<int64_t>(speech.mStart) - noiseLen;
    NoiseBufferInfo noise;
    noise.mBuf = noiseStart < info.mBufLen ? copy.get() + noiseStart : nullptr;
    noise.mBuffLen = static_cast<int32_t>(info.mBufLen - noiseStart);
    noise.mSpeechLen = static_cast<int32_t>(std::min<uint32_t>(speech.mLen, info.mBufLen));
    noise.mBackgdMaxLen = static_cast<int32_t>(noiseLen);
    noise.mMaxLen = CALC_SILENT_NOISE_SAMPLES;
    const bool result = CalNoiceEnergy(noise, noiseEnergy);
    LOGI("noise energy is %{public}lf, noise len is %{public}u, %{public}d", noiseEnergy, speech.mStart, result);
    return result;
}

bool Snr::SnrCalc(const int16_t *samples, SnrInfo &info) const
{
    if (samples == nullptr || !SnrParamsCheck(info)) {
        return false;
    }
    SpeechInfo speech;
    int16_t *speechBuf = nullptr;
    const bool gotSpeech = GetSpeech(info, speech, &speechBuf, samples);
    // Ownership is taken before the result is looked at, so an array from a failed GetSpeech is
    // freed as well.
    std::unique_ptr<int16_t[]> speechOwner(speechBuf);
    if (!gotSpeech) {
        return false;
    }
    float noiseEnergy = 0.0f;
    if (!GetSpeechEnergy(info, speech, samples, noiseEnergy)) {
        info.mSnr = NEG_INF;
        LOGE("no valid noise and voice");
        return false;
    }
    const float speechEnergy = CalEnergy(speechBuf, static_cast<int32_t>(speech.mLen));
    // In effect a test for silence: a single sample of 1 among 480 already gives about 0.002.
    // Without it an all-zero word would get the default SNR and be reported as a success.
    if (std::fabs(speechEnergy) < MIN_SPEECH_ENERGY) {
        info.mSnr = NEG_INF;
        LOGE("no valid voice");
        return false;
    }
    info.mEnergy = Decibel(speechEnergy);
    info.mSnr = SnrDecibel(speechEnergy, noiseEnergy);
    if (noiseEnergy >= speechEnergy) {
        LOGI("the noise is too large, use default SNR is %{public}f, exit", info.mSnr);
    } else {
        LOGI("energyValue is %{public}f, SNR is %{public}f, exit", info.mEnergy, info.mSnr);
    }
    return true;
}

// Walks back from the word in steps of ten frames, each window spanning up to eleven. For
// mStartFrame 25 the windows are samples 2400 to 4159, 800 to 2559 and 0 to 959, so neighbours
// share one frame and the first includes the word's opening frame. A window that cannot be
// measured ends the walk, and the earlier ones stay in the list.
void Snr::GetNoiseInfo(const int16_t *samples, const SnrInfo &info, std::vector<NoiseInfo> &windows,
    float speechEnergy) const
{
    if (samples == nullptr || info.mStartFrame < 1) {
        return;
    }
    const int64_t bufLen = info.mBufLen;
    for (uint32_t j = 0; j < CHECK_MAX_WINDOWS; ++j) {
        // Each window ends just after frame ref and reaches back ten frames, or to frame 0.
        const int64_t ref = static_cast<int64_t>(info.mStartFrame) - CHECK_WINDOW_STEP_FRAMES * j;
        // Stopping once a window touches frame 0 keeps ref at 1 or more in each pass.
        const bool reachesStart = ref <= CHECK_WINDOW_STEP_FRAMES;
        const int64_t start = ref < CHECK_WINDOW_STEP_FRAMES ? 0 : (ref - CHECK_WINDOW_STEP_FRAMES) * FRAME_SAMPLES;
        const int64_t end = std::min((ref + 1) * FRAME_SAMPLES, bufLen);
        NoiseBufferInfo noise;
        noise.mBuf = start < bufLen ? samples + start : nullptr;
        noise.mBuffLen = static_cast<int32_t>(bufLen - start);
        noise.mSpeechLen = 0;
        noise.mBackgdMaxLen = static_cast<int32_t>(std::max<int64_t>(end - start, 0));
        noise.mMaxLen = CHECK_SILENT_NOISE_SAMPLES;
        float noiseEnergy = 0.0f;
        if (!CalNoiceEnergy(noise, noiseEnergy)) {
            return;
        }
        NoiseInfo window;
        window.mEnergy = noiseEnergy;
        window.mSnr = SnrDecibel(speechEnergy, noiseEnergy);
        LOGI("SnrCheck,snr:%{public}f,noise energy:%{public}f,speechEnergy:%{public}f", window.mSnr, noiseEnergy,
            speechEnergy);
        try {
            windows.push_back(window);
        } catch (const std::bad_alloc &) {
            LOGE("malloc error");
            return;
        }
        if (reachesStart) {
            return;
        }
    }
}

// Passes at once with fewer than two windows, or when the two nearest the word both exceed 10 dB,
// which takes a word energy above 11 times theirs. Otherwise the windows louder than the word are
// counted: with maxNoiseNum 2, one such window passes and two fail.
bool Snr::SnrCheck(const int16_t *samples, const SnrInfo &info, uint32_t maxNoiseNum) const
{
    if (samples == nullptr || !SnrParamsCheck(info)) {
        return false;
    }
    // One frame more than the word; cut at the buffer's end.
    const int64_t start = info.mStartFrame * FRAME_SAMPLES;
    const int64_t end = std::min<int64_t>((info.mEndFrame + 1LL) * FRAME_SAMPLES, info.mBufLen);
    const int64_t len = end - start;
    // A start at or past the buffer's end makes len zero or negative, which NewSampleArray answers
    // with null.
    std::shared_ptr<int16_t> speech = NewSampleArray(len);
    if (speech == nullptr) {
        LOGE("fail to get speech buffer");
        return false;
    }
    if (!CopySamples(speech.get(), len, samples + start, len)) {
        LOGE("fail to get copy data");
        return false;
    }
    const float speechEnergy = CalEnergy(speech.get(), static_cast<int32_t>(len));
    if (std::fabs(speechEnergy) < MIN_SPEECH_ENERGY) {
        LOGE("no valid voice");
        return false;
    }
    std::vector<NoiseInfo> windows;
    GetNoiseInfo(samples, info, windows, speechEnergy);
    if (windows.size() < 2) {
        return true;
    }
    if (windows[0].mSnr > CHECK_PASS_SNR && windows[1].mSnr > CHECK_PASS_SNR) {
        return true;
    }
    uint32_t noiseNum = 0;
    for (const auto &window : windows) {
        noiseNum += window.mEnergy > speechEnergy ? 1 : 0;
    }
    LOGI("noiseNum:%{public}u", noiseNum);
    return noiseNum < maxNoiseNum;
}

// Slides a 320-sample block in steps of 160 and adds to the counters in sound without clearing
// them first. 640 samples give blocks at 0, 160 and 320, so mSumCount grows by 3. The two levels
// are tested separately, so one block can count in both regions.
void Snr::CalSaturationParams(SoundInfo &sound, const int16_t *samples, const std::vector<float> &params) const
{
    if (samples == nullptr || params.size() < SATURATION_PARAM_NUM) {
        return;
    }
    for (uint32_t blockStart = sound.mStartSample; blockStart < sound.mEndSample; blockStart += SATURATION_HOP) {
        const uint32_t left = sound.mEndSample - blockStart;
        const bool last = left <= SATURATION_BLOCK;
        const float energy = last ? CalEnergy(samples + blockStart, static_cast<int32_t>(left)) :
            SumOfSquares(samples + blockStart, SATURATION_BLOCK) / static_cast<float>(SATURATION_BLOCK);
        const float level = Decibel(energy);
        ++sound.mSumCount;
        sound.mRegion1Count += level >= params[0] ? 1 : 0;
        sound.mRegion2Count += level >= params[1] ? 1 : 0;
        if (last) {
            return;
        }
    }
}

// endFrame is exclusive here, and a range beyond the buffer is refused rather than cut. Either
// share is enough: of 3 blocks, 2 at or above params[0] give 0.67, which meets a params[2] of 0.5.
bool Snr::CalSoundSaturation(const int16_t *samples, uint32_t bufLen, uint32_t startFrame, uint32_t endFrame,
    const std::vector<float> &params) const
{
    if (samples == nullptr || endFrame <= startFrame || endFrame * FRAME_SAMPLES > bufLen) {
        LOGE("param in error");
        return false;
    }
    if (params.size() != SATURATION_PARAM_NUM) {
        LOGE("soundSaturationParams size is error");
        return false;
    }
    SoundInfo sound;
    sound.mStartSample = static_cast<uint32_t>(startFrame * FRAME_SAMPLES);
    sound.mEndSample = static_cast<uint32_t>(endFrame * FRAME_SAMPLES);
    CalSaturationParams(sound, samples, params);
    LOGI("CalSoundSaturation exit, region1Count is %{public}u, region2Count is %{public}u, sumCount is %{public}u",
        sound.mRegion1Count, sound.mRegion2Count, sound.mSumCount);
    // endFrame above startFrame guarantees at least one block, so the total is not zero.
    const float total = static_cast<float>(sound.mSumCount);
    return static_cast<float>(sound.mRegion1Count) / total >= params[2] ||
        static_cast<float>(sound.mRegion2Count) / total >= params[3];
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
