#ifndef TESTS_ENROLL_ENROLL_ENGINE_FIXTURE_H
#define TESTS_ENROLL_ENROLL_ENGINE_FIXTURE_H

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "enroll_engine.h"
#include "kws_script.h"
#include "support/enrolment_params.h"
#include "support/temp_dir.h"
#include "vpr_script.h"
#include "wakeup_conf.h"
#include "wakeup_engine_params.h"
#include "wakeup_engine_types.h"

namespace WakeupTest {

struct EnrollEvent {
    int event = 0;
    int param1 = 0;
    int param2 = 0;
    std::string text;
};

// Keeps every event of an enrolment engine.
class RecordingEnrollListener : public AudioEngine::Enroll::EnrollEngineListener {
public:
    void OnEvent(int event, int param1, int param2, const char *text, float) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEvents.push_back({event, param1, param2, text == nullptr ? "<null>" : text});
        mCond.notify_all();
    }

    // Waits (ten seconds at most) until count events of that kind arrived; returns them.
    std::vector<EnrollEvent> WaitFor(int event, size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(mLock);
        mCond.wait_for(lock, std::chrono::seconds(10), [&]() { return Of(event).size() >= count; });
        return Of(event);
    }

    std::vector<EnrollEvent> Events()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mEvents;
    }

private:
    std::vector<EnrollEvent> Of(int event) const
    {
        std::vector<EnrollEvent> selected;
        for (const EnrollEvent &e : mEvents) {
            if (e.event == event) {
                selected.push_back(e);
            }
        }
        return selected;
    }

    std::mutex mLock;
    std::condition_variable mCond;
    std::vector<EnrollEvent> mEvents;
};

constexpr int SAMPLES_PER_FRAME = 160;
constexpr uint32_t FRAME_BYTES = 640;

// Mono 16 kHz noise floor with a tone burst well above it from frame begin to end (inclusive).
inline std::vector<uint8_t> ToneBurst(int frames, int begin, int end, double hz = 440.0)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames) * SAMPLES_PER_FRAME, 0);
    uint32_t seed = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        double value = static_cast<double>(static_cast<int>((seed >> 16) % 61) - 30);
        bool tone = static_cast<int>(i) >= begin * SAMPLES_PER_FRAME && static_cast<int>(i) < (end + 1) * SAMPLES_PER_FRAME;
        if (tone) {
            value += 6000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 16000.0);
        }
        samples[i] = static_cast<int16_t>(value);
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(samples.data());
    return std::vector<uint8_t>(bytes, bytes + samples.size() * sizeof(int16_t));
}

// A final keyword result: recognised with its borders, or a failure of that type.
inline std::string KeywordResult(const std::string &type, int begin, int end, float score = 0.8f)
{
    Json::Value result(Json::objectValue);
    result["result_type"] = type;
    result["score"] = score;
    if (type == "wakeup") {
        result["pinyin"] = "xiao3 lan2 xiao3 lan2";
        Json::Value extra(Json::objectValue);
        extra["word_start_frame"] = begin;
        extra["word_end_frame"] = end;
        for (int phone : {21, 37, 21, 37}) {
            extra["word_phone_list"].append(phone);
            extra["word_score_list"].append(std::to_string(phone) + ",10,0");
        }
        result["word_extra_info"] = extra;
    }
    return result.toStyledString();
}

// The directories of an enrolment below root, with the command lists of the scenes it builds.
inline void MakeEnrolmentTree(const TempDir &root)
{
    for (const char *dir : {"res", "dict", "lexicon", "vpr_model", "vpr_data", "backup", "work", "dsp_base",
             "condict"}) {
        root.Write(std::string(dir) + "/.keep", "");
    }
    root.Write("res/wakeup_config.json", "{}");
    for (const std::string &list : {AudioEngine::Wakeup::WakeupConf::GetCmdListNormal(),
             AudioEngine::Wakeup::WakeupConf::GetCmdList(), std::string("/kws2_domainDict_13.dat"),
             std::string("/kws2_domainDict_14.dat")}) {
        root.Write("dict" + list, "commands\n");
    }
}

// The host's record of an enrolment in that tree: mono 16 kHz audio in writes of FRAME_BYTES.
inline AudioEngine::Wakeup::WakeupEngineParams EnrolmentParams(const TempDir &root)
{
    return EnrolmentParamsBelow(root.Path(), "小蓝小蓝", FRAME_BYTES);
}

// An enrolment engine over a fresh directory tree, with the keyword stand-in under a script.
class EnrollEngineFixture : public testing::Test {
protected:
    static constexpr int UTTERANCE_FRAMES = 200;
    static constexpr int WORD_BEGIN = 50;
    static constexpr int WORD_END = 129;

    void SetUp() override
    {
        MakeEnrolmentTree(mDirs);
        mRecord = MakeParams();
        mEngine->SetListener(mListener);
    }

    AudioEngine::Wakeup::WakeupEngineParams MakeParams() const { return EnrolmentParams(mDirs); }

    // A new engine and listener after the given parameter texts, both scripts restarted.
    void Renew(const std::vector<std::string> &parameters = {})
    {
        mEngine = std::make_unique<AudioEngine::Enroll::EnrollEngine>();
        mListener = std::make_shared<RecordingEnrollListener>();
        mEngine->SetListener(mListener);
        for (const std::string &text : parameters) {
            mEngine->SetParameter(text);
        }
        mRecord = MakeParams();
        AudioEngine::Speech::Asr::Testing::KwsScript::Begin();
        AudioEngine::Vpr::Testing::VprScript::Begin();
    }

    // Init and wait for the keyword engine's ready event.
    void InitReady()
    {
        ASSERT_EQ(mEngine->Init(&mRecord), AudioEngine::Wakeup::ERR_OK);
        auto ready = mListener->WaitFor(AudioEngine::Wakeup::ENROLL_EVENT_INIT_RESULT);
        ASSERT_EQ(ready.size(), 1u);
        ASSERT_EQ(ready[0].param1, 1);
    }

    // Fails the test when cond does not hold within ten seconds.
    template <typename Condition>
    void WaitUntil(Condition cond)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cond()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The worker makes the engine recognise shortly after Start; writes are refused until then.
    int WriteFirst(std::vector<uint8_t> &audio, uint32_t length,
        std::chrono::milliseconds patience = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + patience;
        int result = AudioEngine::Wakeup::ERR_INVALID_STATE;
        while ((result = mEngine->WritePCM(audio.data(), length)) == AudioEngine::Wakeup::ERR_INVALID_STATE &&
            std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return result;
    }

    // Start, the whole audio in frame-sized writes, then the end mark; the scripted final result
    // answers the mark.
    void Utterance(const std::string &result, bool isLast = false, std::vector<uint8_t> audio = {})
    {
        AudioEngine::Speech::Asr::Testing::KwsScript::QueueEndMarkAnswer({{9, 0, 0, result}});
        ASSERT_EQ(mEngine->Start(isLast), AudioEngine::Wakeup::ERR_OK);
        if (audio.empty()) {
            audio = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
        }
        ASSERT_EQ(WriteFirst(audio, FRAME_BYTES), AudioEngine::Wakeup::ERR_OK);
        for (size_t at = FRAME_BYTES; at < audio.size(); at += FRAME_BYTES) {
            ASSERT_EQ(mEngine->WritePCM(audio.data() + at, FRAME_BYTES), AudioEngine::Wakeup::ERR_OK);
        }
        mEngine->SetParameter("end_of_pcm");
    }

    // One utterance the checks accept; waits for its result.
    EnrollEvent AcceptedUtterance(bool isLast = false)
    {
        size_t before = mListener->WaitFor(AudioEngine::Wakeup::ENROLL_EVENT_UTTERANCE_RESULT, 0).size();
        Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END), isLast);
        auto results = mListener->WaitFor(AudioEngine::Wakeup::ENROLL_EVENT_UTTERANCE_RESULT, before + 1);
        return results.size() > before ? results.back() : EnrollEvent();
    }

    AudioEngine::Speech::Asr::Testing::ScopedKwsScript mScript;
    AudioEngine::Vpr::Testing::ScopedVprScript mVprScript;
    TempDir mDirs;
    AudioEngine::Wakeup::WakeupEngineParams mRecord;
    std::shared_ptr<RecordingEnrollListener> mListener = std::make_shared<RecordingEnrollListener>();
    std::unique_ptr<AudioEngine::Enroll::EnrollEngine> mEngine = std::make_unique<AudioEngine::Enroll::EnrollEngine>();
};

}  // namespace WakeupTest

#endif
