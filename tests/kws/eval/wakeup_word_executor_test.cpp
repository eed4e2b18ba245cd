/*
 * Checks the layer that holds a scene and an evaluator: Init builds the evaluator from a
 * dictionary and a lists directory, SetScene chooses the rules and Evaluate rates a word. The
 * order of calls matters, because Init puts the scene back to 0.
 */
#include "wakeup_word_executor.h"

#include <string>

#include <gtest/gtest.h>

#include "kws/eval/rating_child.h"
#include "kws/eval/rating_dictionary.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "vex_log.h"
#include "word_evaluator.h"

using AudioEngine::Eval::EvaluationResult;
using AudioEngine::Eval::WakeupWordExecutor;

namespace {
constexpr const char *TAG = "VQX WakeupWordEx";
// Two characters: accepted in scene 6, too short in scene 0.
const std::string SHORT_WORD = "天班";

class WakeupWordExecutorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Dictionary and lists file go into separate directories, matching the two paths Init
        // takes.
        ASSERT_TRUE(WakeupTest::WriteRatingDictionary(mDir.File("dict")));
        mDir.Write(std::string("eval") + WakeupTest::LISTS_FILE, WakeupTest::FULL_LISTS);
    }

    int Init(WakeupWordExecutor &executor) const { return executor.Init(mDir.File("dict"), mDir.File("eval")); }

    // A failed Evaluate is reported as EVAL_NONE, which no expectation here accepts, so a refusal
    // cannot pass for a rating.
    static EvaluationResult::EvalResultCode CodeOf(WakeupWordExecutor &executor, const std::string &word)
    {
        EvaluationResult result;
        return executor.Evaluate(word, result) == 0 ? result.GetResultCode() : EvaluationResult::EVAL_NONE;
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(WakeupWordExecutorTest, RatesWithTheSceneSetAfterInit)
{
    WakeupWordExecutor executor;
    EvaluationResult untouched;
    // A recognisable score shows that Evaluate before Init returns -1 without overwriting the
    // result.
    untouched.SetResult(3, EvaluationResult::EVAL_ZERO_INITIAL);
    EXPECT_EQ(executor.Evaluate(SHORT_WORD, untouched), -1);
    EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, "Evaluator is null pointer"));
    EXPECT_EQ(untouched.GetScore(), 3U);

    executor.SetScene(6);
    ASSERT_EQ(Init(executor), 0);
    EXPECT_EQ(CodeOf(executor, SHORT_WORD), EvaluationResult::EVAL_BAD_LENGTH);  // Init went back to scene 0
    executor.SetScene(6);
    EXPECT_EQ(CodeOf(executor, SHORT_WORD), EvaluationResult::EVAL_PASS);
    // A repeated Init succeeds and drops the scene again, so the scene has to be set after it.
    ASSERT_EQ(Init(executor), 0);
    EXPECT_EQ(CodeOf(executor, SHORT_WORD), EvaluationResult::EVAL_BAD_LENGTH);
    executor.SetScene(3);
    EXPECT_EQ(CodeOf(executor, "abc"), EvaluationResult::EVAL_PASS);
}

TEST_F(WakeupWordExecutorTest, MissingDictionaryLeavesAnEvaluatorThatCannotRate)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A missing dictionary would switch the file names for later tests, hence the child. The error
    // carries the evaluator's tag, so an evaluator exists after the failed Init and refuses by
    // itself.
    EXPECT_EXIT(
        {
            WakeupTest::LogCapture log;
            WakeupWordExecutor executor;
            const bool refused = executor.Init(mDir.File("none"), mDir.File("eval")) == -1;
            EvaluationResult result;
            const bool unrated = executor.Evaluate(SHORT_WORD, result) == -1 &&
                                 log.Has(VEX_LOG_ERROR, "VQX WordEvaluator", "init failed, can not evaluate word");
            WakeupTest::ExitChild(refused && unrated, mDir);
        },
        testing::ExitedWithCode(0), "");
}
