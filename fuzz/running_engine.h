#ifndef WAKEUP_FUZZ_RUNNING_ENGINE_H
#define WAKEUP_FUZZ_RUNNING_ENGINE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_file.h"
#include "generated_audio.h"
#include "wakeup_engine.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"
#include "wakeup_params.h"

namespace WakeupFuzz {

// The first lines of text, at most `most`, always at least one; '\n' ends a line.
inline std::vector<std::string> Lines(const std::string &text, size_t most)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size() && lines.size() < most;) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Counts the wake-up results so that a target can wait for the one of its recognition.
class ResultListener : public AudioEngine::Wakeup::WakeupEngineListener {
public:
    void OnEvent(int event, int, int, const char *, float) override
    {
        if (event != AudioEngine::Wakeup::EVENT_WAKEUP_RESULT) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(mMutex);
            ++mResults;
        }
        mChanged.notify_all();
    }
    void SetAcceleration(bool) override {}
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int,
        const AudioEngine::Wakeup::ReportPcmInfo &) override
    {
    }

    size_t Results()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mResults;
    }

    bool WaitForResults(size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, timeout, [&] { return mResults >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    size_t mResults = 0;
};

// A wake-up engine with the stand-ins on a temporary tree, initialised once for the whole run.
class RunningEngine {
public:
    // The head's fields in the first buffer of a recognition.
    struct Head {
        int16_t start = 40;
        int16_t end = 120;
    };

    // texts: parameter texts given before Init (e.g. "no_vpr").
    explicit RunningEngine(const std::vector<std::string> &texts = {})
    {
        const auto &dir = FuzzDir();
        dir.Write("res/wakeup_config.json", WAKEUP_CONFIG);
        dir.Write("lexicon/wakeup.fst", "fst");
        for (const char *name : {"vpr_model/.keep", "vpr_data/.keep", "work/.keep", "backup/.keep"}) {
            dir.Write(name, "");
        }
        mParams = WakeupParamsIn([&dir](const char *name) { return dir.File(name); }, "青穗青穗", 1,
            static_cast<int32_t>(FRAME_BYTES));
        mEngine.SetListener(mListener);
        for (const auto &text : texts) {
            mEngine.SetParameter(text);
        }
        mEngine.Init(&mParams);
    }

    AudioEngine::Wakeup::WakeupEngine &Host() { return mEngine; }

    // Start, the audio with the head in its first buffer, the end of audio, and the wait for the
    // wake-up result (a recognition that gives none is left to the Cancel that follows).
    void Recognise(const Head &head)
    {
        const size_t before = mListener->Results();
        StartWhenReady();
        std::vector<uint8_t> audio = Audio();
        PutWord(audio, HEAD_START, static_cast<uint16_t>(head.start));
        PutWord(audio, HEAD_END, static_cast<uint16_t>(head.end));
        for (size_t at = 0; at + FRAME_BYTES <= audio.size(); at += FRAME_BYTES) {
            (void)mEngine.WritePCM(audio.data() + at, FRAME_BYTES);
        }
        mEngine.SetParameter("end_of_pcm");
        (void)mListener->WaitForResults(before + 1, RESULT_TIMEOUT);
        mEngine.Cancel();
    }

private:
    static constexpr uint32_t FRAME_BYTES = 320;
    static constexpr size_t HEAD_START = 0;
    static constexpr size_t HEAD_END = 2;
    static constexpr size_t AUDIO_BYTES = 16000 * 2 * 16 / 10;  // 1.6 s
    static constexpr std::chrono::milliseconds RESULT_TIMEOUT {2000};
    static constexpr std::chrono::seconds READY_TIMEOUT {10};

    // A loud square wave: the spotter is scripted, the audio only has to be there.
    static std::vector<uint8_t> Audio()
    {
        std::vector<uint8_t> bytes(AUDIO_BYTES, 0);
        for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
            PutWord(bytes, at, (at / 64) % 2 == 0 ? 4000 : static_cast<uint16_t>(-4000));
        }
        return bytes;
    }

    // The worker takes the init results and a start asynchronously; audio before is refused.
    void StartWhenReady()
    {
        const auto deadline = std::chrono::steady_clock::now() + READY_TIMEOUT;
        while (mEngine.Start() == AudioEngine::Wakeup::ERR_INVALID_STATE &&
            std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (!mEngine.Recognising() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }

    class Engine : public AudioEngine::Wakeup::WakeupEngine {
    public:
        bool Recognising() const { return (State() & AudioEngine::Wakeup::STATE_RECOGNIZING) != 0; }
    };

    AudioEngine::Wakeup::WakeupEngineParams mParams;
    std::shared_ptr<ResultListener> mListener = std::make_shared<ResultListener>();
    Engine mEngine;
};

}  // namespace WakeupFuzz

#endif
