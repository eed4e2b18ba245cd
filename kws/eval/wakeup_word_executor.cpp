/*
 * Owns one WordEvaluator and passes each word to it together with the scene set last.
 */
#include "wakeup_word_executor.h"

#include <new>

#include "utils/wakeup_log.h"
#include "word_evaluator.h"

namespace AudioEngine {
namespace Eval {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupWordEx";
}  // namespace

WakeupWordExecutor::WakeupWordExecutor() = default;

// Defined here because unique_ptr needs the complete WordEvaluator to delete it.
WakeupWordExecutor::~WakeupWordExecutor() = default;

int WakeupWordExecutor::Init(const std::string &dictPath, const std::string &resPath)
{
    mEvaluator.reset();
    mEvaluator.reset(new (std::nothrow) WordEvaluator());
    if (mEvaluator == nullptr) {
        LOGE("Evaluator is null pointer");
        return -1;
    }
    mScene = 0;
    // If this fails the evaluator is kept but unprepared, so Evaluate still answers -1, then from
    // the evaluator itself.
    return mEvaluator->Prepare(dictPath, resPath);
}

void WakeupWordExecutor::SetScene(int scene)
{
    mScene = scene;
}

int WakeupWordExecutor::Evaluate(const std::string &word, EvaluationResult &result)
{
    if (mEvaluator == nullptr) {
        LOGE("Evaluator is null pointer");
        return -1;
    }
    return mEvaluator->EvalWakeUpWord(word, result, mScene);
}

}  // namespace Eval
}  // namespace AudioEngine
