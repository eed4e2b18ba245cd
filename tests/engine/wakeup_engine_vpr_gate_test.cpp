#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/wakeup_engine_vpr_gate.h"
#include "vpr_engine.h"

namespace {
using AudioEngine::Vpr::VprPcmBuffer;
using AudioEngine::Wakeup::VprVerifyGate;
using Answer = VprVerifyGate::Answer;

// One step on the gate and what it must say: 'R' request (sent or kept), 'A' answer (whose, and
// whether a kept request goes out with it), 'E' end of the running recognition.
struct Step {
    char what;
    bool sent;      // R: sent at once; A: a kept request is released
    Answer answer;  // A only
};

struct Row {
    const char *name;
    std::vector<Step> steps;
    bool owedAtEnd;
};

const Row ROWS[] = {
    {"OwnAnswer", {{'R', true, Answer::CURRENT}, {'A', false, Answer::CURRENT}}, false},
    {"AnswerWithoutRequest", {{'A', false, Answer::UNEXPECTED}}, false},
    {"AnswerAfterTheEnd", {{'R', true, {}}, {'E', false, {}}, {'A', false, Answer::EARLIER}}, false},
    {"NextRequestWaitsForTheEarlierAnswer",
        {{'R', true, {}}, {'E', false, {}}, {'R', false, {}}, {'A', true, Answer::EARLIER},
            {'A', false, Answer::CURRENT}},
        false},
    {"KeptRequestEndsUnsent",
        {{'R', true, {}}, {'E', false, {}}, {'R', false, {}}, {'E', false, {}}, {'A', false, Answer::EARLIER},
            {'A', false, Answer::UNEXPECTED}},
        false},
    {"LostAnswerHoldsTheNextRequest", {{'R', true, {}}, {'E', false, {}}, {'R', false, {}}}, true},
    {"SecondAnswerOfOneRequest", {{'R', true, {}}, {'A', false, Answer::CURRENT}, {'A', false, Answer::UNEXPECTED}},
        false},
};

TEST(VprVerifyGateTest, AnAnswerBelongsToTheOneOutstandingRequest)
{
    for (const Row &row : ROWS) {
        SCOPED_TRACE(row.name);
        VprVerifyGate gate;
        for (size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &step = row.steps[i];
            if (step.what == 'R') {
                EXPECT_EQ(gate.Request(std::make_shared<VprPcmBuffer>()), step.sent);
            } else if (step.what == 'A') {
                std::shared_ptr<VprPcmBuffer> release;
                EXPECT_EQ(gate.TakeAnswer(release), step.answer);
                EXPECT_EQ(release != nullptr, step.sent);
            } else {
                gate.EndRecognition();
                EXPECT_FALSE(gate.HasKeptRequest());
            }
        }
        EXPECT_EQ(gate.AnswerOwed(), row.owedAtEnd);
    }
}

}  // namespace
