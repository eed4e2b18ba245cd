// One enrolment through the engine: init, utterances, commit.
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "enroll/enroll_engine_fixture.h"
#include "support/disk_fault.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;

class EnrollEngineFlowTest : public EnrollEngineFixture {};

// The third utterance is marked as the last. The debug text must count 1, 2, 3 and carry that mark
// on the third alone, while pruning happens once for all three.
TEST_F(EnrollEngineFlowTest, AcceptedUtterancesThenCommitGiveTheirEventsInOrder)
{
    InitReady();
    for (int i = 0; i < 3; ++i) {
        EnrollEvent result = AcceptedUtterance(i == 2);
        EXPECT_EQ(result.param1, 1) << i;
        EXPECT_EQ(result.param2, 0) << i;
        Json::Value debug;
        ASSERT_TRUE(Json::Reader().parse(result.text, debug)) << i;
        EXPECT_EQ(debug["EnrollCounter"].asInt(), i + 1);
        EXPECT_EQ(debug["IsLastEnroll"].asBool(), i == 2);
    }
    EXPECT_EQ(mEngine->Commit(), ERR_OK);
    auto committed = mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].param1, 1);
    EXPECT_EQ(KwsScript::Calls("Prune").size(), 1u);
}

// With the verdict withheld, the test can look at the training call and confirm that the host
// hasn't been told anything yet.
TEST_F(EnrollEngineFlowTest, TrainingGetsTheWordsFramesAndTheEventWaitsForTheVerdict)
{
    InitReady();
    VprScript::SetWithholdAnswers(true);
    Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (VprScript::Calls("Train").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto trains = VprScript::Calls("Train");
    ASSERT_EQ(trains.size(), 1u);
    ASSERT_EQ(trains[0].buffers.size(), 1u);
    const auto &buffer = trains[0].buffers[0];
    // ToneBurst starts from a fixed seed, so this second call gives the very samples that
    // Utterance wrote.
    std::vector<uint8_t> audio = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
    const auto *samples = reinterpret_cast<const int16_t *>(audio.data());
    // The end frame is inclusive, hence the + 1: samples 50 * 160 = 8000 up to, but not including,
    // 130 * 160 = 20800, which makes 12800 samples.
    std::vector<int16_t> word(samples + WORD_BEGIN * SAMPLES_PER_FRAME, samples + (WORD_END + 1) * SAMPLES_PER_FRAME);
    EXPECT_EQ(buffer.samples, word);
    EXPECT_EQ(buffer.sampleRate, 16000.0f);
    EXPECT_TRUE(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 0).empty());
    VprScript::ReleaseWithheld();
    auto results = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].param1, 1);
}

// Only one code is queued, so the first training is rejected with 3 and the second utterance is
// accepted in the same enrolment.
TEST_F(EnrollEngineFlowTest, VoicePrintRejectionPassesItsCodeOn)
{
    VprScript::QueueTrainCodes({3});
    InitReady();
    EnrollEvent rejected = AcceptedUtterance();
    EXPECT_EQ(rejected.param1, 0);
    EXPECT_EQ(rejected.param2, 3);
    EXPECT_EQ(AcceptedUtterance().param1, 1);
}

// A voice print that refuses the work at once answers nothing: the engine ends the utterance or
// the commit itself, and the host can go on.
TEST_F(EnrollEngineFlowTest, RefusedTrainEndsItsUtteranceAsRejected)
{
    VprScript::RefuseTrains(1);
    InitReady();
    EXPECT_EQ(AcceptedUtterance().param1, 0);
    EXPECT_EQ(AcceptedUtterance().param1, 1);
}

// A refusal at one stage of the commit: a re-enrolment learns after the voice print committed.
struct RefusedCommitStage {
    const char *name;
    bool reEnroll;
    // Tells the voice-print script how many of the coming calls of this kind to refuse.
    void (*refuse)(int count);
    // Operation name under which the script records the refused call.
    const char *refusedCall;
};

// GoogleTest finds this overload by argument lookup and prints the stage's name instead of the raw
// bytes of the struct.
void PrintTo(const RefusedCommitStage &stage, std::ostream *out)
{
    *out << stage.name;
}

class EnrollEngineRefusedCommitTest : public EnrollEngineFixture,
                                      public testing::WithParamInterface<RefusedCommitStage> {
protected:
    // What an enrolment installs, with the content of each file.
    std::map<std::string, std::string> InstalledFiles() const
    {
        // The voice-print directories are included, so a change there by a commit that fails
        // halfway would show as well.
        std::map<std::string, std::string> files;
        files["dsp_model.bin"] = FileContent(mDirs.File("dsp_model.bin"));
        for (const char *dir : {"lexicon", "backup", "vpr_model", "vpr_data"}) {
            for (const std::string &name : DirectoryEntries(mDirs.File(dir))) {
                const std::string path = std::string(dir) + "/" + name;
                files[path] = FileContent(mDirs.File(path));
            }
        }
        return files;
    }
};

// Both the parameter and the refusal are in place before init. The recorded call count of 1 proves
// that the commit really reached the stage under test and didn't fail earlier.
TEST_P(EnrollEngineRefusedCommitTest, EndsTheCommitAsFailedAndInstallsNothing)
{
    const RefusedCommitStage &stage = GetParam();
    if (stage.reEnroll) {
        mEngine->SetParameter("reEnroll");
    }
    stage.refuse(1);
    InitReady();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AcceptedUtterance(i == 2).param1, 1);
    }
    // Taken after the last utterance, so any difference found later was made by the commit.
    const std::map<std::string, std::string> installed = InstalledFiles();
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    auto committed = mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT);
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].param1, 0);
    EXPECT_EQ(VprScript::Calls(stage.refusedCall).size(), 1u);
    EXPECT_EQ(InstalledFiles(), installed);
}

INSTANTIATE_TEST_SUITE_P(Stages, EnrollEngineRefusedCommitTest,
    testing::Values(RefusedCommitStage {"Commit", false, &VprScript::RefuseCommits, "Commit"},
        RefusedCommitStage {"ReenrolmentLearn", true, &VprScript::RefuseLearns, "Learn"}),
    [](const testing::TestParamInfo<RefusedCommitStage> &info) { return std::string(info.param.name); });

// The report path has no effect before init, when there is no reporter yet, so it is set a second
// time afterwards.
TEST_F(EnrollEngineFlowTest, CommitStoresTheReportAndNamesItsDirectoryFirst)
{
    WakeupTest::LogCapture logs;
    TempDir reports;
    mEngine->SetReportPath(reports.Path());
    EXPECT_TRUE(logs.Has("set report path, cloud reporter is null"));
    InitReady();
    mEngine->SetReportPath(reports.Path());
    // A failed recognition is kept in the report too: it becomes entry 0 with "false", and the
    // first accepted utterance becomes entry 1 with "true".
    Utterance(KeywordResult("failure", 0, 0, 0.3f));
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT).size(), 1u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AcceptedUtterance(i == 2).param1, 1);
    }
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).size(), 1u);
    auto events = mListener->Events();
    ASSERT_GE(events.size(), 2u);
    // The commit result is the last event, so the report directory must stand directly before it.
    EXPECT_EQ(events[events.size() - 2].event, ENROLL_EVENT_REPORT_DIR);
    std::string dir = events[events.size() - 2].text;
    EXPECT_EQ(dir.find(reports.Path()), 0u) << dir;
    std::ifstream record(dir + "/enroll.json");
    Json::Value stored;
    ASSERT_TRUE(Json::Reader().parse(record, stored));
    ASSERT_TRUE(stored["wakeups"].isArray());
    EXPECT_GE(stored["wakeups"].size(), 3u);
    EXPECT_EQ(stored["wakeups"][0]["asrResult"].asString(), "false");
    EXPECT_EQ(stored["wakeups"][1]["asrResult"].asString(), "true");
}

}  // namespace
