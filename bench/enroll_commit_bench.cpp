/*
 * Measures how long an enrolment commit takes, from the call to the arrival of its result event.
 * Each iteration builds a temporary directory tree, starts an engine on it, waits for the
 * initialisation result and records three synthetic utterances, because the commit is measured on
 * a full enrolment. The engine reports through a listener whose running counts let the benchmark
 * thread block until a given number of events has arrived. Only the commit and the wait for its
 * result are timed; a step that fails or times out skips the benchmark with an error.
 */
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "enroll_engine.h"
#include "wakeup_conf.h"
#include "wakeup_engine_types.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Enroll::EnrollEngine;

// 640 bytes are 320 16-bit samples, or 20 ms at 16 kHz.
constexpr uint32_t WRITE_BYTES = 640;
constexpr size_t UTTERANCE_SAMPLES = 25600;  // 1.6 s at 16 kHz
// The word runs from 0.4 s to 1.2 s, leaving 0.4 s of quiet noise on either side.
constexpr size_t WORD_BEGIN = 6400;
constexpr size_t WORD_END = 19200;

// Counts the events of each kind and lets the benchmark wait for one.
class CountingListener : public AudioEngine::Enroll::EnrollEngineListener {
public:
    void OnEvent(int event, int, int, const char *, float) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Event numbers are folded into 16 slots, so two numbers 16 apart would share a count.
        ++mCounts[event % EVENT_SLOTS];
        mCond.notify_all();
    }

    // Counts are never reset, so the caller passes the running total it expects. An event that
    // came before the call still counts, and false means that 30 seconds passed without reaching
    // the total.
    bool WaitFor(int event, int count)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mCond.wait_for(lock, std::chrono::seconds(30), [&] { return mCounts[event % EVENT_SLOTS] >= count; });
    }

private:
    static constexpr int EVENT_SLOTS = 16;
    std::mutex mLock;
    std::condition_variable mCond;
    int mCounts[EVENT_SLOTS] = {};
};

// A directory tree for one enrolment, removed afterwards.
class Tree {
public:
    Tree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "enroll_bench_XXXXXX").string();
        // mkdtemp fills in the X's inside the string's own buffer, so pattern then holds the real
        // path.
        mRoot = mkdtemp(pattern.data()) == nullptr ? "" : pattern;
        for (const char *dir : {"res", "dict", "lexicon", "vpr_model", "vpr_data", "backup", "work", "dsp_base",
                 "condict"}) {
            std::filesystem::create_directories(mRoot + "/" + dir);
        }
        Write("res/wakeup_config.json", "{}");
        for (const std::string &list : {WakeupConf::GetCmdListNormal(), WakeupConf::GetCmdList(),
                 std::string("/kws2_domainDict_13.dat"), std::string("/kws2_domainDict_14.dat")}) {
            // The names are joined without a separator, so each has to bring its own leading
            // slash, as the two literals do.
            Write("dict" + list, "commands\n");
        }
    }
    ~Tree()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }

    WakeupEngineParams Params() const
    {
        WakeupEngineParams params;
        params.mPhrase = "小蓝小蓝";
        params.mDspBaseModelDir = mRoot + "/dsp_base";
        params.mCondictPath = mRoot + "/condict";
        params.mDspModelPath = mRoot + "/dsp_model.bin";
        params.mResPath = mRoot + "/res/";
        params.mDictPath = mRoot + "/dict";
        params.mLexiconPath = mRoot + "/lexicon";
        params.mVprModelPath = mRoot + "/vpr_model";
        params.mVprDataPath = mRoot + "/vpr_data";
        params.mEnrollBackupPath = mRoot + "/backup";
        params.mWorkPath = mRoot + "/work";
        params.mFrameBytes = WRITE_BYTES;
        params.mChannels = 1;
        params.mBitsPerSample = 16;
        params.mSampleRate = 16000;
        return params;
    }

private:
    void Write(const std::string &name, const std::string &text) const
    {
        std::ofstream(mRoot + "/" + name) << text;
    }

    std::string mRoot;
};

// Quiet noise with a voiced tone burst as the word.
std::vector<uint8_t> Utterance(uint32_t seed)
{
    std::vector<int16_t> samples(UTTERANCE_SAMPLES);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Unsigned arithmetic wraps, so a seed always gives the same audio. The noise lies in
        // -30..30, and with the tone the peak stays near 5030, well inside int16_t.
        seed = seed * 1664525u + 1013904223u;
        double value = static_cast<double>(static_cast<int>((seed >> 16) % 61) - 30);
        if (i >= WORD_BEGIN && i < WORD_END) {
            value += 5000.0 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / 16000.0);
        }
        samples[i] = static_cast<int16_t>(value);
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(samples.data());
    return std::vector<uint8_t>(bytes, bytes + samples.size() * sizeof(int16_t));
}

// The parameter done is the number of utterances already recorded, 0 to 2. Start gets true just
// for the third, and the wait asks for done + 1 results because the listener's counts accumulate.
bool Record(EnrollEngine &engine, CountingListener &listener, uint32_t seed, int done)
{
    if (engine.Start(done == 2) != ERR_OK) {
        return false;
    }
    std::vector<uint8_t> audio = Utterance(seed);
    // The first block is offered again while the engine answers ERR_INVALID_STATE; the loop below
    // therefore starts at the second block.
    while (engine.WritePCM(audio.data(), WRITE_BYTES) == ERR_INVALID_STATE) {
        std::this_thread::yield();
    }
    // 51200 bytes make 80 blocks: one sent above, 79 here, with no remainder.
    for (size_t at = WRITE_BYTES; at + WRITE_BYTES <= audio.size(); at += WRITE_BYTES) {
        (void)engine.WritePCM(audio.data() + at, WRITE_BYTES);
    }
    engine.SetParameter("end_of_pcm");
    return listener.WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, done + 1);
}

// Commit to its result event after three accepted utterances, both stand-ins in default mode.
void BM_EnrollCommit(benchmark::State &state)
{
    for (auto _ : state) {
        // Declared before the engine, so the directories are removed only after the engine is
        // destroyed.
        Tree tree;
        auto listener = std::make_shared<CountingListener>();
        EnrollEngine engine;
        engine.SetListener(listener);
        WakeupEngineParams params = tree.Params();
        bool ready = engine.Init(&params) == ERR_OK && listener->WaitFor(ENROLL_EVENT_INIT_RESULT, 1);
        for (int done = 0; ready && done < 3; ++done) {
            ready = Record(engine, *listener, 100 + static_cast<uint32_t>(done), done);
        }
        if (!ready) {
            state.SkipWithError("enrolment did not reach the commit");
            return;
        }
        auto begin = std::chrono::steady_clock::now();
        bool committed = engine.Commit() == ERR_OK && listener->WaitFor(ENROLL_EVENT_COMMIT_RESULT, 1);
        auto end = std::chrono::steady_clock::now();
        if (!committed) {
            state.SkipWithError("commit failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        engine.Release();
    }
}
// Manual time leaves the costly set-up out of the result, and the fixed 20 iterations bound how
// often it is repeated.
BENCHMARK(BM_EnrollCommit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
