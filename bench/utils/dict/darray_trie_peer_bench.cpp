// The dictionary trie next to std::unordered_map on one generated list of 100,000 words:
// lookups of present and absent words, loading the pair, and building the trie.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "darray_trie.h"
#include "trie_utils.h"
#include "utils/dict/key_lists.h"

using AudioEngine::Speech::Utils::DArrayTrie;
using AudioEngine::Speech::Utils::TrieUtils;

namespace {
// The fixed count and seeds make runs comparable, since the words and the query order do not vary
// by chance.
constexpr size_t WORD_NUM = 100000;
constexpr uint32_t WORD_SEED = 2024;
constexpr uint32_t ABSENT_SEED = 4048;
constexpr uint32_t SHUFFLE_SEED = 7;

// The input shared by the trie and the map. values[i] belongs to sorted[i], while queries has an
// order of its own and must not be paired with values by index.
struct WordList {
    std::vector<std::string> sorted;   // build order
    std::vector<int32_t> values;       // heap offsets, in build order
    std::vector<std::string> queries;  // the same words, shuffled
    std::vector<std::string> absent;   // words not in the list
    std::string heap;
};

// A directory of this process's own under the temporary folder, removed with its files.
class BenchDir {
public:
    // The name depends only on the process id, so two objects alive at once would share one
    // folder, and the first one destroyed would remove the files of both.
    BenchDir()
        : mPath(std::filesystem::temp_directory_path() / ("darray_trie_bench_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(mPath);
    }
    ~BenchDir()
    {
        // With an error_code a failed removal is reported there instead of thrown; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    std::string File(const std::string &name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

// Generated at the first call and kept until exit. The benchmarks call it before their timed
// loops, so making the words is not measured.
const WordList &Words()
{
    static const WordList list = [] {
        WordList words;
        // One request for 200,000 words is cut in half: the first 100,000 form the dictionary, the
        // rest the absent queries. This relies on the generator returning at least WORD_NUM words
        // and no word twice, or an absent query could be a hit.
        std::vector<std::string> generated = WakeupTest::DictionaryWords(WORD_NUM * 2, WORD_SEED);
        words.queries.assign(generated.begin(), generated.begin() + WORD_NUM);
        words.absent.assign(generated.begin() + WORD_NUM, generated.end());
        words.sorted = words.queries;
        std::sort(words.sorted.begin(), words.sorted.end());
        for (size_t i = 0; i < words.sorted.size(); ++i) {
            // The offset is taken before the entry is appended. An entry is 9 characters and a
            // zero byte, so the values run 0, 10, 20 and so on up to 999,990.
            words.values.push_back(static_cast<int32_t>(words.heap.size()));
            words.heap += "pin\tp i n";
            // Appending the literal stops at its terminator, so the zero that ends the entry is
            // added by hand.
            words.heap.push_back('\0');
        }
        std::shuffle(words.queries.begin(), words.queries.end(), std::mt19937(SHUFFLE_SEED));
        return words;
    }();
    return list;
}

const DArrayTrie &BuiltTrie()
{
    // Built once and never deleted, so the benchmarks share one trie and no teardown runs at exit.
    static const DArrayTrie *trie = [] {
        auto *built = new DArrayTrie();
        (void)built->Build(Words().sorted.size(), Words().sorted, Words().values.data());
        return built;
    }();
    return *trie;
}

const std::unordered_map<std::string, int> &FilledMap()
{
    static const auto *map = [] {
        auto *filled = new std::unordered_map<std::string, int>();
        for (size_t i = 0; i < Words().sorted.size(); ++i) {
            filled->emplace(Words().sorted[i], Words().values[i]);
        }
        return filled;
    }();
    return *map;
}

// One iteration looks up the whole key list. The results go into a sum that is consumed once per
// pass, which keeps every lookup alive without a barrier after each key.
void SearchTrie(benchmark::State &state, const std::vector<std::string> &keys)
{
    const DArrayTrie &trie = BuiltTrie();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string &key : keys) {
            sum += trie.Search(key);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items are single lookups: 10 iterations over 100,000 keys count as 1,000,000.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void SearchMap(benchmark::State &state, const std::vector<std::string> &keys)
{
    const auto &map = FilledMap();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string &key : keys) {
            const auto found = map.find(key);
            // A missing key adds -1, so a pass over 100,000 words that are all absent sums to
            // -100,000.
            sum += found == map.end() ? -1 : found->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void SearchHitOurs(benchmark::State &state)
{
    SearchTrie(state, Words().queries);
}

void SearchHitMap(benchmark::State &state)
{
    SearchMap(state, Words().queries);
}

void SearchAbsentOurs(benchmark::State &state)
{
    SearchTrie(state, Words().absent);
}

void SearchAbsentMap(benchmark::State &state)
{
    SearchMap(state, Words().absent);
}

void LoadOurs(benchmark::State &state)
{
    // Lives until the function returns, so the files outlast the loop and are also removed on the
    // early returns.
    BenchDir dir;
    const std::string triePath = dir.File("chn-darts.dic");
    const std::string heapPath = dir.File("chn_heap");
    std::ofstream heap(heapPath, std::ios::binary);
    heap << Words().heap;
    // Closing flushes what is still buffered, and a failed flush shows in the stream state tested
    // next; testing before the close could miss it.
    heap.close();
    if (!heap || BuiltTrie().Save(triePath) != 0) {
        state.SkipWithError("cannot write the pair");
        return;
    }
    TrieUtils dictionary;
    for (auto _ : state) {
        if (!dictionary.TrieChnOpen(triePath, heapPath)) {
            state.SkipWithError("cannot open the pair");
            return;
        }
        // Only the open is timed. The close runs with the clock stopped and readies the same
        // object for the next pass.
        state.PauseTiming();
        dictionary.TrieChnClose();
        state.ResumeTiming();
    }
}

// The map's side of the load reads no file: it is refilled from the lists in memory. Nothing is
// reserved, so rehashing during growth is part of the time.
void LoadMap(benchmark::State &state)
{
    const WordList &words = Words();
    for (auto _ : state) {
        std::unordered_map<std::string, int> map;
        for (size_t i = 0; i < words.sorted.size(); ++i) {
            map.emplace(words.sorted[i], words.values[i]);
        }
        benchmark::DoNotOptimize(map);
        state.PauseTiming();
        // Frees the nodes while the clock is stopped; left to the destructor at the end of the
        // pass, that work would be timed.
        map = {};
        state.ResumeTiming();
    }
}

void BuildOurs(benchmark::State &state)
{
    const WordList &words = Words();
    for (auto _ : state) {
        DArrayTrie trie;
        if (trie.Build(words.sorted.size(), words.sorted, words.values.data()) != 0) {
            state.SkipWithError("build failed");
            return;
        }
        benchmark::DoNotOptimize(trie);
    }
    BenchDir dir;
    const std::string path = dir.File("trie.dic");
    // Saves the shared trie, built from the same words, after the loop so that the file work is
    // not timed. The counter is the file size in 32-bit units: 4,000,000 bytes would give
    // 1,000,000 cells.
    if (BuiltTrie().Save(path) == 0) {
        state.counters["cells"] = static_cast<double>(std::filesystem::file_size(path) / sizeof(uint32_t));
    }
}
}  // namespace

BENCHMARK(SearchHitOurs)->Name("TrieSearchHit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SearchHitMap)->Name("TrieSearchHit/unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAbsentOurs)->Name("TrieSearchAbsent/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SearchAbsentMap)->Name("TrieSearchAbsent/unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadOurs)->Name("DictLoad/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadMap)->Name("DictLoad/unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildOurs)->Name("TrieBuild/ours")->Unit(benchmark::kMillisecond);
