/*
 * Compares sscanf_s with the standard std::sscanf on three constant inputs: a lone number, a lone
 * word and a log line. Each iteration does one scan and passes both the return value and a scanned
 * variable to DoNotOptimize, so the compiler cannot drop the work. The registrations at the end
 * give both sides of a pair the same prefix, which puts their times next to each other.
 */
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bounds_check.h"

namespace {

constexpr char NUMBER_TEXT[] = "-1234567";
constexpr char WORD_TEXT[] = "abcdefghijklmnop";
constexpr char LOG_LINE[] = "417 kws_result 3 0.8125 score of the first stage";

void ScanNumberOurs(benchmark::State &state)
{
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sscanf_s(NUMBER_TEXT, "%d", &value));
        benchmark::DoNotOptimize(value);
    }
}

void ScanNumberGlibc(benchmark::State &state)
{
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::sscanf(NUMBER_TEXT, "%d", &value));
        benchmark::DoNotOptimize(value);
    }
}

void ScanWordOurs(benchmark::State &state)
{
    char word[32];
    for (auto _ : state) {
        // Here %s takes two arguments, the buffer and its size. The size is read from the variadic
        // list as an unsigned int, so the size_t that sizeof yields has to be cast.
        benchmark::DoNotOptimize(sscanf_s(WORD_TEXT, "%s", word, static_cast<unsigned>(sizeof(word))));
        benchmark::DoNotOptimize(word);
    }
}

void ScanWordGlibc(benchmark::State &state)
{
    char word[32];
    for (auto _ : state) {
        // 31 characters and the terminator fill word[32]; the 16 letters of WORD_TEXT fit either
        // way.
        benchmark::DoNotOptimize(std::sscanf(WORD_TEXT, "%31s", word));
        benchmark::DoNotOptimize(word);
    }
}

void ScanMixedLineOurs(benchmark::State &state)
{
    int id = 0;
    char tag[32];
    unsigned stage = 0;
    float score = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sscanf_s(LOG_LINE, "%d %s %u %f", &id, tag, static_cast<unsigned>(sizeof(tag)), &stage, &score));
        benchmark::DoNotOptimize(score);
    }
}

void ScanMixedLineGlibc(benchmark::State &state)
{
    int id = 0;
    char tag[32];
    unsigned stage = 0;
    float score = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::sscanf(LOG_LINE, "%d %31s %u %f", &id, tag, &stage, &score));
        benchmark::DoNotOptimize(score);
    }
}

}  // namespace

BENCHMARK(ScanNumberOurs)->Name("ScanNumber/ours");
BENCHMARK(ScanNumberGlibc)->Name("ScanNumber/glibc");
BENCHMARK(ScanWordOurs)->Name("ScanWord/ours");
BENCHMARK(ScanWordGlibc)->Name("ScanWord/glibc");
BENCHMARK(ScanMixedLineOurs)->Name("ScanMixedLine/ours");
BENCHMARK(ScanMixedLineGlibc)->Name("ScanMixedLine/glibc");
