#ifndef WAKEUP_CONFIG_CONSTANTS_WORD_EVAL_KEYS_H
#define WAKEUP_CONFIG_CONSTANTS_WORD_EVAL_KEYS_H

#include <string>

// Keys of a word-rating query and its answer.
namespace AudioEngine {
namespace Wakeup {
const std::string EVAL_KEY_WORD_EXECUTOR_EVALUATE = "word_executor_evaluate";
const std::string EVAL_KEY_WORD_EXECUTOR_SCORE = "word_executor_score";
const std::string EVAL_KEY_WAKEUP_WORD = "wakeup_word";
} // namespace Wakeup
} // namespace AudioEngine

#endif
