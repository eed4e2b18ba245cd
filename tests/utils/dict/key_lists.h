#ifndef WAKEUP_TEST_UTILS_DICT_KEY_LISTS_H
#define WAKEUP_TEST_UTILS_DICT_KEY_LISTS_H

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace WakeupTest {

// Generated key lists for the trie; every generator is seeded, so a list never changes.
using KeyValues = std::map<std::string, int32_t>;

inline int32_t RandomValue(std::mt19937 &random)
{
    return static_cast<int32_t>(random() & 0x7FFFFFFFU);
}

// Keys of random bytes 1..255 with lengths 1..maxLength.
inline KeyValues RandomByteKeys(size_t count, uint32_t seed, size_t maxLength)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(1, 255);
    std::uniform_int_distribution<size_t> length(1, maxLength);
    KeyValues keys;
    while (keys.size() < count) {
        std::string key(length(random), '\0');
        for (char &c : key) {
            c = static_cast<char>(byte(random));
        }
        keys.emplace(key, RandomValue(random));
    }
    return keys;
}

// Keys that share long prefixes: branches off one deep stem, and a chain where every key
// is a prefix of the next.
inline KeyValues SharedPrefixKeys(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter('a', 'd');
    const std::string stem(300, 's');
    KeyValues keys;
    for (size_t depth = 1; depth <= 2000; ++depth) {
        keys.emplace(std::string(depth, 'c'), RandomValue(random));
    }
    while (keys.size() < count) {
        std::string key = stem.substr(0, random() % stem.size());
        for (size_t tail = random() % 12; tail > 0; --tail) {
            key.push_back(static_cast<char>(letter(random)));
        }
        if (!key.empty()) {
            keys.emplace(key, RandomValue(random));
        }
    }
    return keys;
}

inline KeyValues OneByteKeys()
{
    KeyValues keys;
    for (int byte = 1; byte <= 255; ++byte) {
        keys.emplace(std::string(1, static_cast<char>(byte)), byte * 1000);
    }
    return keys;
}

inline void AppendUtf8(std::string &text, char32_t unit)
{
    text.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

// Distinct dictionary words, shuffled: 1 to 4 Chinese characters in UTF-8, and one word in ten
// an ASCII word of 2 to 10 letters.
inline std::vector<std::string> DictionaryWords(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> character(0x4E00, 0x9FA5);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < count) {
        std::string word;
        if (random() % 10 == 0) {
            for (size_t n = 2 + random() % 9; n > 0; --n) {
                word.push_back(static_cast<char>(letter(random)));
            }
        } else {
            for (size_t n = 1 + random() % 4; n > 0; --n) {
                AppendUtf8(word, character(random));
            }
        }
        if (seen.insert(word).second) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace WakeupTest

#endif
