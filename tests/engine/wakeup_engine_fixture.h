#ifndef TESTS_ENGINE_WAKEUP_ENGINE_FIXTURE_H
#define TESTS_ENGINE_WAKEUP_ENGINE_FIXTURE_H

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "kws_script.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wakeup_engine.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"

namespace WakeupTest {

// One listener call as the host saw it.
struct Event {
    int event = 0;
    int arg1 = 0;
    int arg2 = 0;
    bool hasText = false;
    std::string text;
    float value = 0.0f;
};

// Records every event in order; tests wait for what they expect.
class RecordingListener : public AudioEngine::Wakeup::WakeupEngineListener {
public:
    void OnEvent(int event, int param1, int param2, const char *text, float value) override
    {
        Event recorded {event, param1, param2, text != nullptr, text == nullptr ? "" : text, value};
        std::function<void(const Event &)> hook;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mEvents.push_back(recorded);
            hook = mHook;
        }
        mChanged.notify_all();
        if (hook) {
            hook(recorded);
        }
    }
    void SetAcceleration(bool) override {}
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int,
        const AudioEngine::Wakeup::ReportPcmInfo &) override
    {
    }

    // Runs inside OnEvent on the engine's thread, after the event was recorded.
    void SetHook(std::function<void(const Event &)> hook)
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mHook = std::move(hook);
    }

    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mEvents;
    }

    std::vector<Event> Of(int event) const
    {
        std::vector<Event> out;
        for (const auto &recorded : Events()) {
            if (recorded.event == event) {
                out.push_back(recorded);
            }
        }
        return out;
    }

    // Waits until count events of the kind were recorded.
    bool WaitFor(int event, size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, timeout, [&] {
            size_t seen = 0;
            for (const auto &recorded : mEvents) {
                seen += recorded.event == event ? 1 : 0;
            }
            return seen >= count;
        });
    }

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::vector<Event> mEvents;
    std::function<void(const Event &)> mHook;
};

// Holds the engine's worker inside the listener, while it delivers a keyword pass event of the
// scripted keyword engine, until Let() or the end of the scope.
class WorkerHold {
public:
    explicit WorkerHold(RecordingListener &listener) : mListener(listener), mHeld(mGate)
    {
        listener.SetHook([this](const Event &event) {
            if (event.event == AudioEngine::Wakeup::EVENT_KWS2_PASS_3) {
                std::lock_guard<std::mutex> wait(mGate);
            }
        });
    }
    ~WorkerHold() { Let(); }
    WorkerHold(const WorkerHold &) = delete;
    WorkerHold &operator=(const WorkerHold &) = delete;

    // True once the worker is held.
    bool Hold()
    {
        AudioEngine::Speech::Asr::Testing::KwsScript::Emit({AudioEngine::Wakeup::KWS2_NOTIFY_PASS_3, 0, 0, ""});
        return mListener.WaitFor(AudioEngine::Wakeup::EVENT_KWS2_PASS_3);
    }
    void Let()
    {
        if (mHeld.owns_lock()) {
            mHeld.unlock();
        }
    }

private:
    RecordingListener &mListener;
    std::mutex mGate;
    std::unique_lock<std::mutex> mHeld;
};

// Waits until some captured line ends with the text.
inline bool WaitForLog(const LogCapture &logs, const std::string &text)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!logs.Has(text) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return logs.Has(text);
}

// Starts a manager, or an engine, once it has taken its init results: behind a manager the
// host's count of init results does not tell which engine is ready, so the start is retried.
template <typename Host>
int StartWhenReady(Host &host)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int result = host.Start();
    while (result == AudioEngine::Wakeup::ERR_INVALID_STATE && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = host.Start();
    }
    return result;
}

// The engine with its state and a few members in reach of the tests.
class TestWakeupEngine : public AudioEngine::Wakeup::WakeupEngine {
public:
    uint32_t CurrentState()
    {
        return State();
    }
    int Scene() const { return mScene; }
    // Returns once the worker is between two messages.
    void Sync() { AudioEngine::Speech::Utils::AutoLock lock(&mEngineLock); }
    uint32_t StoredPcmBytes() const { return mWritePcmLen; }
    std::string ReportDir() const { return mReportDir; }
    std::shared_ptr<AudioEngine::Speech::Utils::MessageQueue> Queue() const { return mMsgQueue; }
    // Moves the start of a running re-enrolment into the past.
    void AgeReEnrollment(int64_t ms) { mReEnrollStartMs -= ms; }
};

// 16-bit little-endian mono PCM helpers.
inline void PutSample(std::vector<uint8_t> &bytes, size_t index, int16_t sample)
{
    bytes[2 * index] = static_cast<uint8_t>(static_cast<uint16_t>(sample) & 0xFF);
    bytes[2 * index + 1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
}

inline void PutWord(std::vector<uint8_t> &bytes, size_t at, uint16_t word)
{
    bytes[at] = static_cast<uint8_t>(word & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(word >> 8);
}

// The fields of a first-stage DSP head; the rest of the head is zero.
struct DspHead {
    int16_t start = 40;
    int16_t end = 120;
    uint16_t source = 0;
    uint16_t engineType = 0;
    int16_t echoEnergy = 0;
};

constexpr double PI = 3.14159265358979323846;

// 1.6 s at 16 kHz: 0.4 s of quiet noise, a 0.8 s "word" of three tones rising and falling in
// level, then 0.4 s of quiet noise. Deterministic; the same seed gives the same voice.
inline std::vector<uint8_t> SyntheticWord(double baseHz = 220.0, uint32_t seed = 7)
{
    constexpr size_t RATE = 16000;
    constexpr size_t TOTAL = RATE * 16 / 10;
    constexpr size_t WORD_BEGIN = RATE * 4 / 10;
    constexpr size_t WORD_END = RATE * 12 / 10;
    std::vector<uint8_t> bytes(TOTAL * 2, 0);
    uint32_t state = seed;
    for (size_t i = 0; i < TOTAL; ++i) {
        state = state * 1664525u + 1013904223u;
        double noise = (static_cast<double>(state >> 16) / 65535.0 - 0.5) * 60.0;
        double sample = noise;
        if (i >= WORD_BEGIN && i < WORD_END) {
            double t = static_cast<double>(i) / RATE;
            double envelope = std::sin(PI * static_cast<double>(i - WORD_BEGIN) / (WORD_END - WORD_BEGIN));
            sample += envelope * (5000.0 * std::sin(2 * PI * baseHz * t) +
                2500.0 * std::sin(2 * PI * baseHz * 2.0 * t) + 1200.0 * std::sin(2 * PI * baseHz * 3.5 * t));
        }
        PutSample(bytes, i, static_cast<int16_t>(sample));
    }
    return bytes;
}

// Writes the head into the first bytes of a recognition's audio (at 4 with the border offset).
inline void WriteHead(std::vector<uint8_t> &bytes, const DspHead &head, size_t headStart = 0)
{
    PutWord(bytes, headStart + 0, static_cast<uint16_t>(head.start));
    PutWord(bytes, headStart + 2, static_cast<uint16_t>(head.end));
    PutWord(bytes, headStart + 8, head.source);
    PutWord(bytes, 14, head.engineType);
    PutWord(bytes, headStart + 18, static_cast<uint16_t>(head.echoEnergy));
}

// A keyword result that recognised the word, with the report keys the spotter may add.
inline std::string WakeupResultText(const std::string &word = "青穗青穗", double score = 0.8, int channel = 0,
    const Json::Value &extra = Json::Value(Json::objectValue))
{
    Json::Value root = extra;
    root["result_type"] = "wakeup";
    root["word"] = word;
    root["pinyin"] = "qing sui qing sui";
    root["score"] = score;
    root["channel"] = channel;
    return root.toStyledString();
}

// Engine configuration of the tests: confidence thresholds for the default word.
const std::string ENGINE_CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [3, 2, 1]},
    "SnrThrdForAsr": 8.0,
    "ConfidenceThres": [{"Text": "青穗青穗", "Threshold": [[0.1, 0.3, 0.5, 0.7], [0.2, 0.4, 0.6, 0.8]]}]
})";

// An engine on a temporary tree, listened to by a recording listener.
class WakeupEngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mRes.Write("wakeup_config.json", ENGINE_CONFIG);
        mLexicon.Write("wakeup.fst", "fst");
        mParams.mPhrase = "青穗青穗";
        // The engine keeps the part before the last "/": the resource directory itself.
        mParams.mResPath = mRes.Path() + "/x";
        mParams.mLexiconPath = mLexicon.Path();
        mParams.mVprModelPath = mVprModel.Path();
        mParams.mVprDataPath = mVprData.Path();
        mParams.mWorkPath = mWork.Path() + "/";
        mParams.mEnrollBackupPath = mBackup.Path() + "/";
        mParams.mChannels = 1;
        mParams.mBitsPerSample = 16;
        mParams.mSampleRate = 16000;
        mParams.mFrameBytes = 320;
    }

    void TearDown() override
    {
        if (mEngine != nullptr) {
            mEngine->Release();
        }
    }

    // Listener, parameter texts given before Init, Init, and the wait for the init result.
    void InitEngine(const std::vector<std::string> &texts = {}, bool expectReady = true)
    {
        ASSERT_EQ(mEngine->SetListener(mListener), 0);
        for (const auto &text : texts) {
            mEngine->SetParameter(text);
        }
        ASSERT_EQ(mEngine->Init(&mParams), 0);
        ASSERT_TRUE(mListener->WaitFor(AudioEngine::Wakeup::EVENT_INIT_RESULT));
        if (expectReady) {
            ASSERT_EQ(mListener->Of(AudioEngine::Wakeup::EVENT_INIT_RESULT)[0].arg1, 1);
        }
    }

    // Start and wait until the worker took the start (the engine then accepts audio).
    void StartRecognition()
    {
        ASSERT_EQ(mEngine->Start(), 0);
        WaitForState(AudioEngine::Wakeup::STATE_RECOGNIZING);
    }

    void WaitForState(uint32_t bits)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((mEngine->CurrentState() & bits) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(mEngine->CurrentState() & bits, 0u) << "state " << mEngine->CurrentState();
        mEngine->Sync();
    }

    // Feeds audio in 10 ms buffers; returns the results of WritePCM.
    std::vector<int> Feed(std::vector<uint8_t> audio)
    {
        std::vector<int> results;
        for (size_t at = 0; at + 320 <= audio.size(); at += 320) {
            results.push_back(mEngine->WritePCM(audio.data() + at, 320));
        }
        return results;
    }

    // A recognition of the synthetic word with its head (at headStart), up to the end of audio.
    void SpeakWord(const DspHead &head = DspHead(), size_t headStart = 0)
    {
        StartRecognition();
        SayWord(head, headStart);
    }

    // The synthetic word into a recognition already started, up to the end of audio.
    void SayWord(const DspHead &head = DspHead(), size_t headStart = 0)
    {
        std::vector<uint8_t> audio = SyntheticWord();
        WriteHead(audio, head, headStart);
        for (int result : Feed(audio)) {
            EXPECT_EQ(result, 0);
        }
        mEngine->SetParameter("end_of_pcm");
    }

    // The report root given to the engine, resolved.
    void SetReportPath() { mEngine->SetParameter(R"({"ReportPath": ")" + mReports.Path() + R"("})"); }

    TempDir mRes;
    TempDir mLexicon;
    TempDir mVprModel;
    TempDir mVprData;
    TempDir mWork;
    TempDir mBackup;
    TempDir mReports;
    AudioEngine::Wakeup::WakeupEngineParams mParams;
    std::shared_ptr<RecordingListener> mListener = std::make_shared<RecordingListener>();
    std::unique_ptr<TestWakeupEngine> mEngine = std::make_unique<TestWakeupEngine>();
};

inline Json::Value ParseJson(const std::string &text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        return Json::Value();
    }
    return root;
}

}  // namespace WakeupTest

#endif
