#ifndef WAKEUP_WORD_EXECUTOR_H
#define WAKEUP_WORD_EXECUTOR_H

#include <memory>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Eval {
class EvaluationResult;
class WordEvaluator;

// Rates candidate wake-up words with one prepared evaluator and the rules of a scene. Call Init,
// then SetScene (Init resets the scene to 0), then Evaluate as often as needed, from one thread.
class WAKEUP_EXPORT WakeupWordExecutor {
public:
    WakeupWordExecutor();
    virtual ~WakeupWordExecutor();
    WakeupWordExecutor(const WakeupWordExecutor &) = delete;
    WakeupWordExecutor &operator=(const WakeupWordExecutor &) = delete;

    // 0 when the evaluator was prepared; a second call replaces the evaluator.
    int Init(const std::string &dictPath, const std::string &resPath);
    void SetScene(int scene);
    // The evaluator's answer, or -1 (result untouched) before Init.
    int Evaluate(const std::string &word, EvaluationResult &result);

private:
    std::unique_ptr<WordEvaluator> mEvaluator;
    int mScene = 0;
};

}  // namespace Eval
}  // namespace AudioEngine

#endif
