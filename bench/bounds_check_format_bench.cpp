/*
 * Times sprintf_s and snprintf_s against std::snprintf by writing the same arguments into a stack
 * buffer. One macro use makes and registers a function per formatter, and they share one templated
 * loop, so only the formatting call differs. The varying arguments come from volatile globals.
 */
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bounds_check.h"

// The bounds-checked formatted output side by side with glibc's snprintf on the formats the
// engines and the report writers use.
namespace {

constexpr size_t DEST_SIZE = 256;

template <typename Print>
void RunFormat(benchmark::State &state, Print print)
{
    char dest[DEST_SIZE];
    for (auto _ : state) {
        // The returned length is kept alive and the clobber makes the text in dest count as read,
        // so the compiler can't drop the call.
        benchmark::DoNotOptimize(print(dest));
        benchmark::ClobberMemory();
    }
}

// Here the pointer is volatile, not the characters; a load on every call stops the compiler from
// folding the formatting into a constant.
const char *volatile g_text = "keyword_spotting";
volatile int g_number = -1234567;
volatile unsigned g_hex = 0xbeef;
volatile double g_score = 0.87125;

// The format string travels as the first of the variadic arguments. The count DEST_SIZE - 1 leaves
// one byte for the terminator, and the last line has no semicolon because the use supplies it.
#define FORMAT_BENCHMARKS(label, ...)                                                                     \
    void BM_snprintf_##label(benchmark::State &state)                                                      \
    {                                                                                                      \
        RunFormat(state, [](char *dest) { return std::snprintf(dest, DEST_SIZE, __VA_ARGS__); });         \
    }                                                                                                      \
    void BM_sprintf_s_##label(benchmark::State &state)                                                     \
    {                                                                                                      \
        RunFormat(state, [](char *dest) { return sprintf_s(dest, DEST_SIZE, __VA_ARGS__); });             \
    }                                                                                                      \
    void BM_snprintf_s_##label(benchmark::State &state)                                                    \
    {                                                                                                      \
        RunFormat(state, [](char *dest) { return snprintf_s(dest, DEST_SIZE, DEST_SIZE - 1, __VA_ARGS__); }); \
    }                                                                                                      \
    BENCHMARK(BM_snprintf_##label);                                                                        \
    BENCHMARK(BM_sprintf_s_##label);                                                                       \
    BENCHMARK(BM_snprintf_s_##label)

FORMAT_BENCHMARKS(int, "%d", g_number);
FORMAT_BENCHMARKS(string, "%s", g_text);
FORMAT_BENCHMARKS(hex, "%08x", g_hex);
// The precision comes from the argument 3, so 0.87125 prints as 0.871.
FORMAT_BENCHMARKS(float, "%.*f", 3, g_score);
FORMAT_BENCHMARKS(log_line, "%s<%d>: state %u name %s score %.2f", "Process", 123, g_hex, g_text, g_score);

}  // namespace
