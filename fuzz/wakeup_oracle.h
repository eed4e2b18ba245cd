#ifndef WAKEUP_FUZZ_WAKEUP_ORACLE_H
#define WAKEUP_FUZZ_WAKEUP_ORACLE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "library_calls.h"

namespace WakeupFuzz {

// One EVENT_WAKEUP_RESULT as the host got it.
struct WakeupResult {
    int param1 = 0;
    int param2 = 0;
    std::string text;
};

// What a result shows of its origin: the tag of the keyword answer it came from (-1: none
// shown) and, with the voice print on, the confidence grade it was decided with (-1: none).
struct ResultOrigin {
    int tag = -1;
    int grade = -1;
};
using OriginReader = ResultOrigin (*)(const WakeupResult &result);

// The grade the engines' decision gives a verification answer (by GRADE_THRESHOLDS of the
// targets' configuration): 0 rejected, 5 verified without a valid score.
int GradeOfAnswer(int32_t verified, const std::string &text);

// What the host may observe of a wake-up engine's recognitions. The program's thread marks
// the epochs (Init, each accepted Start, Cancel, Release) and the final results it had the
// keyword library send; listeners report the results. Results are counted to the epoch their
// keyword answer's tag names, or else to the epoch they arrive in.
class WakeupOracle {
public:
    WakeupOracle(OriginReader reader, bool vprInUse);

    // The tag of the running epoch, for its audio and keyword answers.
    int Tag() const;
    // The calls of both libraries recorded when the epoch began.
    void NewEpoch(bool continuous, size_t keywordCalls, size_t voicePrintCalls);
    // A final result with that tag went to the keyword engine with that serial.
    void FinalAnswered(int tag, uint32_t engine);
    // Verification answers of the running epoch may come late.
    void VoicePrintHeld();
    // A refused Init failed the engine in the running epoch (as the engines' Init rule has
    // it): what that recognition decides afterwards is not held to its verdict.
    void EngineFailed();
    // Checks the results delivered so far against the libraries' calls, which it pulls after
    // taking those results: every call a result came from is recorded by then.
    void Check(LibraryCalls &calls);
    // Waits for the result the running epoch owes, when it owes one.
    void AwaitResult();

    void Delivered(const WakeupResult &result);

private:
    struct Epoch {
        bool continuous = false;
        bool due = false;
        bool held = false;
        bool failed = false;
        size_t results = 0;
        size_t keywordCalls = 0;
        size_t voicePrintCalls = 0;
        std::vector<uint32_t> answeredEngines;
        std::chrono::steady_clock::time_point begin;
    };
    struct Delivery {
        WakeupResult result;
        ResultOrigin origin;
        size_t epoch = 0;
        size_t keywordCallsAtArrival = 0;
    };

    size_t EpochOfTagLocked(int tag) const;
    size_t EpochOfDeliveryLocked(const ResultOrigin &origin) const;
    void CheckNotCrossed(const Delivery &delivery, const std::vector<KeywordCall> &calls) const;
    void CheckVerdict(const Delivery &delivery, const std::vector<VoicePrintCall> &calls) const;

    OriginReader mReader;
    bool mVprInUse;
    mutable std::mutex mLock;
    std::condition_variable mDelivered;
    std::vector<Epoch> mEpochs;
    std::vector<Delivery> mUnchecked;
};

}  // namespace WakeupFuzz

#endif
