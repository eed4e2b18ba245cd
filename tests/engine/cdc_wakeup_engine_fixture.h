#ifndef TESTS_ENGINE_CDC_WAKEUP_ENGINE_FIXTURE_H
#define TESTS_ENGINE_CDC_WAKEUP_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cdc_wakeup_engine.h"
#include "kws_script.h"
#include "support/temp_dir.h"
#include "wakeup_engine_fixture.h"

namespace WakeupTest {

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One continuous-report PCM as the host received it.
struct ReportPcm {
    int type = 0;
    std::string path;
    std::vector<uint8_t> bytes;
    std::string score;
    std::string reportType;
};

class ReportRecordingListener : public RecordingListener {
public:
    void OnReportPcm(int type, const std::string &path, std::shared_ptr<unsigned char> data, int length,
        const AudioEngine::Wakeup::ReportPcmInfo &info) override
    {
        ReportPcm pcm {type, path, {}, info.mScore, info.mReportType};
        if (data != nullptr && length > 0) {
            pcm.bytes.assign(data.get(), data.get() + length);
        }
        std::lock_guard<std::mutex> guard(mReportMutex);
        mReports.push_back(std::move(pcm));
    }

    std::vector<ReportPcm> Reports() const
    {
        std::lock_guard<std::mutex> guard(mReportMutex);
        return mReports;
    }

private:
    mutable std::mutex mReportMutex;
    std::vector<ReportPcm> mReports;
};

// The in-car engine with its state, ring and protected steps in reach of the tests.
class TestCdcEngine : public AudioEngine::Wakeup::CdcWakeupEngine {
public:
    using CdcWakeupEngine::GetCustomParameter;
    uint32_t CurrentState() const { return State(); }
    void Sync() { AudioEngine::Speech::Utils::AutoLock lock(&mEngineLock); }
    // Puts the engine into a state its own calls do not reach (the base decision's result done).
    void ForceState(uint32_t state)
    {
        AudioEngine::Speech::Utils::AutoLock lock(&mEngineLock);
        SetState(state);
    }
    bool HasRing() const { return mSilenceBuf != nullptr; }
    bool ShortWordsEnabled() const { return mShortWordsEnabled; }
    std::string ReportDir() const { return mReportDir; }
    // The blocks the ring holds, oldest first.
    std::vector<uint8_t> RingBytes()
    {
        AudioEngine::Speech::Utils::AutoLock lock(&mEngineLock);
        uint64_t size = 28ULL * 2 * static_cast<uint64_t>(mParams->mChannels) * mParams->mFrameBytes;
        std::vector<uint8_t> out(size);
        if (mSilenceBuf == nullptr || size == 0) {
            return {};
        }
        out.resize(mSilenceBuf->WriteSilenceBuf(out.data(), static_cast<uint32_t>(size)));
        return out;
    }
};

// Configuration of the in-car tests: gating allowed, two report counts.
const std::string CDC_ENGINE_CONFIG = R"({"VadConfig": [true], "CloudReprotNum": [10, 20]})";

// An in-car engine on a temporary tree; the work path ends in "tmp/" below mWork.
class CdcEngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mRes.Write("wakeup_config.json", CDC_ENGINE_CONFIG);
        mLexicon.Write("wakeup.fst", "fst");
        mParams.mPhrase = "青穗青穗";
        mParams.mResPath = mRes.Path() + "/x";
        mParams.mLexiconPath = mLexicon.Path();
        mParams.mVprModelPath = mLexicon.Path();
        mParams.mVprDataPath = mLexicon.Path();
        mParams.mWorkPath = mWork.Path() + "/tmp/";
        mParams.mEnrollBackupPath = mWork.Path() + "/";
        mParams.mChannels = 4;
        mParams.mBitsPerSample = 16;
        mParams.mSampleRate = 16000;
        mParams.mFrameBytes = 640;
    }

    void TearDown() override { mEngine->Release(); }

    // A fresh engine, listener and script in place of the fixture's (for tables of set-ups).
    void Renew()
    {
        mEngine->Release();
        mEngine = std::make_unique<TestCdcEngine>();
        AudioEngine::Speech::Asr::Testing::KwsScript::Begin();
        mListener = std::make_shared<ReportRecordingListener>();
    }

    // Listener, texts before Init ("no_vpr" always), Init and the init result.
    void InitEngine(const std::vector<std::string> &texts = {})
    {
        ASSERT_EQ(mEngine->SetListener(mListener), 0);
        mEngine->SetParameter("no_vpr");
        for (const auto &text : texts) {
            mEngine->SetParameter(text);
        }
        ASSERT_EQ(mEngine->Init(&mParams), 0);
        ASSERT_TRUE(mListener->WaitFor(AudioEngine::Wakeup::EVENT_INIT_RESULT));
        ASSERT_EQ(mListener->Of(AudioEngine::Wakeup::EVENT_INIT_RESULT)[0].arg1, 1);
    }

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

    // Returns once the worker handled everything posted before: a best channel travels behind it.
    void Flush()
    {
        AudioEngine::Speech::Asr::Testing::KwsScript::WaitForCallbacks();
        size_t seen = mListener->Of(AudioEngine::Wakeup::EVENT_BEST_CHANNEL).size();
        mEngine->SetParameter(R"({"best_channel": 99})");
        ASSERT_TRUE(mListener->WaitFor(AudioEngine::Wakeup::EVENT_BEST_CHANNEL, seen + 1));
    }

    // Events other than the flushing best channels.
    std::vector<Event> HostEvents() const
    {
        std::vector<Event> out;
        for (const auto &event : mListener->Events()) {
            if (event.event != AudioEngine::Wakeup::EVENT_BEST_CHANNEL || event.arg1 != 99) {
                out.push_back(event);
            }
        }
        return out;
    }

    static std::vector<AudioEngine::Speech::Asr::Testing::RecordedCall> AudioWrites()
    {
        std::vector<AudioEngine::Speech::Asr::Testing::RecordedCall> writes;
        for (auto &call : AudioEngine::Speech::Asr::Testing::KwsScript::Calls("WriteAudio")) {
            if (call.count > 0) {
                writes.push_back(std::move(call));
            }
        }
        return writes;
    }

    static uint64_t FedBytes()
    {
        uint64_t bytes = 0;
        for (const auto &call : AudioWrites()) {
            bytes += static_cast<uint64_t>(call.count);
        }
        return bytes;
    }

    // A buffer whose bytes tell it apart from every other one of the test.
    static std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
    {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<uint8_t>(seed + i * 7);
        }
        return bytes;
    }

    AudioEngine::Speech::Asr::Testing::ScopedKwsScript mScript;
    TempDir mRes;
    TempDir mLexicon;
    TempDir mWork;
    AudioEngine::Wakeup::WakeupEngineParams mParams;
    std::shared_ptr<ReportRecordingListener> mListener = std::make_shared<ReportRecordingListener>();
    std::unique_ptr<TestCdcEngine> mEngine = std::make_unique<TestCdcEngine>();
};

}  // namespace WakeupTest

#endif
