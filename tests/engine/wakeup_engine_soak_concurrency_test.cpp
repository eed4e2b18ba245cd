// The wake-up road under load: recognitions one after another while two host threads tune,
// query, cancel and restart the engine at random. Every recognition nobody interrupted ends in
// exactly one wake-up result, memory stays flat, stored reports are whole, and Release ends it
// all, whatever is running.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "kws_script.h"
#include "support/disk_fault.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers slow the code and hold extra memory, so these builds soak for 15 seconds instead of
// 60 and skip the memory comparison.
constexpr bool SANITIZED = true;
constexpr std::chrono::seconds SOAK_TIME {15};
#else
constexpr bool SANITIZED = false;
constexpr std::chrono::seconds SOAK_TIME {60};
#endif
// An upper bound: the run stops at this count or at SOAK_TIME, whichever comes first.
constexpr size_t MAX_RECOGNITIONS = 10000;
constexpr size_t SCRIPTED_RECOGNITIONS = 300;  // the script records every call
// Memory is first measured after this many recognitions, so that one-time allocations do not count
// as growth.
constexpr size_t WARM_UP_RECOGNITIONS = 100;
constexpr long FLAT_MEMORY_BYTES = 8L * 1024 * 1024;
constexpr std::chrono::milliseconds RESULT_TIMEOUT {5000};
// A cancelled recognition may bring no result at all, so waiting the full RESULT_TIMEOUT for it
// would waste most of the soak.
constexpr std::chrono::milliseconds INTERRUPTED_RESULT_WAIT {100};

// The second field of statm is the resident size in pages; with 4096-byte pages, 2048 pages give 8
// MiB. If the file cannot be read the result is 0.
long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::string ScriptedWakeupText()
{
    return R"({"result_type": "wakeup", "word": "青穗青穗", "pinyin": "qing sui qing sui", "score": 0.8,)"
           R"( "channel": 0, "word_extra_info": {"word_start_frame": 40, "word_end_frame": 110,)"
           R"( "word_score_list": [0.9]}})";
}

// Three threads share the engine: the test thread runs Recognise(), one host thread runs Tune()
// and another Disturb(). The disturbance counter tells the test thread whether a recognition can
// be held to the strict checks.
class WakeupEngineSoakTest : public WakeupTest::WakeupEngineFixture {
protected:
    // Touched by the test thread alone, so plain counters are enough.
    struct Tally {
        size_t recognitions = 0;
        size_t undisturbed = 0;
    };

    // Tunes and queries the engine at random; none of these ends a recognition.
    void Tune(std::mt19937 &random)
    {
        static const char *const texts[] = {"sensibility:1", "sensibility:2", "sensibility:3",
            R"({"WakeupScene": 0})", R"({"ExecStatus": true})", R"({"location": 1})", "skip_frame"};
        static const char *const requests[] = {R"({"capability": "GB"})", R"({"version": 1})", "{}", "not json"};
        switch (random() % 5) {
            case 0:
                mEngine->SetParameter(texts[random() % std::size(texts)]);
                break;
            case 1:
                (void)mEngine->GetParameter(requests[random() % std::size(requests)]);
                break;
            case 2:
                (void)mEngine->GetModelVersion(&mParams);
                break;
            case 3:
                (void)mEngine->GetLanguageType();
                break;
            default: {
                uint32_t first = 0;
                uint32_t second = 0;
                mEngine->GetReportNum(first, second);
            }
        }
    }

    // Cancels and restarts at random moments; each counts as a disturbance before and after.
    void Disturb(std::mt19937 &random)
    {
        // Pauses 20 to 99 ms. About three cancels in four are followed by a restart; otherwise the
        // engine stays cancelled until the next Recognise() starts it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 80));
        // Counting on both sides covers a recognition that begins in between: if it reads 5 after
        // this step, the second step makes 6 and it still counts as interrupted.
        ++mDisturbances;
        mEngine->Cancel();
        if (random() % 4 != 0) {
            (void)mEngine->Start();
        }
        ++mDisturbances;
    }

    // The worker takes a start asynchronously; audio before that is refused.
    void AwaitRecognising()
    {
        // Bounded, because a cancel from the other thread can undo the start; after one second the
        // caller carries on and its writes may be refused.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while ((mEngine->CurrentState() & STATE_RECOGNIZING) == 0 && Clock::now() < deadline) {
            std::this_thread::yield();
        }
    }

    // One recognition of the word; checks its results when nobody interrupted it.
    void Recognise(const std::vector<uint8_t> &word, bool scripted, Tally &tally)
    {
        if (scripted) {
            KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, ScriptedWakeupText()}});
        }
        // Both counts are read before Start, so a disturbance or a result from that moment on is
        // charged to this recognition.
        const uint64_t disturbancesBefore = mDisturbances.load();
        const size_t resultsBefore = mListener->Of(EVENT_WAKEUP_RESULT).size();
        (void)mEngine->Start();
        AwaitRecognising();
        // Sends whole 320-byte pieces and leaves out a shorter tail. Return values are ignored
        // because a cancel can make the engine refuse audio midway.
        for (size_t at = 0; at + 320 <= word.size(); at += 320) {
            std::vector<uint8_t> buffer(word.begin() + at, word.begin() + at + 320);
            (void)mEngine->WritePCM(buffer.data(), 320);
        }
        mEngine->SetParameter("end_of_pcm");
        // The timeout is chosen once, at this moment. A disturbance during the wait does not
        // shorten it, but the check below still sees it.
        const bool arrived = mListener->WaitFor(EVENT_WAKEUP_RESULT, resultsBefore + 1,
            mDisturbances.load() == disturbancesBefore ? RESULT_TIMEOUT : INTERRUPTED_RESULT_WAIT);
        ++tally.recognitions;
        if (mDisturbances.load() != disturbancesBefore) {
            // An interrupted recognition may end with no result or one, but not two.
            EXPECT_LE(mListener->Of(EVENT_WAKEUP_RESULT).size(), resultsBefore + 1);
            return;
        }
        ++tally.undisturbed;
        EXPECT_TRUE(arrived) << "recognition " << tally.recognitions << " ended without a result";
        // A second result for the same recognition would land before the next one starts.
        mEngine->Sync();
        EXPECT_EQ(mListener->Of(EVENT_WAKEUP_RESULT).size(), resultsBefore + 1)
            << "recognition " << tally.recognitions;
    }

    // Every stored wake-up entry holds its audio and its record.
    void ExpectCompleteReports()
    {
        const std::string root = mReports.Path() + "/wakeup";
        for (const std::string &entry : WakeupTest::DirectoryEntries(root)) {
            const auto files = WakeupTest::DirectoryEntries(root + "/" + entry);
            EXPECT_NE(std::find(files.begin(), files.end(), "wakeup.pcm"), files.end()) << entry;
            EXPECT_NE(std::find(files.begin(), files.end(), "wakeup.json"), files.end()) << entry;
        }
    }

    // Runs recognitions against both host threads, then releases the engine under them and checks
    // the totals. The fixed seeds repeat each thread's random choices, though not how the threads
    // interleave.
    void Soak(bool scripted, size_t maxRecognitions)
    {
        InitEngine({"no_vpr"});
        SetReportPath();
        std::vector<uint8_t> word = WakeupTest::SyntheticWord();
        WakeupTest::WriteHead(word, WakeupTest::DspHead());

        // The threads hold references to this flag and to the fixture, so both must be joined
        // before this function returns.
        std::atomic<bool> stop {false};
        std::thread tuner([&] {
            std::mt19937 random(11);
            while (!stop) {
                Tune(random);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        std::thread disturber([&] {
            std::mt19937 random(23);
            while (!stop) {
                Disturb(random);
            }
        });

        Tally tally;
        long warmResident = 0;
        const auto end = Clock::now() + SOAK_TIME;
        // The clock is read between recognitions, so the last one may run past the end time.
        while (tally.recognitions < maxRecognitions && Clock::now() < end && !HasFatalFailure()) {
            Recognise(word, scripted, tally);
            if (tally.recognitions == WARM_UP_RECOGNITIONS) {
                warmResident = ResidentBytes();
            }
        }
        const long finalResident = ResidentBytes();

        // Release while both host threads keep calling: it returns, and nothing comes after.
        mEngine->Release();
        // Taken once Release has returned. The host threads keep calling for another 50 ms, and
        // the count must not move.
        const size_t delivered = mListener->Events().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        tuner.join();
        disturber.join();
        EXPECT_EQ(mListener->Events().size(), delivered);
        EXPECT_EQ(mEngine->CurrentState(), STATE_RELEASED);

        // Guards against a run in which every recognition was interrupted and the
        // exactly-one-result check was not reached.
        EXPECT_GT(tally.undisturbed, 0u);
        // Scripted runs are left out because the script's record of calls grows with each
        // recognition. A run that ended before the warm-up count has warmResident 0 and nothing to
        // compare.
        if (!scripted && !SANITIZED && warmResident > 0) {
            EXPECT_LT(finalResident - warmResident, FLAT_MEMORY_BYTES)
                << "after " << tally.recognitions << " recognitions";
        }
        // Checked after Release and both joins, when no host thread can start another recognition.
        ExpectCompleteReports();
        std::cout << "[ soak ] " << tally.recognitions << " recognitions, " << tally.undisturbed
                  << " undisturbed, resident " << warmResident / 1024 << " KiB -> " << finalResident / 1024
                  << " KiB\n";
    }

    // Raised by the disturbing thread and read by the test thread, hence atomic.
    std::atomic<uint64_t> mDisturbances {0};
};

TEST_F(WakeupEngineSoakTest, DefaultStandIns)
{
    Soak(false, MAX_RECOGNITIONS);
}

TEST_F(WakeupEngineSoakTest, ScriptedKeywordResults)
{
    // Declared before Soak() so that the script is in place for the whole run, Release included.
    ScopedKwsScript script;
    Soak(true, SCRIPTED_RECOGNITIONS);
}

}  // namespace
