#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bounds_check.h"

// The bounds-checked copies and fills side by side with the plain calls they guard. The sizes
// cover the inline paths (up to 64 bytes), their edge, one 10 ms frame (320 bytes) and large blocks.
namespace {

const std::vector<int64_t> SIZES = {1, 8, 16, 32, 64, 65, 320, 4096, 65536};

void ApplySizes(benchmark::internal::Benchmark *benchmark)
{
    for (const int64_t size : SIZES) {
        benchmark->Arg(size);
    }
}

// Cache-line aligned buffers: on some processors the platform's large copies slow down many
// times when source and destination sit at different offsets within a cache line, which would
// hide the cost of the checks being measured.
constexpr size_t BUFFER_ALIGNMENT = 64;

struct AlignedBuffer {
    explicit AlignedBuffer(size_t size, char value)
        : data(static_cast<char *>(std::aligned_alloc(BUFFER_ALIGNMENT, RoundUp(size))))
    {
        if (data != nullptr) {
            std::memset(data, value, size);
        }
    }
    ~AlignedBuffer() { std::free(data); }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    static size_t RoundUp(size_t size) { return (size + BUFFER_ALIGNMENT - 1) / BUFFER_ALIGNMENT * BUFFER_ALIGNMENT; }
    char *data;
};

struct Buffers {
    explicit Buffers(size_t size) : source(size, 'a'), dest(size, 0) {}
    AlignedBuffer source;
    AlignedBuffer dest;
};

template <typename Copy>
void RunCopy(benchmark::State &state, Copy copy)
{
    const auto size = static_cast<size_t>(state.range(0));
    Buffers buffers(size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy(buffers.dest.data, size, buffers.source.data, size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_memcpy(benchmark::State &state)
{
    RunCopy(state, [](char *dest, size_t, const char *src, size_t count) { return std::memcpy(dest, src, count); });
}

void BM_memcpy_s(benchmark::State &state)
{
    RunCopy(state, memcpy_s);
}

void BM_memcpy_sOptAsm(benchmark::State &state)
{
    RunCopy(state, memcpy_sOptAsm);
}

template <typename Fill>
void RunFill(benchmark::State &state, Fill fill)
{
    const auto size = static_cast<size_t>(state.range(0));
    AlignedBuffer dest(size, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(fill(dest.data, size, 0x5A, size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_memset(benchmark::State &state)
{
    RunFill(state, [](char *dest, size_t, int c, size_t count) { return std::memset(dest, c, count); });
}

void BM_memset_s(benchmark::State &state)
{
    RunFill(state, memset_s);
}

// The size counts the text and its terminator.
template <typename Copy>
void RunStringCopy(benchmark::State &state, Copy copy)
{
    const auto size = static_cast<size_t>(state.range(0));
    Buffers buffers(size);
    buffers.source.data[size - 1] = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy(buffers.dest.data, size, buffers.source.data));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_strcpy(benchmark::State &state)
{
    RunStringCopy(state, [](char *dest, size_t, const char *src) { return std::strcpy(dest, src); });
}

void BM_strcpy_s(benchmark::State &state)
{
    RunStringCopy(state, strcpy_s);
}

}  // namespace

BENCHMARK(BM_memcpy)->Apply(ApplySizes);
BENCHMARK(BM_memcpy_s)->Apply(ApplySizes);
BENCHMARK(BM_memcpy_sOptAsm)->Apply(ApplySizes);
BENCHMARK(BM_memset)->Apply(ApplySizes);
BENCHMARK(BM_memset_s)->Apply(ApplySizes);
BENCHMARK(BM_strcpy)->Apply(ApplySizes);
BENCHMARK(BM_strcpy_s)->Apply(ApplySizes);
