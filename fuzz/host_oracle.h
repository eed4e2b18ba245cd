#ifndef WAKEUP_FUZZ_HOST_ORACLE_H
#define WAKEUP_FUZZ_HOST_ORACLE_H

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace WakeupFuzz {

// How long any host call, Release included, may take.
constexpr std::chrono::milliseconds HOST_CALL_BOUND {2000};
// How long the host waits for an answer it is owed (a result, an init result): installing an
// enrolment syncs its files, which on a loaded machine takes seconds.
constexpr std::chrono::milliseconds ANSWER_BOUND {5000};

// Ends the run: prints the invariant that broke and what showed it, then aborts, so that the
// fuzzer keeps the input and a replay fails.
[[noreturn]] void Breach(const std::string &invariant, const std::string &detail);

// Prints a line of the program's course on standard error when WAKEUP_FUZZ_TRACE is set, for
// reading a finding's replay.
void Trace(const std::string &line);

// Breaches when the scope (one host call) lasts longer than HOST_CALL_BOUND.
class CallTimer {
public:
    explicit CallTimer(const char *call) : mCall(call), mBegin(std::chrono::steady_clock::now()) {}
    ~CallTimer();
    CallTimer(const CallTimer &) = delete;
    CallTimer &operator=(const CallTimer &) = delete;

private:
    const char *mCall;
    std::chrono::steady_clock::time_point mBegin;
};

template <typename Call>
auto Timed(const char *name, Call &&call) -> decltype(call())
{
    const CallTimer timer(name);
    return call();
}

// Shared by one engine's listener and its host: once Release returned, a listener call breaches
// until the host initialises the engine again (an engine may take Init after Release).
class ReleaseGuard {
public:
    void ReleaseReturned() { mReleased = true; }
    void Initialising() { mReleased = false; }
    void ListenerCalled(const std::string &what) const
    {
        if (mReleased) {
            Breach("no listener call after Release returned", what);
        }
    }

private:
    std::atomic<bool> mReleased {false};
};

// A program's Init of its host, which may have been released (released: the program's record of
// that): listener calls are allowed from the attempt on, but a refused attempt on a released host
// may have set up library state again, so the program still ends with a Release of its own, after
// which the guard breaches again.
template <typename Init>
int GuardedInit(ReleaseGuard &guard, bool &released, Init init)
{
    guard.Initialising();
    const bool wasReleased = released;
    released = false;
    const int result = Timed("Init", init);
    if (result != 0 && wasReleased) {
        guard.ReleaseReturned();
    }
    return result;
}

template <typename Release>
void GuardedRelease(ReleaseGuard &guard, bool &released, Release release)
{
    Timed("Release", release);
    guard.ReleaseReturned();
    released = true;
}

// How long a program may run its steps before it ends with Release: one run of the fuzzer must
// stay well inside its time-out, even for a program of slow waits.
constexpr std::chrono::milliseconds PROGRAM_BUDGET {4000};

// Waits until done() holds or the bound passed; gives done()'s last answer.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds bound = ANSWER_BOUND)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace WakeupFuzz

#endif
