#ifndef WAKEUP_FUZZ_ENROLL_ORACLE_H
#define WAKEUP_FUZZ_ENROLL_ORACLE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace WakeupFuzz {

// A digest of every file below root except those under the names skipped: paths, sizes and
// bytes, so equal digests mean the same files byte for byte.
uint64_t TreeDigest(const std::string &root, const std::vector<std::string> &skipped);

// What the host may observe of an enrolment engine. The program's thread marks the sessions
// (an accepted Init, Cancel, Release), accepted Starts and Commits, the final results it had
// the keyword library send, and the digest of the installed files after every step; the
// listener reports the utterance and commit results.
class EnrollOracle {
public:
    explicit EnrollOracle(uint64_t installed) : mInstalled(installed) {}

    // cancelled: begun by Cancel or Release. A cancelled enrolment still takes Start but tells
    // the host nothing until the next Init (the engine's rule): its utterances owe no result.
    void NewSession(bool cancelled);
    // Told before the call, since its results may come before it returns; Refused withdraws it.
    void UtteranceStarting();
    void UtteranceRefused();
    void Committing();
    void CommitRefused();
    void FinalAnswered();
    // Stop ended the libraries' work: what was owed until now is not awaited any more.
    void Stopped();
    // Checks the installed files (digest() gives their digest): they change only with a commit
    // result that reports success. After one, the set is taken once it stopped changing: the
    // engine finishes its backups after the result.
    void CheckInstalled(const std::function<uint64_t()> &digest);
    // Waits until every utterance of the session whose final result came has its result, and
    // every accepted Commit its commit result.
    void AwaitResults();

    void Delivered(int event, int param1);

private:
    struct Session {
        bool cancelled = false;
        size_t utterances = 0;
        size_t due = 0;
        size_t results = 0;
        size_t commits = 0;
        size_t commitResults = 0;
        size_t commitsStopped = 0;
        std::chrono::steady_clock::time_point begin;
    };

    Session &OwnerLocked();
    static void StopLocked(Session &session);
    void Count(size_t Session::*counter, int change);

    std::mutex mLock;
    std::condition_variable mDelivered;
    std::vector<Session> mSessions {Session {}};
    uint64_t mInstalled;
    bool mCommittedSinceCheck = false;
};

}  // namespace WakeupFuzz

#endif
