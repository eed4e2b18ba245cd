#ifndef WAKEUP_TEST_ALLOC_FAILURE_H
#define WAKEUP_TEST_ALLOC_FAILURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace WakeupTest {

// Makes one chosen heap allocation fail. Every `operator new` of the test program and every
// malloc/calloc/realloc of the objects it links statically is counted while armed, on every
// thread or only on the thread that armed it; the n-th fails (new throws std::bad_alloc,
// nothrow new and malloc give null).
namespace AllocFailure {

enum class Threads { ALL, ARMING_THREAD };

void Arm(uint64_t failAt, Threads threads = Threads::ALL);
// Stops counting; true when the armed allocation was reached and failed.
bool Disarm();

// The calling thread's allocations are neither counted nor failed while it lives (the test's
// own bookkeeping, such as recording a log line).
class Pause {
public:
    Pause();
    ~Pause();
    Pause(const Pause &) = delete;
    Pause &operator=(const Pause &) = delete;

private:
    bool mWasPaused;
};

}  // namespace AllocFailure

// Records the log lines written while it lives without allocating through the counted path.
class AllocSafeLog {
public:
    AllocSafeLog();
    ~AllocSafeLog();
    AllocSafeLog(const AllocSafeLog &) = delete;
    AllocSafeLog &operator=(const AllocSafeLog &) = delete;

    bool Has(const std::string &text) const;
    std::vector<std::string> Lines() const;
    void Reset();

private:
    static void Sink(int level, unsigned int domain, const char *tag, const char *text, void *context);
};

// Runs `operation` with allocation `failAt` failing; true when that allocation was reached. An
// exception escaping the operation fails the test.
template <typename Operation>
bool RunArmed(uint64_t failAt, Operation operation, AllocFailure::Threads threads = AllocFailure::Threads::ALL)
{
    AllocFailure::Arm(failAt, threads);
    try {
        operation();
    } catch (...) {
        const bool fired = AllocFailure::Disarm();
        ADD_FAILURE() << "an exception left the operation with allocation " << failAt << " failing";
        return fired;
    }
    return AllocFailure::Disarm();
}

// Runs `attempt(failAt)` for failAt = 1, 2, ... until a run ends without its allocation having
// failed. `attempt` arms the failure around the operation itself (set-up and checks unarmed)
// and returns Disarm()'s answer. Returns the number of runs; stops at `maxRuns`.
template <typename Attempt>
uint64_t FailEachAllocationInTurn(Attempt attempt, uint64_t maxRuns = 20000)
{
    uint64_t failAt = 1;
    while (failAt < maxRuns && attempt(failAt)) {
        ++failAt;
    }
    return failAt;
}

// One operation of a table: `attempt` runs it with allocation `failAt` failing (RunArmed),
// checks its outcome and returns whether the allocation failed.
struct AllocFailureRow {
    const char *name;
    std::function<bool(uint64_t failAt, const AllocSafeLog &log)> attempt;
};

// Runs the row once per allocation the operation makes, each failing in turn, with a fresh log
// each run; the operation must allocate at least once.
void RunAllocFailureRow(const AllocFailureRow &row);
std::string AllocFailureRowName(const ::testing::TestParamInfo<AllocFailureRow> &info);

}  // namespace WakeupTest

#endif
