/*
 * Sorts wake-up results into epochs and breaks the run when a result is doubled, missing, late or
 * decided with another recognition's verdict. Delivered counts a result as it arrives and queues
 * it; Check later judges the queue against the recorded library calls. Epochs are appended and
 * never removed, so an index stored with a result stays valid. mLock guards the epochs and the
 * queue, and the methods ending in Locked expect it to be held already.
 */
#include "wakeup_oracle.h"

#include <algorithm>

#include "host_oracle.h"
#include "json_text.h"
#include "kws_script.h"
#include "wakeup_engine_types.h"
#include "wakeup_params.h"

namespace WakeupFuzz {
namespace {

constexpr int TAGS = 16;
constexpr int GRADE_NO_SCORE_PASSED = 5;
// An untagged result delivered this soon after an epoch began may still be the last epoch's:
// the worker decides to deliver before it calls the listener.
constexpr std::chrono::milliseconds LATE_DELIVERY {50};

const char *const AT_MOST_ONE = "each recognition delivers at most one wake-up result";
const char *const EXACTLY_ONE =
    "a recognition that ended with the end of audio, where the final result ends it, delivers one wake-up result";
const char *const NOT_CROSSED = "no wake-up result crosses a Cancel into the next recognition";
const char *const OWN_VERDICT = "a wake-up result with the voice print on uses its own recognition's verdict";

std::string Describe(const WakeupResult &result)
{
    return "result (" + std::to_string(result.param1) + ", " + std::to_string(result.param2) + ")";
}

}  // namespace

int GradeOfAnswer(int32_t verified, const std::string &text)
{
    if (verified == 0) {
        return 0;
    }
    const Json::Value root = ParseJsonText(text);
    const bool valid = root.isObject() && root["IsConfidenceScoreValid"].isBool() &&
        root["IsConfidenceScoreValid"].asBool();
    if (!valid) {
        return GRADE_NO_SCORE_PASSED;
    }
    // A valid flag without a numeric score falls below the lowest border and ends as grade 1.
    const float score = root["ConfidenceScore"].isNumeric() ? root["ConfidenceScore"].asFloat() : -10.0f;
    int grade = 1;
    for (float threshold : GRADE_THRESHOLDS) {
        if (score < threshold) {
            break;
        }
        ++grade;
    }
    return grade;
}

WakeupOracle::WakeupOracle(OriginReader reader, bool vprInUse) : mReader(reader), mVprInUse(vprInUse)
{
    // Epoch 0 exists before any host call, so back() and size() - 1 have an epoch to name from the
    // start.
    Epoch first;
    first.begin = std::chrono::steady_clock::now();
    mEpochs.push_back(first);
}

int WakeupOracle::Tag() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return static_cast<int>((mEpochs.size() - 1) % TAGS);
}

void WakeupOracle::NewEpoch(bool continuous, size_t keywordCalls, size_t voicePrintCalls)
{
    std::lock_guard<std::mutex> guard(mLock);
    Epoch epoch;
    epoch.continuous = continuous;
    epoch.keywordCalls = keywordCalls;
    epoch.voicePrintCalls = voicePrintCalls;
    epoch.begin = std::chrono::steady_clock::now();
    mEpochs.push_back(epoch);
}

// Searches from the newest epoch back, because tags repeat after 16: with epochs 0 to 19, tag 3
// names 19 and tag 4 names 4. A tag that no epoch has falls to the running one.
size_t WakeupOracle::EpochOfTagLocked(int tag) const
{
    for (size_t at = mEpochs.size(); at-- > 0;) {
        if (static_cast<int>(at % TAGS) == tag) {
            return at;
        }
    }
    return mEpochs.size() - 1;
}

void WakeupOracle::FinalAnswered(int tag, uint32_t engine)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Looked up by tag, since a held answer may be released in a later epoch; the result is owed
    // by the epoch the tag names.
    Epoch &epoch = mEpochs[EpochOfTagLocked(tag)];
    epoch.due = true;
    epoch.answeredEngines.push_back(engine);
}

void WakeupOracle::VoicePrintHeld()
{
    std::lock_guard<std::mutex> guard(mLock);
    // The mark stays with the epoch, even when answers are let through again.
    mEpochs.back().held = true;
}

void WakeupOracle::EngineFailed()
{
    std::lock_guard<std::mutex> guard(mLock);
    mEpochs.back().failed = true;
}

size_t WakeupOracle::EpochOfDeliveryLocked(const ResultOrigin &origin) const
{
    if (origin.tag >= 0) {
        return EpochOfTagLocked(origin.tag);
    }
    const size_t current = mEpochs.size() - 1;
    // An untagged result 20 ms into epoch 3 goes to epoch 2 if that one is due a result and has
    // none; otherwise it counts for epoch 3.
    if (current > 0 && std::chrono::steady_clock::now() - mEpochs[current].begin < LATE_DELIVERY &&
        mEpochs[current - 1].due && mEpochs[current - 1].results == 0) {
        return current - 1;
    }
    return current;
}

// A tagged result must not come after the keyword engine that answered it started a later
// recognition: the engine's worker records that start and calls the listener on one thread, so
// a result still on its way from before the start arrives before it.
void WakeupOracle::CheckNotCrossed(const Delivery &delivery, const std::vector<KeywordCall> &calls) const
{
    if (delivery.origin.tag < 0 || delivery.epoch + 1 >= mEpochs.size()) {
        return;
    }
    const auto &engines = mEpochs[delivery.epoch].answeredEngines;
    // Judges only calls recorded between the next epoch's start and the arrival: with 14 calls at
    // that start and 17 at arrival, entries 14 to 16. Later calls say nothing about this result.
    const size_t end = std::min(delivery.keywordCallsAtArrival, calls.size());
    for (size_t at = mEpochs[delivery.epoch + 1].keywordCalls; at < end; ++at) {
        if (calls[at].operation == "StartRecognize" &&
            std::find(engines.begin(), engines.end(), calls[at].engine) != engines.end()) {
            Breach(NOT_CROSSED, Describe(delivery.result) + " of epoch " + std::to_string(delivery.epoch) +
                " came after its keyword engine started a later recognition");
        }
    }
}

void WakeupOracle::Delivered(const WakeupResult &result)
{
    // Read before anything else, so that calls made while the result is parsed do not count as
    // made before it arrived.
    const size_t keywordCalls = AudioEngine::Speech::Asr::Testing::KwsScript::CallCount();
    const ResultOrigin origin = mReader(result);
    Trace(Describe(result) + " tag " + std::to_string(origin.tag) + " grade " + std::to_string(origin.grade));
    {
        std::lock_guard<std::mutex> guard(mLock);
        const size_t epoch = EpochOfDeliveryLocked(origin);
        Epoch &owner = mEpochs[epoch];
        ++owner.results;
        if (owner.results > 1 && !owner.continuous) {
            Breach(AT_MOST_ONE, Describe(result) + " is result " + std::to_string(owner.results) + " of epoch " +
                std::to_string(epoch));
        }
        mUnchecked.push_back({result, origin, epoch, keywordCalls});
    }
    mDelivered.notify_all();
}

void WakeupOracle::CheckVerdict(const Delivery &delivery, const std::vector<VoicePrintCall> &calls) const
{
    const Epoch &epoch = mEpochs[delivery.epoch];
    if (!mVprInUse || delivery.origin.tag < 0 || delivery.origin.grade < 0 || epoch.failed) {
        return;
    }
    std::vector<const VoicePrintCall *> own;
    bool untagged = false;
    // Runs to the end of the calls, not to the next epoch's start, because a verification may be
    // recorded after the program moved on; the tag separates this epoch's own from the others.
    for (size_t at = epoch.voicePrintCalls; at < calls.size(); ++at) {
        if (calls[at].operation == "Verify") {
            untagged = untagged || calls[at].audioTag < 0;
            if (calls[at].audioTag == delivery.origin.tag) {
                own.push_back(&calls[at]);
            }
        }
    }
    Trace("epoch " + std::to_string(delivery.epoch) + ": " + std::to_string(own.size()) + " verifications of its own");
    const WakeupResult &result = delivery.result;
    if (own.empty()) {
        // Grades 1 to 4 need a valid score, which only a verification answer gives; audio of
        // mixed tags leaves unknown whose verification it was.
        const bool scored = delivery.origin.grade >= 1 && delivery.origin.grade < GRADE_NO_SCORE_PASSED;
        if (result.param1 == 1 && scored && !untagged) {
            Breach(OWN_VERDICT, "woken with grade " + std::to_string(delivery.origin.grade) + " in epoch " +
                std::to_string(delivery.epoch) + ", which verified none of its audio");
        }
        return;
    }
    // Own verified answers with valid scores of 0.2 and 0.6 allow grades 2 and 4; waking with
    // grade 3 then matches neither.
    const auto usedOwn = [&](const VoicePrintCall *call) {
        return call->answerArg == 1 && GradeOfAnswer(call->answerArg, call->answerText) == delivery.origin.grade;
    };
    const auto verified = [](const VoicePrintCall *call) { return call->answerArg == 1; };
    if (result.param1 == 1 && std::none_of(own.begin(), own.end(), usedOwn)) {
        Breach(OWN_VERDICT, "woken with grade " + std::to_string(delivery.origin.grade) + " in epoch " +
            std::to_string(delivery.epoch) + ", which no verdict of its own verification gives");
    }
    // One refused verification among its own is enough to justify the rejection. A held epoch is
    // excused, since its answers may have come too late to count.
    if (result.param1 == 0 && result.param2 == AudioEngine::Wakeup::ERR_VPR_REJECTED && !epoch.held &&
        std::all_of(own.begin(), own.end(), verified)) {
        Breach(OWN_VERDICT, "rejected in epoch " + std::to_string(delivery.epoch) +
            " although its own verification verified");
    }
}

void WakeupOracle::Check(LibraryCalls &calls)
{
    std::vector<Delivery> batch;
    {
        std::lock_guard<std::mutex> guard(mLock);
        batch.swap(mUnchecked);
    }
    // Pulled with mLock free, so listeners can go on delivering; what arrives meanwhile waits for
    // the next Check.
    calls.Pull();
    std::lock_guard<std::mutex> guard(mLock);
    for (const auto &delivery : batch) {
        CheckNotCrossed(delivery, calls.Keyword());
        CheckVerdict(delivery, calls.VoicePrint());
    }
}

void WakeupOracle::AwaitResult()
{
    std::unique_lock<std::mutex> lock(mLock);
    const size_t current = mEpochs.size() - 1;
    if (!mEpochs[current].due || mEpochs[current].continuous) {
        return;
    }
    // wait_for gives up mLock while waiting, which lets Delivered count the result. One already
    // counted ends the wait at once.
    if (!mDelivered.wait_for(lock, ANSWER_BOUND, [&] { return mEpochs[current].results > 0; })) {
        Breach(EXACTLY_ONE, "epoch " + std::to_string(current) + " got its final result and delivered nothing in " +
            std::to_string(ANSWER_BOUND.count()) + " ms");
    }
}

}  // namespace WakeupFuzz
