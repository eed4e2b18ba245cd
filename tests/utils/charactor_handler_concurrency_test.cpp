/*
 * Lets four threads use the shared CharactorHandler, directly and through the converters, while
 * another thread releases it 200 times. Workers count finished rounds, the owner waits on that
 * count between releases, and a flag set by the owner ends the workers. One wrong answer fails the
 * test.
 */
#include "charactor_handler.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "phone_util.h"
#include "utf_converter.h"

using AudioEngine::Speech::Utils::CharactorHandler;
using AudioEngine::Speech::Utils::PhoneUtil;
using AudioEngine::Speech::Utils::UtfConverter;

namespace {
constexpr int WORKER_COUNT = 4;
constexpr int RELEASE_COUNT = 200;

// One round of what the dictionary layer does with the shared instance; false on a wrong answer.
bool RunRound()
{
    // The local shared_ptr keeps this instance alive through both checks, even if the owner
    // releases it in between.
    std::shared_ptr<CharactorHandler> handler = CharactorHandler::GetInstance();
    if (handler == nullptr || !handler->IsPureDigit(u"１２％") || handler->IsAllAlphabet(u"a1")) {
        return false;
    }
    std::u16string units;
    std::string back;
    if (!UtfConverter::Utf8ToUtf16("小a1，Ｚ", units) || !UtfConverter::Utf16ToUtf8(units, back) || back != "小a1，Ｚ") {
        return false;
    }
    std::string phrase = "小a1,你好";
    PhoneUtil::MapLetterOrDigit2Chn(phrase);
    PhoneUtil::TrimNonChn(phrase);
    // The letter and the digit become characters, and the comma is trimmed.
    return phrase == "小诶一你好";
}
}  // namespace

TEST(CharactorHandlerConcurrencyTest, UsersKeepWorkingWhileAnOwnerReleasesTheInstance)
{
    std::atomic<bool> releasing{true};
    std::atomic<int> rounds{0};
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < WORKER_COUNT; ++i) {
        workers.emplace_back([&] {
            while (releasing.load()) {
                if (!RunRound()) {
                    wrongAnswers.fetch_add(1);
                }
                rounds.fetch_add(1);
            }
        });
    }
    // Each release waits for fresh rounds, so releases fall between and inside the users' rounds.
    std::thread owner([&] {
        for (int i = 0; i < RELEASE_COUNT; ++i) {
            // Waits for four more finished rounds, which may all come from one worker.
            const int seen = rounds.load();
            while (rounds.load() < seen + WORKER_COUNT) {
                std::this_thread::yield();
            }
            CharactorHandler::ReleaseInstance();
        }
        // The workers loop until this is set, so the owner is joined first.
        releasing.store(false);
    });
    owner.join();
    for (std::thread &worker : workers) {
        worker.join();
    }
    CharactorHandler::ReleaseInstance();
    EXPECT_EQ(wrongAnswers.load(), 0);
}
