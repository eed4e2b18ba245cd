/*
 * Lets a test make the n-th heap allocation fail, and records log lines without disturbing that
 * count. The replaced operator new forms and the __wrap_ functions ask ShouldFail before they
 * reach the real allocator. Arm and Disarm drive it through the shared atomics, while two
 * thread-local flags mark a paused thread and the thread that armed. AllocSafeLog does its own
 * bookkeeping under a Pause, so RunAllocFailureRow can fail each allocation of an operation in
 * turn and still check its log.
 */
#include "support/alloc_failure/alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "vex_log_capture.h"

// The program is linked with --wrap for these, so the library's own calls land in the
// __wrap_ functions below and the originals stay reachable as __real_.
extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *pointer, size_t size);
}

namespace {

std::atomic<uint64_t> g_failAt{0};
std::atomic<uint64_t> g_counted{0};
std::atomic<bool> g_fired{false};
std::atomic<bool> g_allThreads{true};
thread_local bool t_paused = false;
thread_local bool t_arming = false;

// Paused or excluded threads leave before the counter moves, so they never shift the numbering.
// fetch_add hands each counted allocation its own n, so one at most matches: armed with 3, calls 1
// and 2 pass, the third fails and later ones pass again.
bool ShouldFail()
{
    if (t_paused || g_failAt.load(std::memory_order_acquire) == 0 ||
        (!t_arming && !g_allThreads.load(std::memory_order_relaxed))) {
        return false;
    }
    const uint64_t n = g_counted.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != g_failAt.load(std::memory_order_relaxed)) {
        return false;
    }
    g_fired.store(true, std::memory_order_relaxed);
    return true;
}

void *Allocate(size_t size)
{
    if (ShouldFail()) {
        return nullptr;
    }
    // Goes to __real_malloc, because the wrapped malloc would ask ShouldFail a second time. A size
    // of 0 becomes 1, since malloc(0) may return null and AllocateOrThrow would take that for a
    // failure.
    return __real_malloc(size == 0 ? 1 : size);
}

void *AllocateOrThrow(size_t size)
{
    void *pointer = Allocate(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

std::mutex g_logMutex;
// Shared by all AllocSafeLog objects, so constructing a second one clears the lines of the first.
std::vector<std::string> g_logLines;

}  // namespace

extern "C" {
void *__wrap_malloc(size_t size)
{
    return ShouldFail() ? nullptr : __real_malloc(size);
}

void *__wrap_calloc(size_t count, size_t size)
{
    return ShouldFail() ? nullptr : __real_calloc(count, size);
}

void *__wrap_realloc(void *pointer, size_t size)
{
    // An injected failure leaves the old block untouched and still owned by the caller, as with a
    // real failed realloc.
    return ShouldFail() ? nullptr : __real_realloc(pointer, size);
}
}

void *operator new(size_t size)
{
    return AllocateOrThrow(size);
}

void *operator new[](size_t size)
{
    return AllocateOrThrow(size);
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size);
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    return Allocate(size);
}

void operator delete(void *pointer) noexcept
{
    // std::free is the right match because the operator new forms above take their memory from
    // malloc.
    std::free(pointer);
}

void operator delete[](void *pointer) noexcept
{
    std::free(pointer);
}

void operator delete(void *pointer, size_t) noexcept
{
    std::free(pointer);
}

void operator delete[](void *pointer, size_t) noexcept
{
    std::free(pointer);
}

void operator delete(void *pointer, const std::nothrow_t &) noexcept
{
    std::free(pointer);
}

void operator delete[](void *pointer, const std::nothrow_t &) noexcept
{
    std::free(pointer);
}

namespace WakeupTest {
namespace AllocFailure {

void Arm(uint64_t failAt, Threads threads)
{
    t_arming = true;
    g_allThreads.store(threads == Threads::ALL, std::memory_order_relaxed);
    g_counted.store(0, std::memory_order_relaxed);
    g_fired.store(false, std::memory_order_relaxed);
    // Stored last with release, paired with the acquire load in ShouldFail: a thread that sees the
    // new number also sees the counter and flags set before it.
    g_failAt.store(failAt, std::memory_order_release);
}

bool Disarm()
{
    g_failAt.store(0, std::memory_order_release);
    // Clears the flag of the calling thread only, so Disarm belongs on the thread that called Arm.
    t_arming = false;
    return g_fired.load(std::memory_order_relaxed);
}

// Keeps the previous state, so that the end of an inner Pause leaves an outer one in force.
Pause::Pause() : mWasPaused(t_paused)
{
    t_paused = true;
}

Pause::~Pause()
{
    t_paused = mWasPaused;
}

}  // namespace AllocFailure

AllocSafeLog::AllocSafeLog()
{
    Reset();
    VexLogSetSink(&AllocSafeLog::Sink, this);
}

AllocSafeLog::~AllocSafeLog()
{
    VexLogSetSink(nullptr, nullptr);
}

void AllocSafeLog::Sink(int, unsigned int, const char *, const char *text, void *)
{
    AllocFailure::Pause pause;
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.emplace_back(text);
}

bool AllocSafeLog::Has(const std::string &text) const
{
    for (const std::string &line : Lines()) {
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> AllocSafeLog::Lines() const
{
    AllocFailure::Pause pause;
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logLines;
}

void AllocSafeLog::Reset()
{
    AllocFailure::Pause pause;
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.clear();
}

void RunAllocFailureRow(const AllocFailureRow &row)
{
    AllocSafeLog log;
    const uint64_t runs = FailEachAllocationInTurn([&](uint64_t failAt) {
        log.Reset();
        return row.attempt(failAt, log);
    });
    // The count includes the final run in which nothing failed: three allocations give 4 runs,
    // none gives 1.
    EXPECT_GT(runs, 1u) << row.name << " made no allocation, so the row tests nothing";
}

std::string AllocFailureRowName(const ::testing::TestParamInfo<AllocFailureRow> &info)
{
    return info.param.name;
}

}  // namespace WakeupTest
