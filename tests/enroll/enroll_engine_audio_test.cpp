// The host's audio and its end mark.
#include <functional>

#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;

// A table of host steps is run against an initialised engine: refused writes, writes around the
// buffer's limit, and end marks in different situations. A row is judged by the step's return
// value, a log line and the WriteAudio calls that reached the scripted keyword engine, where a
// count of 0 stands for an end mark. Engine, listener, parameters and script are set up anew for a
// row, so its counts do not include those of the row before.
constexpr int NO_RESULT = 1000;  // the step returns nothing
// 5 seconds x 16000 samples x 2 bytes = 160000.
constexpr uint32_t BUFFER_BYTES = 160000;  // five seconds of mono 16 kHz audio

class EnrollEngineAudioTest : public EnrollEngineFixture {
protected:
    // Writes of count 0 are the end marks the keyword engine received.
    size_t EndMarks()
    {
        size_t marks = 0;
        for (const auto &call : KwsScript::Calls("WriteAudio")) {
            marks += call.count == 0 ? 1 : 0;
        }
        return marks;
    }

    // Audio and end marks arrive through the same WriteAudio call, so the marks are taken off the
    // total.
    size_t AudioWrites() { return KwsScript::Calls("WriteAudio").size() - EndMarks(); }
};

TEST_F(EnrollEngineAudioTest, WritesAndEndMarksInOneTable)
{
    // One frame longer than the limit, so that the write of 160002 bytes still points at memory
    // that exists.
    std::vector<uint8_t> big(BUFFER_BYTES + FRAME_BYTES, 0);
    struct Case {
        const char *name;
        // False leaves the engine initialised but not started.
        bool recognizing;
        std::function<int()> step;
        int result;
        const char *log;
        size_t endMarks;
        size_t audioWrites;  // beyond the first frame written to reach the recognising state
    };
    const Case cases[] = {
        {"null buffer", true, [&] { return mEngine->WritePCM(nullptr, FRAME_BYTES); }, ERR_FAILED,
            "pcm buffer is null", 0, 0},
        {"empty write", true, [&] { return mEngine->WritePCM(big.data(), 0); }, ERR_FAILED, "buf size(0) is invalid",
            0, 0},
        {"more than the buffer", true, [&] { return mEngine->WritePCM(big.data(), BUFFER_BYTES + 2); }, ERR_FAILED,
            "buf size(160002) is invalid", 0, 0},
        {"half a write unit", true, [&] { return mEngine->WritePCM(big.data(), 320); }, ERR_FAILED,
            "buf size(320) is invalid", 0, 0},
        {"after the end mark", true,
            [&] {
                // The mark itself is passed on, hence one end mark; the write after it is refused
                // and adds no audio write.
                mEngine->SetParameter("end_of_pcm");
                return mEngine->WritePCM(big.data(), FRAME_BYTES);
            },
            ERR_FAILED, "already set end of pcm, do not accept more data", 1, 0},
        {"past five seconds", true,
            [&] {
                // The setup has already written one frame, so this write brings the total to
                // exactly 160000 bytes. The next frame goes past the limit: it is logged and still
                // answered with ERR_OK, and both writes reach the keyword engine, hence 2.
                EXPECT_EQ(mEngine->WritePCM(big.data(), BUFFER_BYTES - FRAME_BYTES), ERR_OK);
                return mEngine->WritePCM(big.data(), FRAME_BYTES);
            },
            ERR_OK, "mWritePcmBufferSize is invalid,size: 160000", 0, 2},
        {"second end mark", true,
            [&] {
                mEngine->SetParameter("end_of_pcm");
                // The repeated mark is logged but not passed on, so the count stays at 1.
                mEngine->SetParameter("end_of_pcm");
                return NO_RESULT;
            },
            NO_RESULT, "already set end of pcm", 1, 0},
        {"end mark outside a recognition", false,
            [&] {
                mEngine->SetParameter("end_of_pcm");
                return NO_RESULT;
            },
            NO_RESULT, "end of pcm, engine state(4)", 0, 0},
        {"end mark with a ta path", true,
            [&] {
                mEngine->SetParameter("end_of_pcm ta_path=/ta");
                // A path given with the end mark is not stored, while the mark itself still takes
                // effect.
                EXPECT_EQ(EnrollEngineTestPeer::TaPath(*mEngine), "");
                return NO_RESULT;
            },
            NO_RESULT, "set end of pcm", 1, 0},
        {"empty parameter", true,
            [&] {
                mEngine->SetParameter("");
                return NO_RESULT;
            },
            NO_RESULT, "set parameter: is null", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's engine goes away here, before KwsScript::Begin, so nothing it does on
        // its way out counts for this row. The listener must be set before InitReady, which needs
        // the init result.
        mEngine = std::make_unique<AudioEngine::Enroll::EnrollEngine>();
        mListener = std::make_shared<RecordingEnrollListener>();
        mEngine->SetListener(mListener);
        mRecord = MakeParams();
        KwsScript::Begin();
        InitReady();
        size_t baseWrites = 0;
        if (c.recognizing) {
            ASSERT_EQ(mEngine->Start(false), ERR_OK);
            ASSERT_EQ(WriteFirst(big, FRAME_BYTES), ERR_OK);
            // The frame that brought the engine to the recognising state is a WriteAudio call too
            // and is added to the row's expected number.
            baseWrites = 1;
        }
        // Created after the setup, so that the expected line has to come from the step.
        LogCapture logs;
        EXPECT_EQ(c.step(), c.result);
        EXPECT_TRUE(logs.Has(c.log));
        EXPECT_EQ(EndMarks(), c.endMarks);
        EXPECT_EQ(AudioWrites(), baseWrites + c.audioWrites);
    }
}

}  // namespace
