#ifndef WAKEUP_TEST_VPR_SUPPORT_H
#define WAKEUP_TEST_VPR_SUPPORT_H

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <json/json.h>

#include <sstream>
#include <string>

#include "message_queue.h"
#include "vpr_engine.h"

namespace WakeupTest {

// A voice as a pitch and a vocal-tract scale over a fixed three-vowel word.
struct SyntheticVoice {
    double pitchHz = 120.0;
    double tractScale = 1.0;  // formant frequencies are multiplied by it
};

// One utterance of the voice: 0.3 s of faint noise, 0.9 s of the word, 0.3 s of noise. seed
// varies pitch, loudness and noise between utterances of the same voice.
inline std::vector<int16_t> SpeakWord(const SyntheticVoice &voice, unsigned seed, double sampleRate = 16000.0)
{
    static const double VOWELS[3][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}};
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    const double pitch = voice.pitchHz * (1.0 + 0.05 * spread(random));
    const double loudness = 6000.0 * (1.0 + 0.4 * spread(random));
    std::normal_distribution<double> noise(0.0, 20.0);
    const size_t silence = static_cast<size_t>(0.3 * sampleRate);
    const size_t word = static_cast<size_t>(0.9 * sampleRate);
    std::vector<int16_t> samples(2 * silence + word);
    for (size_t i = 0; i < samples.size(); ++i) {
        double value = noise(random);
        if (i >= silence && i < silence + word) {
            const double t = static_cast<double>(i - silence) / sampleRate;
            const size_t vowel = std::min<size_t>(2, (i - silence) * 3 / word);
            const double f0 = pitch * (1.0 + 0.03 * std::sin(2.0 * M_PI * 4.0 * t));
            double voiced = 0.0;
            for (int k = 1; k * f0 < 0.45 * sampleRate; ++k) {
                double gain = 0.0;
                for (double formant : VOWELS[vowel]) {
                    const double offset = (k * f0 - formant * voice.tractScale) / (0.1 * formant);
                    gain += 1.0 / (1.0 + offset * offset);
                }
                voiced += gain / std::sqrt(k) * std::sin(2.0 * M_PI * k * f0 * t);
            }
            value += loudness * voiced / 4.0;
        }
        samples[i] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, value)));
    }
    return samples;
}

// A buffer as the engines make it: every other field zero, the measured-level fields unset.
inline std::shared_ptr<AudioEngine::Vpr::VprPcmBuffer> BufferOf(const std::vector<int16_t> &samples,
    float sampleRate = 16000.0f)
{
    auto buffer = std::make_shared<AudioEngine::Vpr::VprPcmBuffer>();
    buffer->mData = std::shared_ptr<int16_t>(new int16_t[samples.size()], std::default_delete<int16_t[]>());
    std::copy(samples.begin(), samples.end(), buffer->mData.get());
    buffer->mSampleCount = static_cast<int32_t>(samples.size());
    buffer->mSampleRate = sampleRate;
    return buffer;
}

inline Json::Value ParseJsonText(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::istringstream stream(text);
    std::string errors;
    return Json::parseFromStream(builder, stream, &value, &errors) ? value : Json::Value();
}

// Takes every message the queue holds now: posts a marker and receives up to it.
inline std::vector<std::shared_ptr<AudioEngine::Speech::Utils::Message>> Drain(
    AudioEngine::Speech::Utils::MessageQueue &queue)
{
    constexpr uint32_t MARKER = 0xFFFFFFFFu;
    std::vector<std::shared_ptr<AudioEngine::Speech::Utils::Message>> messages;
    if (!queue.SendMsgPastCapacity(std::make_shared<AudioEngine::Speech::Utils::Message>(MARKER))) {
        return messages;
    }
    for (auto message = queue.ReceiveMsg(); message->mWhat != MARKER; message = queue.ReceiveMsg()) {
        messages.push_back(message);
    }
    return messages;
}

// Collects messages until count have arrived or the time is up.
inline std::vector<std::shared_ptr<AudioEngine::Speech::Utils::Message>> WaitForMessages(
    AudioEngine::Speech::Utils::MessageQueue &queue, size_t count,
    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    std::vector<std::shared_ptr<AudioEngine::Speech::Utils::Message>> messages;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (messages.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (auto &message : Drain(queue)) {
            messages.push_back(std::move(message));
        }
        if (messages.size() < count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return messages;
}

}  // namespace WakeupTest

#endif
