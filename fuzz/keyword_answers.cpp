/*
 * Plays the keyword library's side of a recognition: it builds result texts and sends them for the
 * end marks the engine wrote. Answer scans the recorded calls for new marks and either sends at
 * once or stores the answer; ReleaseHeld sends the stored ones later. Both pull the calls first,
 * then go through StillWaiting, which drops answers to ended recognitions, and SendOnce, which
 * limits finals to one per start. Positions in the recorded keyword calls identify marks and
 * starts, so that list must only grow while this object lives.
 */
#include "keyword_answers.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>

#include "host_oracle.h"
#include "wakeup_engine_types.h"

namespace WakeupFuzz {

using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::Notification;
using namespace AudioEngine::Wakeup;

namespace {
constexpr int TAGS = 16;
constexpr double TAG_BASE = 0.5;
constexpr double TAG_STEP = 0.01;
constexpr int PHONES[] = {21, 37, 21, 37};

const char *KindName(KeywordKind kind)
{
    switch (kind) {
        case KeywordKind::WAKEUP:
            return "wakeup";
        case KeywordKind::FAILURE:
            return "failure";
        case KeywordKind::NO_SPEECH:
            return "no_speech";
        case KeywordKind::UNREADABLE:
            break;
    }
    return "";
}

std::vector<Notification> Notifications(AnswerShape shape, const std::string &text)
{
    const Notification border {KWS2_NOTIFY_GET_BORDER, 0, 0, text};
    const Notification final {KWS2_NOTIFY_FINAL_RESULT, 0, 0, text};
    switch (shape) {
        case AnswerShape::BORDER_THEN_FINAL:
            return {border, final};
        case AnswerShape::FINAL_THEN_BORDER:
            return {final, border};
        case AnswerShape::BORDER_ONLY:
            return {border};
        case AnswerShape::FINAL:
        case AnswerShape::HELD_FINAL:
            break;
    }
    return {final};
}

// The answers reach the engine before the host's next call: the library promises nothing about
// a callback still on its way when the host cancels, so no engine could tell whose it is. Late
// answers are the held ones, sent only while their recognition still runs in the library.
size_t Send(uint32_t engine, const std::vector<Notification> &notifications)
{
    size_t finals = 0;
    for (const auto &notification : notifications) {
        // Only finals the script accepted are counted, since SendOnce and the lists of sent finals
        // rely on the number.
        if (KwsScript::EmitFrom(engine, notification)) {
            finals += notification.type == KWS2_NOTIFY_FINAL_RESULT ? 1 : 0;
        }
    }
    (void)KwsScript::WaitForCallbacks(ANSWER_BOUND);
    return finals;
}
}  // namespace

float TaggedScore(int tag)
{
    // The tag wraps at 16, so 7 and 23 both give 0.57.
    return static_cast<float>(TAG_BASE + TAG_STEP * (tag % TAGS));
}

int ScoreTag(double score)
{
    // Rounds to the nearest step, then accepts only a score within a quarter step of it, which
    // leaves room for the float rounding in TaggedScore. 0.57 gives 7; 0.574 also rounds to step 7
    // but lies 0.004 away, more than 0.0025, and gives -1.
    const long step = std::lround((score - TAG_BASE) / TAG_STEP);
    return step >= 0 && step < TAGS && std::fabs(score - (TAG_BASE + TAG_STEP * step)) < TAG_STEP / 4 ?
        static_cast<int>(step) : -1;
}

std::string KeywordText(KeywordKind kind, int tag, const KeywordWord &word, int beginFrame, int endFrame)
{
    // Plain words instead of JSON, so this text carries neither score nor tag.
    if (kind == KeywordKind::UNREADABLE) {
        return "not a result";
    }
    Json::Value result(Json::objectValue);
    result["result_type"] = KindName(kind);
    result["score"] = TaggedScore(tag);
    result["channel"] = 0;
    if (kind == KeywordKind::WAKEUP) {
        result["word"] = word.word;
        result["Word"] = word.word;
        result["pinyin"] = word.pinyin;
        Json::Value extra(Json::objectValue);
        extra["word_start_frame"] = beginFrame;
        extra["word_end_frame"] = endFrame;
        for (int phone : PHONES) {
            extra["word_phone_list"].append(phone);
            extra["word_score_list"].append(std::to_string(phone) + ",10,0");
        }
        result["word_extra_info"] = extra;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, result);
}

std::vector<SentFinal> KeywordAnswers::Answer(AnswerShape shape, const std::string &text, int tag)
{
    mCalls.Pull();
    std::vector<SentFinal> finals;
    const auto &calls = mCalls.Keyword();
    // Nothing in this loop pulls, so the list stays fixed while answers go out; marks the engine
    // writes in response are found by the next Answer.
    for (size_t at = mUnanswered; at < calls.size(); ++at) {
        if (!calls[at].IsEndMark() || !StillWaiting(calls[at].engine, at)) {
            continue;
        }
        // A held answer is not in the returned finals; ReleaseHeld reports it if it really goes
        // out.
        if (shape == AnswerShape::HELD_FINAL) {
            mHeld.push_back({calls[at].engine, at, tag, Notifications(shape, text)});
        } else if (SendOnce(calls[at].engine, Notifications(shape, text)) > 0) {
            finals.push_back({tag, calls[at].engine});
        }
    }
    // Moves past skipped and held marks too, so no mark is looked at twice.
    mUnanswered = calls.size();
    return finals;
}

size_t KeywordAnswers::LastStart(uint32_t engine) const
{
    const auto &calls = mCalls.Keyword();
    // Runs backwards to find the newest start; the post-decrement in the condition lets index 0 be
    // checked without the unsigned counter wrapping into the loop body.
    for (size_t at = calls.size(); at-- > 0;) {
        if (calls[at].engine == engine && calls[at].operation == "StartRecognize") {
            return at;
        }
    }
    // No start recorded: the list's size stands for none, as no call has that index yet.
    return calls.size();
}

size_t KeywordAnswers::SendOnce(uint32_t engine, std::vector<Notification> notifications)
{
    const size_t start = LastStart(engine);
    const auto sent = mFinalSentAtStart.find(engine);
    // The same start index means the same recognition. A border in the answer still goes out; a
    // new StartRecognize gives a new index and allows a final again.
    if (sent != mFinalSentAtStart.end() && sent->second == start) {
        notifications.erase(std::remove_if(notifications.begin(), notifications.end(),
            [](const Notification &n) { return n.type == KWS2_NOTIFY_FINAL_RESULT; }), notifications.end());
    }
    const size_t finals = Send(engine, notifications);
    // Recorded only when a final was accepted, so a border alone or a refused final leaves the
    // recognition open for a later one.
    if (finals > 0) {
        mFinalSentAtStart[engine] = start;
    }
    return finals;
}

bool KeywordAnswers::StillWaiting(uint32_t engine, size_t mark) const
{
    const auto &calls = mCalls.Keyword();
    // Judges by the calls pulled so far. Further WriteAudio calls do not end the wait, so two
    // marks of one recognition can both be waiting.
    for (size_t at = mark + 1; at < calls.size(); ++at) {
        const auto &call = calls[at];
        if (call.engine == engine &&
            (call.operation == "CancelRecognize" || call.operation == "StopRecognize" ||
                call.operation == "StartRecognize" || call.operation == "DestroyEngine")) {
            return false;
        }
    }
    return true;
}

std::vector<SentFinal> KeywordAnswers::ReleaseHeld(bool newestFirst)
{
    mCalls.Pull();
    std::vector<Held> held;
    // Empties the member first: each held answer gets one chance, whether it is sent or dropped.
    held.swap(mHeld);
    if (newestFirst) {
        held.assign(held.rbegin(), held.rend());
    }
    std::vector<SentFinal> finals;
    for (const auto &answer : held) {
        // When two held answers belong to one recognition, only the first one sent keeps its
        // final, so newestFirst decides whose tag is reported.
        if (StillWaiting(answer.engine, answer.mark) && SendOnce(answer.engine, answer.notifications) > 0) {
            finals.push_back({answer.tag, answer.engine});
        }
    }
    return finals;
}

}  // namespace WakeupFuzz
