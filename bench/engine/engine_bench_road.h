/*
 * Gives the engine benchmarks their common ground: a temporary resource tree, a synthetic word and
 * a listener that timestamps results. A benchmark builds the tree, takes parameters from it,
 * registers the listener and then feeds the word in buffers. To time a result it reads the count
 * first, sends the end mark and waits for the count to rise. The tree must outlive the engine that
 * uses its paths, because its destructor deletes them.
 */
#ifndef BENCH_ENGINE_ENGINE_BENCH_ROAD_H
#define BENCH_ENGINE_ENGINE_BENCH_ROAD_H

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "utils/file_util.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"
#include "wakeup_engine_types.h"

namespace EngineBench {
using Clock = std::chrono::steady_clock;

constexpr uint32_t FRAME_BYTES_PER_CHANNEL = 320;  // 10 ms of 16-bit samples at 16 kHz
constexpr size_t RATE = 16000;

// Counts wake-up results and remembers when the last one arrived.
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
            // The time is taken in the callback, so the delay until the waiting thread wakes is
            // not part of the latency.
            mLast = Clock::now();
        }
        // Notifying after the lock is released spares the waiter from waking into a held mutex.
        mChanged.notify_all();
    }
    void SetAcceleration(bool) override {}
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int,
        const AudioEngine::Wakeup::ReportPcmInfo &) override
    {
    }

    // Waits for the result after count results; the moment it arrived.
    Clock::time_point WaitForResult(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate compares counts, so a result that arrived before the wait began ends it at
        // once. After ten seconds without one, mLast is returned unchanged.
        mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mResults > count; });
        return mLast;
    }
    // Take this before sending the end mark; read later, it could already include the awaited
    // result.
    uint64_t Results()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mResults;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    // The count and the time change together under mMutex, so a waiter that sees the new count
    // also gets its time.
    uint64_t mResults = 0;
    Clock::time_point mLast;
};

// 1.6 s of a word of one tone in quiet noise, every channel alike, with a DSP head over it
// whose engine-type word is engineType.
inline std::vector<uint8_t> Word(int channels, uint16_t engineType)
{
    const size_t samples = RATE * 16 / 10;
    std::vector<uint8_t> bytes(samples * 2 * static_cast<size_t>(channels), 0);
    for (size_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / RATE;
        // Samples 6400 to 19199 of 25600 carry the tone, with 0.4 s of quiet on either side.
        bool inWord = i >= RATE * 4 / 10 && i < RATE * 12 / 10;
        double word = inWord ? 6000.0 * std::sin(2 * 3.14159265358979323846 * 220.0 * t) : 0.0;
        // The noise runs from -30 to 30. The value passes through int16_t first because converting
        // a negative double straight to an unsigned type is undefined; -30 becomes 0xFFE2.
        auto sample = static_cast<uint16_t>(static_cast<int16_t>(word + ((i * 7919) % 61) - 30));
        for (int channel = 0; channel < channels; ++channel) {
            // Channels are interleaved: with six channels, sample 1 of channel 2 starts at byte (6
            // + 2) * 2 = 16.
            size_t at = (i * static_cast<size_t>(channels) + static_cast<size_t>(channel)) * 2;
            bytes[at] = static_cast<uint8_t>(sample & 0xFF);
            bytes[at + 1] = static_cast<uint8_t>(sample >> 8);
        }
    }
    bytes[0] = 40;
    bytes[2] = 120;
    // The engine type is stored low byte first, so 3 is written as 3, 0. The head replaces bytes
    // of the quiet lead-in, not of the tone.
    bytes[14] = static_cast<uint8_t>(engineType & 0xFF);
    bytes[15] = static_cast<uint8_t>(engineType >> 8);
    return bytes;
}

// A temporary resource tree and the record that points at it; removed at the end.
class Tree {
public:
    Tree()
    {
        char pattern[] = "/tmp/wakeup_bench_XXXXXX";
        mRoot = mkdtemp(pattern) == nullptr ? std::string() : std::string(pattern);
        for (const char *dir : {"/res", "/lexicon", "/vpr_model", "/vpr_data", "/work"}) {
            AudioEngine::Speech::Utils::FileUtil::CheckAndCreateDir(mRoot + dir);
        }
        std::ofstream(mRoot + "/res/wakeup_config.json") << R"({"SnrThrdForAsr": 8.0})";
    }
    ~Tree() { AudioEngine::Speech::Utils::FileUtil::DeleteDir(mRoot.c_str(), 0); }

    AudioEngine::Wakeup::WakeupEngineParams Params(int channels) const
    {
        AudioEngine::Wakeup::WakeupEngineParams params;
        params.mPhrase = "青穗青穗";
        params.mResPath = mRoot + "/res/x";
        params.mLexiconPath = mRoot + "/lexicon";
        params.mVprModelPath = mRoot + "/vpr_model";
        params.mVprDataPath = mRoot + "/vpr_data";
        params.mWorkPath = mRoot + "/work/";
        params.mChannels = channels;
        params.mBitsPerSample = 16;
        params.mSampleRate = 16000;
        // Covers all channels together: 320 bytes for one and 1920 for six.
        params.mFrameBytes = static_cast<int32_t>(FRAME_BYTES_PER_CHANNEL) * channels;
        return params;
    }

private:
    std::string mRoot;
};
}  // namespace EngineBench

#endif
