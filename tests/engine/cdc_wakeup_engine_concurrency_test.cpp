#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cdc_wakeup_engine_fixture.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using WakeupTest::LogCapture;

class CdcRaceTest : public WakeupTest::CdcEngineFixture {
protected:
    void WaitUntil(const std::function<bool()> &done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }
};

// The silence handler cancels the spotter without the engine lock; a host call in that window
// decides the state, the handler does not overwrite it afterwards.
TEST_F(CdcRaceTest, HostCallDuringTheSilenceCancel)
{
    enum class HostCall { NONE, CANCEL, RELEASE };
    struct Case {
        const char *name;
        HostCall call;
        uint32_t state;
    };
    const std::vector<Case> cases = {
        {"nothing meanwhile", HostCall::NONE, STATE_KWS2_DONE},
        {"cancel meanwhile", HostCall::CANCEL, STATE_CANCELLED},
        {"release meanwhile", HostCall::RELEASE, STATE_RELEASED},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        Renew();
        InitEngine({"vad_enable", R"({"WakeupScene": 6})"});
        StartRecognition();
        LogCapture logs;
        KwsScript::HoldFirstCancel();
        mEngine->SetParameter("vad_silence");
        ASSERT_TRUE(KwsScript::WaitForHeldCancel());
        std::thread host;
        if (test.call == HostCall::CANCEL) {
            mEngine->Cancel();
        } else if (test.call == HostCall::RELEASE) {
            // Release waits for the worker, which waits for the held cancel.
            host = std::thread([this] { mEngine->Release(); });
            WaitUntil([this] { return (mEngine->CurrentState() & STATE_RELEASED) != 0; });
        }
        KwsScript::ReleaseCancel();
        if (host.joinable()) {
            host.join();
        } else {
            // A second silence is handled only after the first one finished.
            mEngine->SetParameter("vad_silence");
            WaitUntil([&logs] { return logs.Count("handle vad silence") == 2; });
            mEngine->Sync();
        }
        EXPECT_EQ(mEngine->CurrentState(), test.state);
    }
}

// A start the engine accepted counts as a running recognition until the worker begins it: a
// setting given in that window cancels the posted start and is handed to the keyword library
// before the recognition that replaces it listens.
TEST_F(CdcRaceTest, SettingWhileAStartWaitsForTheWorker)
{
    mParams.mDictPath = mWork.Path();
    mWork.Write("multicmd_conf.json", R"({"cmd_word_list": ["打开空调"]})");
    for (const bool shortWords : {true, false}) {
        SCOPED_TRACE(shortWords ? "short words" : "wake-up word");
        Renew();
        InitEngine({"vad_enable", R"({"WakeupScene": 6})"});
        StartRecognition();
        // The worker waits in the silence handler's cancel, so the next start stays posted.
        KwsScript::HoldFirstCancel();
        mEngine->SetParameter("vad_silence");
        ASSERT_TRUE(KwsScript::WaitForHeldCancel());
        mEngine->Cancel();
        ASSERT_EQ(mEngine->Start(), 0);
        ASSERT_EQ(mEngine->CurrentState(), static_cast<uint32_t>(STATE_CANCELLED));
        const size_t before = KwsScript::Calls().size();
        if (shortWords) {
            mEngine->SetParameter(R"({"ShortWakeupWord": "[\"小青\"]"})");
        } else {
            EXPECT_EQ(mEngine->SetWakeupWord(R"({"wakeup_word": "你好小青"})"), 1);
        }
        KwsScript::ReleaseCancel();
        WaitUntil([this] { return (mEngine->CurrentState() & STATE_RECOGNIZING) != 0; });
        mEngine->Sync();
        std::vector<std::string> operations;
        auto calls = KwsScript::Calls();
        for (size_t i = before; i < calls.size(); ++i) {
            const bool setting = shortWords ? calls[i].json.isMember("ShortWordsParams") :
                                              calls[i].operation == "UpdateLexiconSync";
            if (setting || calls[i].operation == "StartRecognize") {
                operations.push_back(setting ? "setting" : "start");
            }
        }
        EXPECT_EQ(operations, (std::vector<std::string> {"setting", "start"}));
    }
}

}  // namespace
