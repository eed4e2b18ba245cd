#ifndef BENCH_SUPPORT_COUNTING_NEW_H
#define BENCH_SUPPORT_COUNTING_NEW_H

// Replaces the global operator new of a benchmark executable with one that counts the
// allocations of the calling thread in tAllocations. Include it in one source per executable.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
thread_local uint64_t tAllocations = 0;
}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size)
{
    ++tAllocations;
    if (void *memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

#endif
