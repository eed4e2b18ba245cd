#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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

}  // namespace
