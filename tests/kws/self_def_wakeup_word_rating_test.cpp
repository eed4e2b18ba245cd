/*
 * Rates candidate wakeup words against a small dictionary and rating lists written to a temporary
 * directory. Most cases send a JSON request through EvaluateWakeupWords and compare its return
 * value, response and log lines with a table; others call InitWordExecutor and then Evaluate
 * directly, in that order, since Evaluate fails without a prepared executor. Cases with no
 * dictionary run in child processes, because that failure changes state for the whole process and
 * would spoil later tests.
 */
#include "self_def_wakeup_word_util.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kws/eval/rating_child.h"
#include "kws/eval/rating_dictionary.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/string_util.h"
#include "vex_log.h"
#include "wakeup_engine_params.h"
#include "word_evaluator.h"

using AudioEngine::Eval::EvaluationResult;
using AudioEngine::Speech::Utils::StringUtil;
using AudioEngine::Wakeup::SelfDefWakeupWordUtil;
using AudioEngine::Wakeup::WakeupEngineParams;

namespace {
constexpr const char *TAG = "VQX SelfDefWakeupWordUtil";
// Preset as the response before a call that must be refused early; finding it unchanged afterwards
// proves that nothing was written.
const Json::Value UNTOUCHED = "untouched";

Json::Value Parse(const std::string &text)
{
    // EXPECT_TRUE does not stop the test, so a text that fails to parse is reported and whatever
    // value resulted is still returned.
    Json::Value value;
    EXPECT_TRUE(StringUtil::ParseJsonStr(text, value)) << text;
    return value;
}

// Numbers compare by their text: the score is unsigned, a parsed number is not.
std::string Text(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// The dictionary lies in "dict", the rating lists beside it in "eval", as the host lays them out.
class SelfDefWakeupWordRatingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WakeupTest::WriteRatingDictionary(mDir.File("dict")));
        mDir.Write(std::string("eval") + WakeupTest::LISTS_FILE, WakeupTest::FULL_LISTS);
        // The request path learns of the files through mDictPath alone; the eval directory is
        // named explicitly just in the direct InitWordExecutor calls.
        mParams->mDictPath = mDir.File("dict");
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
    std::shared_ptr<WakeupEngineParams> mParams = std::make_shared<WakeupEngineParams>();
};
}  // namespace

TEST_F(SelfDefWakeupWordRatingTest, RequestsAnswerTheScoreOfTheHighPowerScene)
{
    // An empty response column means the response must stay untouched, and rated is the expected
    // return value. Scalars are rated as text, so null scores 0 like the empty word and 12 is
    // accepted, while arrays, objects and a missing wakeup_word key are refused as parameter
    // errors. A word that reaches the evaluator but fails there still gets a response, with
    // evaluate 4 instead of 5 and no score.
    const struct {
        std::string request;
        bool rated;
        std::string response;
        std::vector<std::string> errors;
    } cases[] = {
        {R"({"wakeup_word":"天班马"})", true, R"({"word_executor_evaluate":5,"word_executor_score":4})", {}},
        {R"({"wakeup_word":"天班"})", true, R"({"word_executor_evaluate":5,"word_executor_score":5})", {}},
        {R"({"wakeup_word":""})", true, R"({"word_executor_evaluate":5,"word_executor_score":0})", {}},
        {R"({"wakeup_word":null})", true, R"({"word_executor_evaluate":5,"word_executor_score":0})", {}},
        {R"({"wakeup_word":12})", true, R"({"word_executor_evaluate":5,"word_executor_score":2})", {}},
        {R"({"wakeup_word":true})", true, R"({"word_executor_evaluate":5,"word_executor_score":2})", {}},
        {R"({"wakeup_word":"\u0080"})", true, R"({"word_executor_evaluate":5,"word_executor_score":2})", {}},
        {"{\"wakeup_word\":\"\x80\"}", false, R"({"word_executor_evaluate":4})",
            {"evaluate wakeup word failed", "word evaluate failed"}},
        {R"({"word":"天班"})", false, "", {"word evaluate param error"}},
        {R"({"wakeup_word":["天班"]})", false, "", {"word evaluate param error"}},
        {R"({"wakeup_word":{"w":"天班"}})", false, "", {"word evaluate param error"}},
        {R"(["天班"])", false, "", {"word evaluate param error"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        // Without the reset, an error logged by an earlier row could satisfy the check of a later
        // one.
        mLog.Reset();
        Json::Value request;
        if (!StringUtil::ParseJsonStr(c.request, request)) {
            // A text no JSON writer makes: built by hand.
            request["wakeup_word"] = "\x80";
        }
        Json::Value response = UNTOUCHED;
        // A successful call adds members, which a JSON string cannot hold, so these rows start
        // from an empty object.
        if (!c.response.empty()) {
            response = Json::Value(Json::objectValue);
        }
        // A new object for each row shows that EvaluateWakeupWords prepares the executor itself
        // and does not lean on an earlier row.
        SelfDefWakeupWordUtil util;
        EXPECT_EQ(util.EvaluateWakeupWords(mParams, request, response), c.rated);
        EXPECT_EQ(Text(response), Text(c.response.empty() ? UNTOUCHED : Parse(c.response)));
        for (const std::string &error : c.errors) {
            EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, error)) << error;
        }
        if (c.rated) {
            EXPECT_TRUE(mLog.Has(VEX_LOG_INFO, TAG,
                "word evaluate success, score is " + response["word_executor_score"].asString()));
        }
    }
    Json::Value response = UNTOUCHED;
    SelfDefWakeupWordUtil util;
    EXPECT_FALSE(util.EvaluateWakeupWords(nullptr, Parse(R"({"wakeup_word":"天班"})"), response));
    EXPECT_EQ(response, UNTOUCHED);
    EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, "word evaluate params are null"));
}

TEST_F(SelfDefWakeupWordRatingTest, EvaluateNeedsAPreparedExecutor)
{
    SelfDefWakeupWordUtil util;
    EvaluationResult result;
    EXPECT_EQ(util.Evaluate("天班", result), -1);
    EXPECT_TRUE(mLog.Has(VEX_LOG_ERROR, TAG, "evaluate wakeup word failed"));

    ASSERT_EQ(util.InitWordExecutor(mDir.File("dict"), mDir.File("eval")), 0);
    EXPECT_EQ(util.Evaluate("天班马", result), 0);
    EXPECT_EQ(result.GetScore(), 4U);
    // A return of 0 means only that the rating ran: this three-character word gets score 4 and
    // still carries a bad-length result code.
    EXPECT_EQ(result.GetResultCode(), EvaluationResult::EVAL_BAD_LENGTH);
}

// A missing dictionary switches the process to the numbered names: the cases run in children.
TEST_F(SelfDefWakeupWordRatingTest, NoDictionaryMeansNoRating)
{
    // In this style the child re-executes the test binary instead of continuing from a fork, so it
    // starts with fresh process state and runs SetUp again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees nothing but the exit code, so the child folds its conditions into one flag.
    // The init failure must be logged exactly twice for a single request.
    EXPECT_EXIT(
        {
            WakeupTest::LogCapture log;
            mParams->mDictPath = mDir.File("none");
            Json::Value response = UNTOUCHED;
            SelfDefWakeupWordUtil util;
            const bool refused = !util.EvaluateWakeupWords(mParams, Parse(R"({"wakeup_word":"天班"})"), response);
            WakeupTest::ExitChild(refused && response == UNTOUCHED && log.Count("word executor init failed") == 2,
                mDir);
        },
        testing::ExitedWithCode(0), "");
    // The direct route fails the same way, and a failed InitWordExecutor leaves Evaluate refusing
    // with -1.
    EXPECT_EXIT(
        {
            SelfDefWakeupWordUtil util;
            EvaluationResult result;
            const bool refused = util.InitWordExecutor(mDir.File("none"), mDir.File("eval")) == -1 &&
                                 util.Evaluate("天班", result) == -1;
            WakeupTest::ExitChild(refused, mDir);
        },
        testing::ExitedWithCode(0), "");
}
