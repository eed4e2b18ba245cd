/*
 * Stores a verdict's score and its reason together, with 0 and EVAL_NONE meaning no verdict.
 */
#include "word_evaluator.h"

namespace AudioEngine {
namespace Eval {

void EvaluationResult::Clear()
{
    mScore = 0;
    mResultCode = EVAL_NONE;
}

void EvaluationResult::SetResult(int score, EvalResultCode code)
{
    mScore = static_cast<uint32_t>(score);
    mResultCode = code;
}

}  // namespace Eval
}  // namespace AudioEngine
