/*
 * Runs eight threads that each format a line and split off its first token many times, then checks
 * that no round went wrong. Even-numbered threads install a shared UTF-8 locale for themselves and
 * restore their old one before they end; the main thread joins them all before it frees that
 * locale. Failures meet in one atomic counter.
 */
#include <locale.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bounds_check.h"

namespace {

constexpr int THREAD_COUNT = 8;
constexpr int ROUNDS = 2000;

// Threads format and tokenise at once, half of them under a UTF-8 thread locale: every result
// depends only on the thread's own arguments and locale.
TEST(SecOutputConcurrencyTest, ThreadsFormatAndTokeniseIndependently)
{
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREAD_COUNT; ++t) {
        threads.emplace_back([t, utf8, &failures] {
            // Without the locale every thread takes the plain branch and the test still runs.
            const bool wide = utf8 != static_cast<locale_t>(nullptr) && t % 2 == 0;
            const locale_t previous = wide ? uselocale(utf8) : static_cast<locale_t>(nullptr);
            const std::string expected = "t" + std::to_string(t) + (wide ? " \xc3\xbc" : " u") + " 2.50";
            for (int round = 0; round < ROUNDS; ++round) {
                char text[64];
                const int length = sprintf_s(text, sizeof(text), "t%d %ls %.2f", t, wide ? L"\u00fc" : L"u", 2.5);
                // Compared before strtok_s, which writes a terminator over the first separator in
                // text.
                const bool formatted = length == static_cast<int>(expected.size()) && std::string(text) == expected;
                char *context = nullptr;
                const char *first = strtok_s(text, " ", &context);
                if (!formatted || first == nullptr ||
                    std::string(first) != "t" + std::to_string(t)) {
                    ++failures;
                }
            }
            if (wide) {
                uselocale(previous);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    if (utf8 != static_cast<locale_t>(nullptr)) {
        freelocale(utf8);
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
