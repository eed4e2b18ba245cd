/*
 * Keeps the books of what an enrolment engine owes its host and aborts through Breach when they do
 * not balance. The program's thread opens sessions and counts starts, commits and final answers,
 * while the listener's thread adds the results through Delivered; one mutex guards both sides. Too
 * many results are caught on delivery, missing ones when AwaitResults runs out of time. Changes to
 * the installed files are found by comparing tree digests, and a new digest is accepted only after
 * a successful commit result.
 */
#include "enroll_oracle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "host_oracle.h"
#include "wakeup_engine_types.h"

namespace WakeupFuzz {
namespace {

// The offset basis and prime of the 64-bit FNV-1a hash.
constexpr uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr uint64_t FNV_PRIME = 1099511628211ULL;
// A result delivered this soon after a session began may still be the last session's: the
// worker decides to deliver before it calls the listener.
constexpr std::chrono::milliseconds LATE_DELIVERY {5};
constexpr std::chrono::milliseconds SETTLING {10};

const char *const ONE_RESULT = "each accepted utterance gets exactly one utterance result";
const char *const OWN_COMMIT = "a commit result answers a Commit of the same enrolment";
const char *const COMMIT_ANSWERED = "every accepted Commit gets its commit result";
const char *const INSTALLED = "installed files change only when a commit result reports success";

void Mix(uint64_t &digest, const std::string &bytes)
{
    for (unsigned char byte : bytes) {
        digest = (digest ^ byte) * FNV_PRIME;
    }
    // Without an end mark, the fields "ab", "c" and "a", "bc" would feed in the same bytes and
    // give the same digest.
    digest = (digest ^ 0xFF) * FNV_PRIME;  // ends the field
}

bool Skipped(const std::filesystem::path &relative, const std::vector<std::string> &skipped)
{
    // Only the first part of the path is compared: skipping "work" leaves out work/a/b but keeps
    // backup/work.
    const std::string first = relative.begin() == relative.end() ? std::string() : relative.begin()->string();
    return std::find(skipped.begin(), skipped.end(), first) != skipped.end();
}

}  // namespace

uint64_t TreeDigest(const std::string &root, const std::vector<std::string> &skipped)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path relative = std::filesystem::relative(it->path(), root, error);
        if (!error && !Skipped(relative, skipped) && !it->is_directory(error)) {
            files.push_back(relative);
        }
    }
    // The order of directory iteration is unspecified, so without sorting the same files could
    // give different digests.
    std::sort(files.begin(), files.end());
    uint64_t digest = FNV_OFFSET;
    for (const auto &file : files) {
        Mix(digest, file.string());
        std::ifstream in(std::filesystem::path(root) / file, std::ios::binary);
        Mix(digest, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return digest;
}

void EnrollOracle::NewSession(bool cancelled)
{
    std::lock_guard<std::mutex> guard(mLock);
    Session session;
    session.cancelled = cancelled;
    session.begin = std::chrono::steady_clock::now();
    // Earlier sessions are kept, because a late result may still be credited to the one before.
    mSessions.push_back(session);
}

void EnrollOracle::Count(size_t Session::*counter, int change)
{
    std::lock_guard<std::mutex> guard(mLock);
    // A change of -1 becomes the largest size_t, and the unsigned addition wraps round to a
    // subtraction: 3 becomes 2. The caller withdraws only what it has just counted, so the counter
    // does not fall below zero.
    mSessions.back().*counter += static_cast<size_t>(change);
}

void EnrollOracle::UtteranceStarting() { Count(&Session::utterances, 1); }
void EnrollOracle::UtteranceRefused() { Count(&Session::utterances, -1); }
void EnrollOracle::Committing() { Count(&Session::commits, 1); }
void EnrollOracle::CommitRefused() { Count(&Session::commits, -1); }
void EnrollOracle::FinalAnswered()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mSessions.back().cancelled) {
        ++mSessions.back().due;
    }
}

void EnrollOracle::Stopped()
{
    std::lock_guard<std::mutex> guard(mLock);
    StopLocked(mSessions.back());
}

void EnrollOracle::StopLocked(Session &session)
{
    // Lowers what is owed to what has come: with 3 due and 1 result, due becomes 1. With 2 commits
    // and 1 commit result, commitsStopped becomes 1, so that 1 + 1 covers both. The min keeps the
    // unsigned subtraction from wrapping.
    session.due = std::min(session.due, session.results);
    session.commitsStopped = session.commits - std::min(session.commits, session.commitResults);
}

EnrollOracle::Session &EnrollOracle::OwnerLocked()
{
    // The caller holds mLock and must keep it while using the reference, since NewSession may move
    // the vector's elements.
    Session &current = mSessions.back();
    if (mSessions.size() > 1 && std::chrono::steady_clock::now() - current.begin < LATE_DELIVERY) {
        return mSessions[mSessions.size() - 2];
    }
    return current;
}

void EnrollOracle::Delivered(int event, int param1)
{
    Trace("event " + std::to_string(event) + " (" + std::to_string(param1) + ")");
    {
        std::lock_guard<std::mutex> guard(mLock);
        Session &owner = OwnerLocked();
        if (event == AudioEngine::Wakeup::ENROLL_EVENT_UTTERANCE_RESULT) {
            // Compared with accepted starts, not with due: a result may arrive before the
            // program's thread has reported the final answer behind it.
            if (++owner.results > owner.utterances) {
                Breach(ONE_RESULT, "utterance result " + std::to_string(owner.results) + " of an enrolment with " +
                    std::to_string(owner.utterances) + " accepted utterances");
            }
        } else if (event == AudioEngine::Wakeup::ENROLL_EVENT_COMMIT_RESULT) {
            if (++owner.commitResults > owner.commits) {
                Breach(OWN_COMMIT, "commit result " + std::to_string(owner.commitResults) + " of an enrolment with " +
                    std::to_string(owner.commits) + " accepted commits");
            }
            // Stays set until the next CheckInstalled takes it, even if a failed commit result
            // follows.
            mCommittedSinceCheck = mCommittedSinceCheck || param1 == 1;
        } else if (event == AudioEngine::Wakeup::ENROLL_EVENT_PRUNE_FAILED) {
            // A failed pruning fails the enrolment, and that event is the host's answer: like a
            // stop, it leaves the results still outstanding unowed.
            StopLocked(owner);
        }
    }
    mDelivered.notify_all();
}

void EnrollOracle::CheckInstalled(const std::function<uint64_t()> &digest)
{
    bool committed = false;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Taken and cleared before the digest, so a success that arrives meanwhile is kept for the
        // next check. The digest itself runs without the lock, so file reading does not hold up
        // the listener.
        committed = mCommittedSinceCheck;
        mCommittedSinceCheck = false;
    }
    uint64_t now = digest();
    if (committed) {
        uint64_t before = 0;
        (void)WaitUntil([&] {
            before = now;
            std::this_thread::sleep_for(SETTLING);
            now = digest();
            return now == before;
        });
        std::lock_guard<std::mutex> guard(mLock);
        mInstalled = now;
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    // While an accepted Commit still lacks its result, a changed digest is not judged, as the
    // files may be written before the result is delivered. The baseline stays as it was, so the
    // change is judged by a later check.
    const Session &current = mSessions.back();
    // A success that came while the digest was taken is settled by the next check.
    if (now != mInstalled && !mCommittedSinceCheck && current.commitResults + current.commitsStopped >= current.commits) {
        Breach(INSTALLED, "the installed files changed with no commit reporting success");
    }
}

void EnrollOracle::AwaitResults()
{
    std::unique_lock<std::mutex> lock(mLock);
    // The reference stays valid although waiting gives up the lock: sessions are added only by the
    // program's thread, which is the one waiting here.
    const Session &current = mSessions.back();
    const auto answered = [&] {
        return current.results >= current.due && current.commitResults + current.commitsStopped >= current.commits;
    };
    if (!mDelivered.wait_for(lock, ANSWER_BOUND, answered)) {
        const bool utterances = current.results < current.due;
        Breach(utterances ? ONE_RESULT : COMMIT_ANSWERED, std::to_string(current.due) +
            " utterances got their final result, " + std::to_string(current.results) + " utterance results came; " +
            std::to_string(current.commits) + " commits accepted, " + std::to_string(current.commitResults) +
            " commit results came");
    }
}

}  // namespace WakeupFuzz
