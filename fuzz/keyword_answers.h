#ifndef WAKEUP_FUZZ_KEYWORD_ANSWERS_H
#define WAKEUP_FUZZ_KEYWORD_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kws_script.h"
#include "library_calls.h"

namespace WakeupFuzz {

// What a keyword result says.
enum class KeywordKind : uint8_t { WAKEUP, FAILURE, NO_SPEECH, UNREADABLE };
constexpr size_t KEYWORD_KINDS = 4;

// How the answers to an end mark go out: at once (border and final in either order, or only
// one of them), or held until the program releases them.
enum class AnswerShape : uint8_t { FINAL, BORDER_THEN_FINAL, FINAL_THEN_BORDER, BORDER_ONLY, HELD_FINAL };
constexpr size_t ANSWER_SHAPES = 5;

// The word a detection names.
struct KeywordWord {
    std::string word;
    std::string pinyin;
};

// The result text: its "score" carries tag (0-15) as 0.5 + tag / 100, so a host event that
// shows the score tells which end mark's answer it came from (ScoreTag).
std::string KeywordText(KeywordKind kind, int tag, const KeywordWord &word, int beginFrame, int endFrame);
float TaggedScore(int tag);
// The tag of a score, -1 when it is no tagged score.
int ScoreTag(double score);

// A final result that went out: its text's tag and the keyword engine it went from.
struct SentFinal {
    int tag = 0;
    uint32_t engine = 0;
};

// The keyword library's answers to the engine's end marks, sent through the script from the
// engine that got the mark, as a library would send them.
class KeywordAnswers {
public:
    explicit KeywordAnswers(LibraryCalls &calls) : mCalls(calls) {}

    // Answers every end mark recorded from keyword call first on (tag: the text's); gives the
    // final results that went out now.
    std::vector<SentFinal> Answer(size_t first, AnswerShape shape, const std::string &text, int tag);
    // Sends held answers whose engine still waits for them (no cancel, stop, start or destroy
    // since their mark), newest or oldest first, and drops the others; gives the final results
    // sent.
    std::vector<SentFinal> ReleaseHeld(bool newestFirst);

private:
    struct Held {
        uint32_t engine = 0;
        size_t mark = 0;  // index of the end mark among the keyword calls
        int tag = 0;
        std::vector<AudioEngine::Speech::Asr::Testing::Notification> notifications;
    };

    bool StillWaiting(const Held &held) const;

    LibraryCalls &mCalls;
    std::vector<Held> mHeld;
};

}  // namespace WakeupFuzz

#endif
