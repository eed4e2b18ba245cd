/*
 * Enrols one speaker and checks later utterances against that voice. Train turns each utterance
 * into a template and collects it; Commit joins the collection, stores it and makes it the
 * enrolled voice that Verify measures against. Init must name the data directory before a Commit
 * can succeed.
 */
#include "default_voice_print.h"

#include <json/json.h>

#include <cmath>

#include "template_file.h"

namespace AudioEngine {
namespace Vpr {
namespace {

constexpr float DEFAULT_SAMPLE_RATE = 16000.0f;
// Distance limit of level 2: one voice lies well under it, another voice well above.
constexpr float BASE_THRESHOLD = 0.15f;
// Distance limits of levels 1, 2 and 3.
constexpr float LEVEL_FACTORS[] = {0.8f, 1.0f, 1.25f};

}  // namespace

std::optional<VoiceTemplate> UtteranceTemplate(const VprPcmBufferList &buffers)
{
    std::vector<VoiceFrame> frames;
    for (const auto &buffer : buffers) {
        if (buffer == nullptr || buffer->mData == nullptr || buffer->mSampleCount <= 0) {
            continue;
        }
        // Each buffer is analysed on its own, at its own rate and against its own loudest frame;
        // only the resulting frames are pooled.
        const float rate = buffer->mSampleRate > 0.0f ? buffer->mSampleRate : DEFAULT_SAMPLE_RATE;
        const std::vector<VoiceFrame> voiced =
            VoicedFrames(buffer->mData.get(), static_cast<size_t>(buffer->mSampleCount), rate);
        frames.insert(frames.end(), voiced.begin(), voiced.end());
    }
    return TemplateOf(frames);
}

void DefaultVoicePrint::Init(const std::string &dataDir)
{
    mDataDir = dataDir;
    mTrained.clear();
    mEnrolled = ReadTemplateFile(TemplatePath(dataDir));
}

void DefaultVoicePrint::SetSensibility(int level)
{
    // Other levels are ignored, which keeps mLevel - 1 a valid index into LEVEL_FACTORS.
    if (level >= 1 && level <= 3) {
        mLevel = level;
    }
}

int DefaultVoicePrint::Train(const VprPcmBufferList &buffers)
{
    const std::optional<VoiceTemplate> voice = UtteranceTemplate(buffers);
    if (!voice) {
        return VOICE_PRINT_TOO_LITTLE_SPEECH;
    }
    mTrained.push_back(*voice);
    return VOICE_PRINT_OK;
}

int DefaultVoicePrint::Commit()
{
    const std::optional<VoiceTemplate> joined = JoinTemplates(mTrained);
    if (!joined) {
        return VOICE_PRINT_NOTHING_TRAINED;
    }
    // On failure the trained utterances and the previous enrolment stay, so Commit can be
    // repeated. On success the new voice replaces the old one instead of being merged with it.
    if (mDataDir.empty() || !WriteTemplateFile(TemplatePath(mDataDir), *joined)) {
        return VOICE_PRINT_STORE_FAILED;
    }
    mEnrolled = joined;
    mTrained.clear();
    return VOICE_PRINT_OK;
}

VerifyOutcome DefaultVoicePrint::Verify(const VprPcmBufferList &buffers)
{
    VerifyOutcome outcome;
    const std::optional<VoiceTemplate> voice = UtteranceTemplate(buffers);
    // Without an enrolled voice or enough speech the outcome is unverified with no valid score,
    // and mLastScore keeps its earlier value.
    if (!mEnrolled || !voice) {
        return outcome;
    }
    const float distance = TemplateDistance(*voice, *mEnrolled);
    outcome.scoreValid = true;
    outcome.score = 1.0f / (1.0f + distance);
    // The limits are 0.12, 0.15 and 0.1875 for levels 1 to 3. A distance of 0.16 scores 1 / 1.16,
    // about 0.86, and passes at level 3 only.
    outcome.verified = distance < BASE_THRESHOLD * LEVEL_FACTORS[mLevel - 1];
    mLastScore = outcome.score;
    return outcome;
}

std::string DefaultVoicePrint::MaintenanceInfo() const
{
    Json::Value info;
    info["AlgType_1"]["LearnModelScore"] = mLastScore;
    return info.toStyledString();
}

}  // namespace Vpr
}  // namespace AudioEngine
