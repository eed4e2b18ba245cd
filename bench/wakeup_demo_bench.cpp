// The example host's road per sample, on one core with Init outside the timing: reading the
// file to the wake-up result (as multiples of real time), the end-of-audio mark to the result
// event, and the demo binary's peak resident size; and an enrolment of the shipped set, from
// its first utterance to the commit result.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo_audio.h"
#include "demo_dirs.h"
#include "demo_enroll.h"
#include "demo_options.h"
#include "demo_session.h"

extern char **environ;

namespace {

const std::string RESOURCES = WAKEUP_DEMO_RESOURCES_DIR;
constexpr auto BETWEEN_RECOGNITIONS = std::chrono::milliseconds(20);
const std::vector<std::string> SAMPLES = {RESOURCES + "/samples/wakeup_word.wav", RESOURCES + "/samples/other_phrase.wav"};
const std::vector<std::string> ENROLMENT = {RESOURCES + "/samples/enroll/enroll_1.wav",
    RESOURCES + "/samples/enroll/enroll_2.wav", RESOURCES + "/samples/enroll/enroll_3.wav"};
const char *const ENROLLED_WORD = "\xE5\xB0\x8F\xE8\x93\x9D\xE5\xB0\x8F\xE8\x93\x9D";

void PinToOneCore()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    (void)sched_setaffinity(0, sizeof(one), &one);  // threads made later inherit it
}

struct NullOutput {
    std::FILE *file = std::fopen("/dev/null", "w");
    ~NullOutput()
    {
        if (file != nullptr) {
            (void)std::fclose(file);
        }
    }
};

// An opened session for the sample's benchmarks; Init is not timed.
class DemoFixture {
public:
    explicit DemoFixture(const std::string &input)
    {
        PinToOneCore();
        mOptions.inputs = {input};
        mOptions.resources = RESOURCES;
        mSession = std::make_unique<WakeupDemo::DemoSession>(mOptions, mOutput.file);
        std::string error;
        mOpened = mOutput.file != nullptr && mSession->Open(error);
        mError = error;
    }

    // One recognition of the sample. Between recognitions the engines' workers finish the
    // previous one (report, allocator purge) and the host gives the report path again, outside
    // the timing, as between two wake words.
    bool Run(benchmark::State &state, double &audioSeconds, double &endToEvent)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(BETWEEN_RECOGNITIONS);
        mSession->PrepareReports();
        state.ResumeTiming();
        WakeupDemo::AudioWindow window;
        WakeupDemo::RecognitionResult result;
        std::string error;
        if (!WakeupDemo::ReadWindow(Input(), false, false, window, error) ||
            !mSession->Recognise(window, false, result, error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        audioSeconds = static_cast<double>(window.samples.size()) / WakeupDemo::SAMPLE_RATE;
        endToEvent = result.endToEventSeconds;
        return true;
    }

    bool Opened(benchmark::State &state)
    {
        if (!mOpened) {
            state.SkipWithError(mError.c_str());
        }
        return mOpened;
    }

private:
    const std::string &Input() const { return mOptions.inputs.front(); }

    NullOutput mOutput;
    WakeupDemo::DemoOptions mOptions;
    std::unique_ptr<WakeupDemo::DemoSession> mSession;
    bool mOpened = false;
    std::string mError;
};

void BM_SampleToResult(benchmark::State &state)
{
    DemoFixture fixture(SAMPLES[static_cast<size_t>(state.range(0))]);
    if (!fixture.Opened(state)) {
        return;
    }
    double audio = 0.0;
    double endToEvent = 0.0;
    double totalAudio = 0.0;
    for (auto _ : state) {
        if (!fixture.Run(state, audio, endToEvent)) {
            return;
        }
        totalAudio += audio;
    }
    state.counters["x_real_time"] = benchmark::Counter(totalAudio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleToResult)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EndOfAudioToEvent(benchmark::State &state)
{
    DemoFixture fixture(SAMPLES[static_cast<size_t>(state.range(0))]);
    if (!fixture.Opened(state)) {
        return;
    }
    double audio = 0.0;
    double endToEvent = 0.0;
    for (auto _ : state) {
        if (!fixture.Run(state, audio, endToEvent)) {
            return;
        }
        state.SetIterationTime(endToEvent);
    }
}
BENCHMARK(BM_EndOfAudioToEvent)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Three utterances of the shipped set to the commit result, on a fresh data directory each
// time; Init and Release are not timed.
void BM_EnrolThreeUtterancesToCommit(benchmark::State &state)
{
    PinToOneCore();
    NullOutput output;
    std::vector<std::vector<int16_t>> recordings(ENROLMENT.size());
    std::string error;
    for (size_t i = 0; i < ENROLMENT.size(); ++i) {
        if (!WakeupDemo::ReadSoundFile(ENROLMENT[i], WakeupDemo::MAX_UTTERANCE_SAMPLES, recordings[i], error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        WakeupDemo::TempTree data;
        WakeupDemo::DemoOptions options;
        options.resources = RESOURCES;
        options.phrase = ENROLLED_WORD;
        bool ok = data.Make({}, error);
        options.data = data.Path() + "/enrolled";
        auto run = std::make_unique<WakeupDemo::EnrollRun>(options, output.file);
        ok = ok && run->Open(error);
        state.ResumeTiming();
        bool committed = false;
        std::string refusal;
        for (size_t i = 0; ok && i < recordings.size(); ++i) {
            WakeupDemo::UtteranceOutcome outcome;
            ok = run->Utterance(recordings[i], i + 1 == recordings.size(), outcome, error) && outcome.accepted;
        }
        ok = ok && run->Commit(committed, refusal, error) && committed;
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(("enrolment failed: " + error + refusal).c_str());
            return;
        }
    }
}
BENCHMARK(BM_EnrolThreeUtterancesToCommit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
    ->Repetitions(5)->ReportAggregatesOnly(true);

// The whole demo binary on the sample, in a child process: its peak resident size.
void BM_DemoPeakResidentSize(benchmark::State &state)
{
    const std::string &input = SAMPLES[static_cast<size_t>(state.range(0))];
    long peakKb = 0;
    for (auto _ : state) {
        std::vector<char *> argv = {const_cast<char *>(WAKEUP_DEMO_BINARY), const_cast<char *>(input.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage {};
        if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
            state.SkipWithError("the demo did not run");
            return;
        }
        peakKb = std::max(peakKb, usage.ru_maxrss);
    }
    state.counters["peak_rss_kb"] = static_cast<double>(peakKb);
}
BENCHMARK(BM_DemoPeakResidentSize)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
