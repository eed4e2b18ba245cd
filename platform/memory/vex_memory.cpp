/*
 * Answers the purge option by trimming the glibc heap, while atomics record each call and can
 * force its result.
 */
#include "vex_memory.h"

#include <malloc.h>

#include <atomic>

#include "../testing/vex_memory_control.h"

namespace {
std::atomic<int> g_forcedResult{0};
std::atomic<int> g_callCount{0};
std::atomic<int> g_lastOption{0};
std::atomic<int> g_lastValue{0};
}  // namespace

extern "C" int VexMallocOption(int option, int value)
{
    g_lastOption = option;
    g_lastValue = value;
    // Counted after the arguments are stored, so a thread that sees the new count also sees
    // arguments at least that recent.
    g_callCount.fetch_add(1);
    const int forced = g_forcedResult.load();
    // A forced call has already been counted; 0 means no override.
    if (forced != 0) {
        return forced;
    }
    if (option != VEX_M_PURGE_THREAD_CACHE) {
        return -1;
    }
    // glibc has no per-thread purge; trimming the heap is the nearest it offers and cannot fail.
    (void)malloc_trim(0);
    return 0;
}

extern "C" void VexMemoryForceResult(int result)
{
    g_forcedResult = result;
}

extern "C" int VexMemoryCallCount(void)
{
    return g_callCount.load();
}

extern "C" int VexMemoryLastOption(void)
{
    return g_lastOption.load();
}

extern "C" int VexMemoryLastValue(void)
{
    return g_lastValue.load();
}
