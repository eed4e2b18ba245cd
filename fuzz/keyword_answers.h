#ifndef WAKEUP_FUZZ_KEYWORD_ANSWERS_H
#define WAKEUP_FUZZ_KEYWORD_ANSWERS_H

#include <cstddef>
#include <cstdint>
#include <map>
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

    // Answers every end mark not answered yet whose engine still waits for it (the host's end of
    // audio, or the engine's own after a border); tag: the text's. Gives the final results that
    // went out now.
    std::vector<SentFinal> Answer(AnswerShape shape, const std::string &text, int tag);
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

    // No cancel, stop, start or destroy of the engine since the keyword call at mark.
    bool StillWaiting(uint32_t engine, size_t mark) const;
    // Sends what the library may still send the engine: one final result per recognition (from
    // its StartRecognize on), so a final already sent in it takes the answer's final out.
    size_t SendOnce(uint32_t engine, std::vector<AudioEngine::Speech::Asr::Testing::Notification> notifications);
    size_t LastStart(uint32_t engine) const;

    LibraryCalls &mCalls;
    std::vector<Held> mHeld;
    std::map<uint32_t, size_t> mFinalSentAtStart;  // engine -> index of the start it answered
    size_t mUnanswered = 0;  // keyword calls before it hold no end mark left to answer
};

}  // namespace WakeupFuzz

#endif
