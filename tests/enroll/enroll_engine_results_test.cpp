// What the checks make of each final keyword result.
#include "enroll/enroll_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;

// A recognised result of the word's borders whose score list is the given entries.
std::string ResultWithScores(int begin, int end, const std::vector<std::string> &scores)
{
    Json::Value result = Json::Value(Json::objectValue);
    result["result_type"] = "wakeup";
    result["pinyin"] = "qing1 sui4";
    result["score"] = 0.8;
    result["word_extra_info"]["word_start_frame"] = begin;
    result["word_extra_info"]["word_end_frame"] = end;
    // These are the phone ids that the first two score entries of the callers name, as in "475,8"
    // and "279,9".
    result["word_extra_info"]["word_phone_list"].append(475);
    result["word_extra_info"]["word_phone_list"].append(279);
    // Set explicitly so that an empty list of scores still gives an array and not a missing field.
    result["word_extra_info"]["word_score_list"] = Json::Value(Json::arrayValue);
    for (const std::string &score : scores) {
        result["word_extra_info"]["word_score_list"].append(score);
    }
    return result.toStyledString();
}

class EnrollEngineResultsTest : public EnrollEngineFixture {};

TEST_F(EnrollEngineResultsTest, EachResultGetsItsCode)
{
    // The second number of a score entry is what the silence check compares with this threshold:
    // "4,25" is rejected and "4,19" passes.
    const std::string silent = R"({"EnrollSilThrd": 20})";
    // The border rows pin the valid range of frames: with UTTERANCE_FRAMES frames of audio, an end
    // at UTTERANCE_FRAMES - 1 is accepted, while UTTERANCE_FRAMES, a start of -1 or a start after
    // the end count as not recognised. The loudness check needs four values, so the row with three
    // accepts the same audio that the row with four rejects as clipped. A failure result without a
    // score gets the zero-score code, not the one for an unrecognised word.
    const struct {
        const char *name;
        std::string config;
        std::string phrase;
        std::string result;
        int accepted;
        int code;
    } cases[] = {
        {"not JSON", "{}", "小蓝小蓝", "not json", 0, ERR_ENROLL_ZERO_SCORE},
        {"not recognised", "{}", "小蓝小蓝", KeywordResult("failure", 0, 0, 0.3f), 0, ERR_ENROLL_NOT_RECOGNIZED},
        {"not recognised without a score", "{}", "小蓝小蓝", R"({"result_type": "failure"})", 0,
            ERR_ENROLL_ZERO_SCORE},
        {"recognised", "{}", "小蓝小蓝", KeywordResult("wakeup", WORD_BEGIN, WORD_END), 1, 0},
        {"borders reversed", "{}", "小蓝小蓝", KeywordResult("wakeup", WORD_END, WORD_BEGIN), 0,
            ERR_ENROLL_NOT_RECOGNIZED},
        {"border before the audio", "{}", "小蓝小蓝", KeywordResult("wakeup", -1, WORD_END), 0,
            ERR_ENROLL_NOT_RECOGNIZED},
        {"border after the audio", "{}", "小蓝小蓝", KeywordResult("wakeup", WORD_BEGIN, UTTERANCE_FRAMES), 0,
            ERR_ENROLL_NOT_RECOGNIZED},
        {"last frame of the audio", "{}", "小蓝小蓝", KeywordResult("wakeup", WORD_BEGIN, UTTERANCE_FRAMES - 1), 1, 0},
        {"low signal-to-noise ratio", R"({"SensibilityParams": {"EnrollSnrThrd": 200}})", "小蓝小蓝",
            KeywordResult("wakeup", WORD_BEGIN, WORD_END), 0, ERR_ENROLL_LOW_SNR},
        {"clipped", R"({"EnrollLoudParams": [0, 0, 0.5, 0.5]})", "小蓝小蓝",
            KeywordResult("wakeup", WORD_BEGIN, WORD_END), 0, ERR_ENROLL_SATURATED},
        {"three loudness values never clip", R"({"EnrollLoudParams": [0, 0, 0.5]})", "小蓝小蓝",
            KeywordResult("wakeup", WORD_BEGIN, WORD_END), 1, 0},
        {"silence in the word", silent, "青穗青穗", ResultWithScores(WORD_BEGIN, WORD_END, {"475,8", "279,9", "4,25"}),
            0, ERR_ENROLL_SILENCE},
        {"short silence", silent, "青穗青穗", ResultWithScores(WORD_BEGIN, WORD_END, {"475,8", "279,9", "4,19"}), 1,
            0},
        {"silence field no number", silent, "青穗青穗",
            ResultWithScores(WORD_BEGIN, WORD_END, {"475,8", "279,9", "x,25"}), 0, ERR_FAILED},
        {"silence check off", "{}", "青穗青穗", ResultWithScores(WORD_BEGIN, WORD_END, {"475,8", "279,9", "4,25"}), 1,
            0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mDirs.Write("res/wakeup_config.json", c.config);
        // The checks below use absolute counts, one result event and at most one Train call, so
        // nothing of the previous row may carry over. The configuration is written first so that
        // the renewed engine starts from it.
        Renew();
        mRecord.mPhrase = c.phrase;
        InitReady();
        Utterance(c.result);
        auto results = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].param1, c.accepted);
        EXPECT_EQ(results[0].param2, c.code);
        // A rejected utterance must stop before voice training, so Train is called once for an
        // accepted row and not at all for the others.
        EXPECT_EQ(VprScript::Calls("Train").size(), static_cast<size_t>(c.accepted));
        // ERR_FAILED marks a processing failure and not a verdict on the utterance, so its text is
        // not expected to hold the debug JSON.
        if (c.code != ERR_FAILED) {
            Json::Value debug;
            ASSERT_TRUE(Json::Reader().parse(results[0].text, debug));
            EXPECT_EQ(debug["EnrollErrCode"].asInt(), c.accepted == 1 ? 0 : c.code);
            // The counter is 1 for rejected rows too: it counts judged utterances, not accepted
            // ones.
            EXPECT_EQ(debug["EnrollCounter"].asInt(), 1);
        }
    }
}

// Covers the difference between a rejection and a processing failure. The "x,25" entry makes the
// silence check fail with ERR_FAILED, and such an utterance must leave no trace in the counters.
TEST_F(EnrollEngineResultsTest, FailedUtteranceCountsNothingAccepted)
{
    mDirs.Write("res/wakeup_config.json", R"({"EnrollSilThrd": 20})");
    mRecord.mPhrase = "青穗青穗";
    InitReady();
    Utterance(ResultWithScores(WORD_BEGIN, WORD_END, {"475,8", "279,9", "x,25"}));
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT).size(), 1u);
    // Nothing has been trained yet, so there is nothing to commit.
    EXPECT_EQ(mEngine->Commit(), ERR_INVALID_STATE);
    EnrollEvent next = AcceptedUtterance();
    Json::Value debug;
    ASSERT_TRUE(Json::Reader().parse(next.text, debug));
    EXPECT_EQ(next.param1, 1);
    // Still 1 although this is the second utterance, because the failed one was not counted.
    EXPECT_EQ(debug["EnrollCounter"].asInt(), 1);
}

}  // namespace
