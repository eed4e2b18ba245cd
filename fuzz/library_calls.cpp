/*
 * Keeps local copies of what both scripted libraries recorded, so a program can count calls, match
 * answers and prove silence after Release. New calls arrive only through Pull; the counts and
 * lists show the state at the last one, while Mark and CheckNoneSinceMark pull for themselves.
 */
#include "library_calls.h"

#include <array>

#include "host_oracle.h"
#include "kws_script.h"
#include "vpr_script.h"

namespace WakeupFuzz {

using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Vpr::Testing::VprScript;

int AudioTag(const std::vector<int16_t> &samples)
{
    constexpr size_t TAGS = 16;
    constexpr size_t AGREEING_OF_TEN = 9;
    std::array<size_t, TAGS> seen {};
    size_t counted = 0;
    for (int16_t sample : samples) {
        // The engine may silence pulses before verification: zeros tell nothing.
        if (sample != 0) {
            // The cast makes negative samples give their low four bits: -3997 is 0xF063, so tag 3.
            ++seen[static_cast<uint16_t>(sample) % TAGS];
            ++counted;
        }
    }
    for (size_t tag = 0; tag < TAGS; ++tag) {
        // Whole-number form of nine in ten: of 64 counted samples 58 must agree, as 570 is below
        // 576. No two tags can both reach that.
        if (counted > 0 && seen[tag] * 10 >= counted * AGREEING_OF_TEN) {
            return static_cast<int>(tag);
        }
    }
    return -1;
}

void LibraryCalls::Pull()
{
    // The copy's size is the index of the next call to fetch, so entries must never be removed
    // from it.
    for (auto &call : KwsScript::CallsSince(mKeyword.size())) {
        mKeyword.push_back({call.engine, std::move(call.operation), call.count});
    }
    for (auto &call : VprScript::CallsSince(mVoicePrint.size())) {
        VoicePrintCall slim {std::move(call.operation), call.answerArg, std::move(call.answerText), -1};
        // With any other number of buffers the tag stays -1.
        if (slim.operation == "Verify" && call.buffers.size() == 1) {
            slim.audioTag = AudioTag(call.buffers[0].samples);
            Trace("verify answered " + std::to_string(slim.answerArg) + ", audio tag " + std::to_string(slim.audioTag));
        }
        mVoicePrint.push_back(std::move(slim));
    }
}

size_t LibraryCalls::KeywordCount(const std::string &operation, size_t first) const
{
    size_t count = 0;
    for (size_t at = first; at < mKeyword.size(); ++at) {
        count += mKeyword[at].operation == operation ? 1 : 0;
    }
    return count;
}

size_t LibraryCalls::VoicePrintCount(const std::string &operation) const
{
    size_t count = 0;
    for (const auto &call : mVoicePrint) {
        count += call.operation == operation ? 1 : 0;
    }
    return count;
}

void LibraryCalls::Mark()
{
    // Takes in calls recorded before this moment, so that they are not blamed later.
    Pull();
    mKeywordMark = mKeyword.size();
    mVoicePrintMark = mVoicePrint.size();
}

void LibraryCalls::CheckNoneSinceMark()
{
    Pull();
    if (mKeyword.size() > mKeywordMark) {
        // The mark is the index of the first later call, which the report names.
        Breach("no library call after Release returned", "keyword " + mKeyword[mKeywordMark].operation);
    }
    if (mVoicePrint.size() > mVoicePrintMark) {
        Breach("no library call after Release returned", "voice print " + mVoicePrint[mVoicePrintMark].operation);
    }
}

}  // namespace WakeupFuzz
