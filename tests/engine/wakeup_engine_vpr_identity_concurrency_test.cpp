// A voice-print answer decides only the recognition whose audio it verified, whatever the host
// does between the verification and its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "kws_script.h"
#include "support/log_capture.h"
#include "vpr_script.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Vpr::Testing::ScopedVprScript;
using AudioEngine::Vpr::Testing::VprScript;

const std::string DROPPED = "vpr answer of an ended recognition, dropped";

// How a recognition ends before its own verification is answered.
enum class End {
    CANCELLED,  // the host cancels
    FINISHED,   // the keyword pass fails outright, so the result does not wait for the voice print
    RUNNING,    // the last recognition: it waits for its answer
};

struct Recognition {
    bool verified;  // the voice print's verdict on this recognition's audio
    float score;
    End end;
};

// What a recognition delivered: its EVENT_WAKEUP_RESULT, or none.
struct Outcome {
    bool delivered;
    int arg1;
    int arg2;
    int grade;  // "VprConfidence": tells whose score the decision used
};

struct Row {
    const char *name;
    std::vector<Recognition> recognitions;
    bool oldAnswersLost;  // the withheld answers never arrive instead of being released
    std::vector<Outcome> outcomes;
    size_t verifications;  // Verify calls the library received
    size_t dropped;        // answers dropped as an ended recognition's
};

const Outcome NONE = {false, 0, 0, 0};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.name;
}

const Row ROWS[] = {
    {"OldVerifiedNewImpostor", {{true, 0.7f, End::CANCELLED}, {false, 0.6f, End::RUNNING}}, false,
        {NONE, {true, 0, ERR_VPR_REJECTED, 0}}, 2, 1},
    {"OldRejectedNewGenuine", {{false, 0.2f, End::CANCELLED}, {true, 0.6f, End::RUNNING}}, false,
        {NONE, {true, 1, ERR_OK, 4}}, 2, 1},
    // The second recognition keeps its verification back and never takes the first's place.
    {"OldAnswerNeverArrives", {{true, 0.7f, End::CANCELLED}, {true, 0.6f, End::RUNNING}}, true, {NONE, NONE}, 1, 0},
    {"TwoCancelsInARow",
        {{true, 0.7f, End::CANCELLED}, {true, 0.05f, End::CANCELLED}, {false, 0.6f, End::RUNNING}}, false,
        {NONE, NONE, {true, 0, ERR_VPR_REJECTED, 0}}, 2, 1},
    {"OldFinishedBeforeItsAnswer", {{true, 0.7f, End::FINISHED}, {true, 0.3f, End::RUNNING}}, false,
        {{true, 0, ERR_OK, 0}, {true, 1, ERR_OK, 3}}, 2, 1},
};

class VprIdentityTest : public WakeupTest::WakeupEngineFixture, public testing::WithParamInterface<Row> {
protected:
    // One recognition up to the point where its verification is outstanding (sent or kept).
    // mResultsBefore: the results delivered before this recognition's own. Counted once the worker
    // took the start: a result decided just before the last Cancel may still be on its way to the
    // listener until then.
    void Speak(const Recognition &recognition)
    {
        VprScript::SetVerdict(recognition.verified, recognition.score, true);
        std::string finalText =
            recognition.end == End::FINISHED ? R"({"result_type":"failure"})" : WakeupTest::WakeupResultText();
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, finalText}});
        StartRecognition();
        mResultsBefore = mListener->Of(EVENT_WAKEUP_RESULT).size();
        SayWord();
        ASSERT_TRUE(KwsScript::WaitForCallbacks());
        if (recognition.end == End::FINISHED) {
            ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, mResultsBefore + 1));
        } else {
            WaitForState(STATE_KWS2_DONE | STATE_RESULT_DONE);
        }
    }

    // The events recognition by recognition: each result belongs to the recognition that was
    // running when it came.
    std::vector<Outcome> Outcomes(const std::vector<size_t> &resultsBefore) const
    {
        auto results = mListener->Of(EVENT_WAKEUP_RESULT);
        std::vector<Outcome> outcomes;
        for (size_t i = 0; i < resultsBefore.size(); ++i) {
            size_t until = i + 1 < resultsBefore.size() ? resultsBefore[i + 1] : results.size();
            EXPECT_LE(until - resultsBefore[i], 1u) << "recognition " << i;
            if (until == resultsBefore[i]) {
                outcomes.push_back(NONE);
                continue;
            }
            const auto &event = results[resultsBefore[i]];
            Json::Value report = WakeupTest::ParseJson(event.text);
            outcomes.push_back({true, event.arg1, event.arg2, report["VprInfo"]["VprConfidence"].asInt()});
        }
        return outcomes;
    }

    ScopedKwsScript mKwsScript;
    ScopedVprScript mVprScript;
    size_t mResultsBefore = 0;
};

TEST_P(VprIdentityTest, EachRecognitionUsesItsOwnVerdict)
{
    const Row &row = GetParam();
    InitEngine();
    WakeupTest::LogCapture logs;
    VprScript::SetWithholdAnswers(true);
    std::vector<size_t> resultsBefore;
    for (const Recognition &recognition : row.recognitions) {
        Speak(recognition);
        resultsBefore.push_back(mResultsBefore);
        if (recognition.end == End::CANCELLED) {
            mEngine->Cancel();
        }
    }
    if (row.oldAnswersLost) {
        VprScript::LosePendingAnswers();
        VprScript::SetWithholdAnswers(false);
        mEngine->Sync();
        EXPECT_EQ(VprScript::PendingAnswers(), 0u);
    } else {
        VprScript::SetWithholdAnswers(false);
        VprScript::ReleaseWithheld();
        ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, resultsBefore.back() + 1));
    }
    mEngine->Sync();
    auto outcomes = Outcomes(resultsBefore);
    ASSERT_EQ(outcomes.size(), row.outcomes.size());
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outcomes[i].delivered, row.outcomes[i].delivered);
        EXPECT_EQ(outcomes[i].arg1, row.outcomes[i].arg1);
        EXPECT_EQ(outcomes[i].arg2, row.outcomes[i].arg2);
        EXPECT_EQ(outcomes[i].grade, row.outcomes[i].grade);
    }
    EXPECT_EQ(VprScript::Calls("Verify").size(), row.verifications);
    EXPECT_EQ(logs.Count(DROPPED), row.dropped);
    EXPECT_FALSE(logs.Has("no vpr verification pending"));
}

INSTANTIATE_TEST_SUITE_P(Rows, VprIdentityTest, testing::ValuesIn(ROWS),
    [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// Answers that come while the host restarts recognitions as fast as it can: whatever the timing,
// a recognition's result follows its own verdict (the verdicts alternate with the recognitions).
TEST_F(VprIdentityTest, FastRestartsNeverTakeAnotherVerdict)
{
    InitEngine();
    VprScript::SetAnswerDelay(std::chrono::milliseconds(3));
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        bool genuine = i % 2 == 0;
        Speak({genuine, 0.6f, End::RUNNING});
        if (i % 3 != 2) {
            mEngine->Cancel();
            continue;
        }
        ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT, mResultsBefore + 1));
        EXPECT_EQ(mListener->Of(EVENT_WAKEUP_RESULT)[mResultsBefore].arg1, genuine ? 1 : 0);
    }
}

}  // namespace
