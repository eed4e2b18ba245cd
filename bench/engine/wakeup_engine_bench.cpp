// The wake-up road with both stand-ins in their default mode: the host thread's cost of one
// 10 ms WritePCM, and the time from the end-of-audio mark to the wake-up result reaching the
// listener (median and 99th percentile as counters).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/file_util.h"
#include "wakeup_engine.h"

namespace {
using namespace AudioEngine::Wakeup;
using Clock = std::chrono::steady_clock;

// 10 ms of one 16-bit channel at 16 kHz: 160 samples of two bytes.
constexpr uint32_t BUFFER_BYTES = 320;
constexpr size_t RATE = 16000;
constexpr double PI = 3.14159265358979323846;

class ResultListener : public WakeupEngineListener {
public:
    void OnEvent(int event, int, int, const char *, float) override
    {
        // Other events are dropped before the lock, so they neither raise the count nor wake a
        // waiter.
        if (event != EVENT_WAKEUP_RESULT) {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(mMutex);
            ++mResults;
            mLast = Clock::now();
        }
        mChanged.notify_all();
    }
    void SetAcceleration(bool) override {}
    void OnReportPcm(int, const std::string &, std::shared_ptr<unsigned char>, int, const ReportPcmInfo &) override {}

    // Waits for the result after count results; the moment it arrived.
    Clock::time_point WaitForResult(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Waiting on the count instead of a bare signal means that neither a spurious wake-up nor
        // an early result can mislead the wait.
        mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mResults > count; });
        return mLast;
    }
    uint64_t Results()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mResults;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mResults = 0;
    Clock::time_point mLast;
};

// Derives from the engine to make its state test callable, so that Road can see when a start has
// taken effect.
class BenchEngine : public WakeupEngine {
public:
    bool Recognizing() { return HasState(STATE_RECOGNIZING); }
};

// A word of three tones in quiet noise, with a DSP head over it.
std::vector<uint8_t> Word()
{
    // 1.6 s is 25600 samples or 51200 bytes, which divides into exactly 160 buffers.
    std::vector<uint8_t> bytes(RATE * 16 / 10 * 2, 0);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        double t = static_cast<double>(i) / RATE;
        // The tone is a 220 Hz sine from 0.4 s to 1.2 s, and outside it only the noise remains.
        double word = (i >= RATE * 4 / 10 && i < RATE * 12 / 10) ? 6000.0 * std::sin(2 * PI * 220.0 * t) : 0.0;
        auto sample = static_cast<int16_t>(word + ((i * 7919) % 61) - 30);
        bytes[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(sample) & 0xFF);
        // Going through uint16_t makes the shift work on the plain bit pattern: -30 is 0xFFE2,
        // stored as 0xE2 and then 0xFF.
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8);
    }
    // The head is written last, over the first samples, because the loop would otherwise overwrite
    // it.
    bytes[0] = 40;
    bytes[2] = 120;
    return bytes;
}

// An initialised engine on a temporary tree, removed at the end.
class Road {
public:
    Road()
    {
        char pattern[] = "/tmp/wakeup_bench_XXXXXX";
        mRoot = mkdtemp(pattern) == nullptr ? std::string() : std::string(pattern);
        for (const char *dir : {"/res", "/lexicon", "/vpr_model", "/vpr_data", "/work"}) {
            AudioEngine::Speech::Utils::FileUtil::CheckAndCreateDir(mRoot + dir);
        }
        std::ofstream(mRoot + "/res/wakeup_config.json") << R"({"SnrThrdForAsr": 8.0})";
        WakeupEngineParams params;
        params.mPhrase = "青穗青穗";
        params.mResPath = mRoot + "/res/x";
        params.mLexiconPath = mRoot + "/lexicon";
        params.mVprModelPath = mRoot + "/vpr_model";
        params.mVprDataPath = mRoot + "/vpr_data";
        params.mWorkPath = mRoot + "/work/";
        params.mChannels = 1;
        params.mBitsPerSample = 16;
        params.mSampleRate = 16000;
        params.mFrameBytes = static_cast<int32_t>(BUFFER_BYTES);
        // The listener is registered before Init, so no event from then on can go unheard.
        mEngine->SetListener(mListener);
        mReady = mEngine->Init(&params) == 0;
        // A fixed pause and not a check of any state. It lies outside the timed loops, since Road
        // is built before they begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Road()
    {
        // The engine goes before its directories do; this is why it is held by a pointer that can
        // be reset early.
        mEngine->Release();
        mEngine.reset();
        AudioEngine::Speech::Utils::FileUtil::DeleteDir(mRoot.c_str(), 0);
    }

    // Asks for the start once, then yields until the engine is recognising or five seconds have
    // passed. It doesn't look at mReady, so callers test that first.
    bool Start()
    {
        mEngine->Start();
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!mEngine->Recognizing() && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        return mEngine->Recognizing();
    }

    std::string mRoot;
    bool mReady = false;
    // Shared with the engine, while Road keeps its own handle for waiting on results.
    std::shared_ptr<ResultListener> mListener = std::make_shared<ResultListener>();
    std::unique_ptr<BenchEngine> mEngine = std::make_unique<BenchEngine>();
};

void WritePcmPerBuffer(benchmark::State &state)
{
    Road road;
    const std::vector<uint8_t> word = Word();
    std::vector<uint8_t> audio = word;
    // Starting at the end of the word sends the first iteration through the restart below, so
    // there is no separate first start.
    size_t at = word.size();
    for (auto _ : state) {
        // Holds after 160 buffers, when the next one would run past the end of the word.
        if (at + BUFFER_BYTES > word.size()) {
            // Cancelling, restarting and copying the word happen with the clock stopped, so that
            // the figure covers only WritePCM and the loop's own bookkeeping.
            state.PauseTiming();
            road.mEngine->Cancel();
            if (!road.mReady || !road.Start()) {
                state.SkipWithError("engine not recognising");
                break;
            }
            // WritePCM is handed a mutable pointer, so each recognition gets a fresh copy, head
            // included.
            audio = word;
            at = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(road.mEngine->WritePCM(audio.data() + at, BUFFER_BYTES));
        at += BUFFER_BYTES;
    }
}
BENCHMARK(WritePcmPerBuffer);

void EndOfAudioToResult(benchmark::State &state)
{
    Road road;
    const std::vector<uint8_t> word = Word();
    std::vector<double> latencies;
    for (auto _ : state) {
        if (!road.mReady || !road.Start()) {
            state.SkipWithError("engine not recognising");
            break;
        }
        std::vector<uint8_t> audio = word;
        // Feeding the word isn't part of the reported time, because the benchmark uses manual
        // timing.
        for (size_t at = 0; at + BUFFER_BYTES <= audio.size(); at += BUFFER_BYTES) {
            road.mEngine->WritePCM(audio.data() + at, BUFFER_BYTES);
        }
        // Results that came in during the feed are counted here, so the wait below ends only on a
        // later one.
        uint64_t before = road.mListener->Results();
        auto begin = Clock::now();
        road.mEngine->SetParameter("end_of_pcm");
        // This is the listener's own timestamp on the same steady clock as begin, so the two can
        // be subtracted.
        auto end = road.mListener->WaitForResult(before);
        double seconds = std::chrono::duration<double>(end - begin).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With an even count this takes the upper of the two middle values: index 150 of 300.
        state.counters["median_ms"] = latencies[latencies.size() / 2] * 1e3;
        // For 300 latencies the index is 297; the minimum keeps it inside the array for any count.
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e3;
    }
}
// The iteration count is fixed so that the percentile rests on a known number of samples, and
// manual time makes the value from SetIterationTime the reported one.
BENCHMARK(EndOfAudioToResult)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);
}  // namespace
