/*
 * Runs a WakeupEngineManager over its wake-up and whisper engines with scripted keyword engines,
 * and checks which engine gets the audio and how state gates that choice. The usual path is
 * InitManager, StartBoth, then WritePCM, whose first buffer carries the engine type. The script's
 * record of calls keeps growing during a test, so counts are taken before a step and compared
 * after it. Captured logs show decisions that no return value tells. The replaced global
 * allocation functions serve the whole test program and let one test build a manager whose whisper
 * engine could not be created.
 */
#include "wakeup_engine_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>

#include "kws_script.h"
#include "support/log_capture.h"
#include "utils/file_util.h"
#include "wakeup_engine_fixture.h"
#include "whisper_engine.h"

namespace {
// Fault injection: while armed, the allocation of the whisper engine (with its control block)
// fails once.
std::atomic<bool> gFailWhisperAllocation {false};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the global allocator for the program this test is linked into. The exchange reads and
// clears the flag in one atomic step, so a single matching request throws even when worker threads
// allocate at the same time.
void *operator new(std::size_t size)
{
    // Object and control block in one allocation take a little more than the object alone, hence
    // the window of 32 bytes above sizeof. The size is tested before the flag, so a request of
    // another size leaves the fault armed.
    const std::size_t whisper = sizeof(AudioEngine::Wakeup::WhisperEngine);
    if (size >= whisper && size <= whisper + 32 && gFailWhisperAllocation.exchange(false)) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for exhausted memory here; asking for one
    // byte gives the non-null pointer that operator new owes for size zero.
    if (void *memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// Memory from the operator new above comes from malloc and has to go back through free, which also
// accepts null as delete requires.
void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::RecordedCall;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using WakeupTest::Event;

// The scenario_type in a keyword engine's Init by which CallsOf recognises the whisper engine;
// another value counts as the wake-up engine.
constexpr int WHISPER_SCENARIO = 419;

bool Mentions(const WakeupTest::LogCapture &logs, const std::string &text)
{
    for (const auto &record : logs.Records()) {
        if (record.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A first buffer of 320 bytes whose engine-type word is type.
std::vector<uint8_t> FirstBuffer(uint16_t type)
{
    // Offsets 0 and 2 hold the frames that the wake-up path logs as 30 and 120, offset 14 the
    // engine type. The counting pattern from byte 20 on makes shifted or altered audio show up
    // when the written bytes are compared.
    std::vector<uint8_t> bytes(320, 0);
    WakeupTest::PutWord(bytes, 0, 30);
    WakeupTest::PutWord(bytes, 2, 120);
    WakeupTest::PutWord(bytes, 14, type);
    for (size_t i = 20; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

class WakeupEngineManagerTest : public WakeupTest::WakeupEngineFixture {
protected:
    void TearDown() override
    {
        mManager->Release();
        WakeupTest::WakeupEngineFixture::TearDown();
    }

    // Two init results are required, while a third is given 300 ms and may stay away. A failed
    // ASSERT returns from this helper only, so the calling test runs on.
    void InitManager()
    {
        ASSERT_EQ(mManager->SetListener(mListener), 0);
        ASSERT_EQ(mManager->Init(&mParams), 0);
        ASSERT_TRUE(mListener->WaitFor(EVENT_INIT_RESULT, 2));
        (void)mListener->WaitFor(EVENT_INIT_RESULT, 3, std::chrono::milliseconds(300));
    }

    // Calls into the keyword engines of the whisper engine (true) or of the wake-up engine.
    static std::vector<RecordedCall> CallsOf(bool whisper, const std::string &operation)
    {
        std::map<uint32_t, bool> isWhisper;
        // An engine's Init tells which side its number belongs to, and the other calls are then
        // sorted by that number.
        for (const auto &init : KwsScript::Calls("Init")) {
            isWhisper[init.engine] = init.json["scenario_type"].asInt() == WHISPER_SCENARIO;
        }
        std::vector<RecordedCall> out;
        for (const auto &call : KwsScript::Calls(operation)) {
            if (isWhisper[call.engine] == whisper) {
                out.push_back(call);
            }
        }
        return out;
    }

    // Start and wait until both engines started their keyword recognition.
    void StartBoth()
    {
        // The starts may be recorded after Start has returned, so the count is polled for up to
        // ten seconds. One start per engine is expected, which makes before + 2.
        size_t before = KwsScript::Calls("StartRecognize").size();
        ASSERT_EQ(WakeupTest::StartWhenReady(*mManager), 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (KwsScript::Calls("StartRecognize").size() < before + 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Equality also catches a surplus start, which the loop condition would let pass.
        ASSERT_EQ(KwsScript::Calls("StartRecognize").size(), before + 2);
    }

    // Declared before the manager and therefore destroyed after it, so the script outlives the
    // engines that call into it.
    ScopedKwsScript mScript;
    std::unique_ptr<WakeupEngineManager> mManager = std::make_unique<WakeupEngineManager>();
};

// Types 3 and 4 go to the whisper engine and the other types listed to the wake-up engine; the
// engine not chosen is cancelled once. The whole 16-bit word decides: 0x0300 has a 3 in its high
// byte but is read as 768 and stays with the wake-up engine.
TEST_F(WakeupEngineManagerTest, FirstBufferRoutesTheRecognition)
{
    struct Case {
        uint16_t type;
        bool whisper;
    };
    InitManager();
    for (const Case &c : std::vector<Case> {{0, false}, {1, false}, {2, false}, {5, false}, {0x0300, false},
             {3, true}, {4, true}}) {
        SCOPED_TRACE(c.type);
        StartBoth();
        size_t whisperWrites = CallsOf(true, "WriteAudio").size();
        size_t wakeupCancels = CallsOf(false, "CancelRecognize").size();
        size_t whisperCancels = CallsOf(true, "CancelRecognize").size();
        WakeupTest::LogCapture logs;
        std::vector<uint8_t> first = FirstBuffer(c.type);
        // Copied before the call, because WritePCM gets a writable pointer and the whisper engine
        // must receive the bytes as the host sent them, head included.
        const std::vector<uint8_t> sent = first;
        EXPECT_EQ(mManager->WritePCM(first.data(), 320), 0);
        EXPECT_TRUE(logs.Has("engineType:" + std::to_string(c.type)));
        // Later buffers follow the first whatever their bytes say.
        std::vector<uint8_t> later = FirstBuffer(c.whisper ? 0 : 3);
        EXPECT_EQ(mManager->WritePCM(later.data(), 320), 0);
        EXPECT_EQ(logs.Count("engineType:" + std::to_string(c.type)), 1u);
        auto writes = CallsOf(true, "WriteAudio");
        if (c.whisper) {
            EXPECT_EQ(CallsOf(false, "CancelRecognize").size(), wakeupCancels + 1);
            ASSERT_EQ(writes.size(), whisperWrites + 2);
            // The index is the first write of this case: with 2 writes recorded earlier, writes[2]
            // is the first buffer and writes[3] the later one.
            EXPECT_EQ(writes[whisperWrites].bytes, sent);
            auto types = CallsOf(true, "SetParameter");
            EXPECT_EQ(types.back().json["WakeupType"].asInt(), c.type);
            EXPECT_FALSE(Mentions(logs, "begin frame:"));
        } else {
            EXPECT_EQ(CallsOf(true, "CancelRecognize").size(), whisperCancels + 1);
            EXPECT_EQ(writes.size(), whisperWrites);
            EXPECT_TRUE(logs.Has("begin frame:30, end frame:120"));
        }
        mManager->Cancel();
    }
}

// The end of audio before any buffer ends the recognition on the wake-up engine alone: the host
// gets one answer for it, not one from each engine.
TEST_F(WakeupEngineManagerTest, EndOfAudioBeforeAnyBufferEndsOnTheWakeupEngine)
{
    InitManager();
    StartBoth();
    size_t whisperCancels = CallsOf(true, "CancelRecognize").size();
    WakeupTest::LogCapture logs;
    mManager->SetParameter("end_of_pcm");
    EXPECT_TRUE(logs.Has("end of pcm before any buffer, type 0"));
    EXPECT_EQ(CallsOf(true, "CancelRecognize").size(), whisperCancels + 1);
    for (const auto &write : CallsOf(true, "WriteAudio")) {
        EXPECT_NE(write.count, 0) << "end mark sent to the whisper engine";
    }
    // The end of audio has already settled the choice on type 0, so the 3 in this buffer is not
    // read.
    std::vector<uint8_t> buffer = FirstBuffer(3);
    (void)mManager->WritePCM(buffer.data(), 320);
    EXPECT_EQ(logs.Count("engineType:0"), 1u);
    EXPECT_FALSE(Mentions(logs, "engineType:3"));
}

// Audio after a refused Start is not routed: routing would cancel the created whisper engine,
// and Init would then be refused.
TEST_F(WakeupEngineManagerTest, RefusedStartRoutesNoAudio)
{
    ASSERT_EQ(mManager->SetListener(mListener), 0);
    EXPECT_EQ(mManager->Start(), ERR_INVALID_STATE);
    WakeupTest::LogCapture logs;
    std::vector<uint8_t> buffer = FirstBuffer(0);
    (void)mManager->WritePCM(buffer.data(), 320);
    EXPECT_FALSE(Mentions(logs, "engineType"));
    InitManager();
    EXPECT_EQ(mListener->Of(EVENT_INIT_RESULT)[0].arg1, 1);
    StartBoth();
}

// Init arms the reading of the type and so does a successful Start; the first buffer uses it up.
// Before Init, ParseEngineType gives 0 for the same buffer that yields 3 afterwards, and WritePCM
// returns 0 without routing.
TEST_F(WakeupEngineManagerTest, ReadingIsArmedByInitAndStart)
{
    std::vector<uint8_t> buffer = FirstBuffer(3);
    {
        WakeupTest::LogCapture logs;
        EXPECT_EQ(mManager->WritePCM(buffer.data(), 320), 0);
        EXPECT_FALSE(Mentions(logs, "engineType"));
        EXPECT_EQ(mManager->ParseEngineType(buffer.data()), 0);
    }
    EXPECT_EQ(mManager->WritePCM(nullptr, 320), ERR_FAILED);
    EXPECT_EQ(mManager->ParseEngineType(nullptr), 0);
    InitManager();
    EXPECT_EQ(mManager->ParseEngineType(buffer.data()), 3);
    StartBoth();
    ASSERT_EQ(mManager->Start(), 0);
    WakeupTest::LogCapture logs;
    // Ten bytes end before the type word at offset 14, so type 0 is assumed. The write fails, yet
    // the choice stands: the full buffer that follows carries 3 and is not read for a type.
    std::vector<uint8_t> shortBuffer(10, 3);
    EXPECT_EQ(mManager->WritePCM(shortBuffer.data(), 10), ERR_FAILED);
    EXPECT_TRUE(logs.Has("first buffer of 10 bytes holds no engine type, type 0"));
    EXPECT_TRUE(logs.Has("engineType:0"));
    EXPECT_EQ(mManager->WritePCM(buffer.data(), 320), 0);
    EXPECT_EQ(logs.Count("engineType:0"), 1u);
    EXPECT_FALSE(Mentions(logs, "engineType:3"));
}

// Both engines get the same, already rewritten record: the resource path cut once and resolved.
TEST_F(WakeupEngineManagerTest, HostRecordAfterInit)
{
    InitManager();
    std::string resolved = AudioEngine::Speech::Utils::FileUtil::GetRealPath(mRes.Path());
    EXPECT_EQ(mParams.mResPath, resolved);
    for (const auto &init : KwsScript::Calls("Init")) {
        EXPECT_EQ(init.json["res_path"].asString(), resolved);
    }
}

// Without a scripted completion the engines do not become ready, so Start is refused at the
// wake-up engine and the whisper engine is not tried. Init alone has armed the reading, which is
// why the buffer is still routed as type 4.
TEST_F(WakeupEngineManagerTest, FailedStartStopsAtTheWakeupEngine)
{
    KwsScript::SetInitComplete(std::nullopt);
    ASSERT_EQ(mManager->SetListener(mListener), 0);
    ASSERT_EQ(mManager->Init(&mParams), 0);
    WakeupTest::LogCapture logs;
    EXPECT_EQ(mManager->Start(), ERR_INVALID_STATE);
    EXPECT_TRUE(logs.Has("wakeup engine start failed, ret:-2"));
    EXPECT_FALSE(Mentions(logs, "whisper engine start failed"));
    std::vector<uint8_t> buffer = FirstBuffer(4);
    EXPECT_EQ(mManager->WritePCM(buffer.data(), 320), 0);
    EXPECT_TRUE(logs.Has("engineType:4"));
    auto other = std::make_shared<WakeupTest::RecordingListener>();
    EXPECT_EQ(mManager->SetListener(other), ERR_INVALID_STATE);
    EXPECT_TRUE(logs.Has("wakeup engine set listener failed"));
}

TEST_F(WakeupEngineManagerTest, ManagerWithoutWhisperEngine)
{
    gFailWhisperAllocation = true;
    WakeupTest::LogCapture logs;
    WakeupEngineManager broken;
    ASSERT_TRUE(logs.Has("create whisper engine failed"));
    // A cleared flag proves that the fault was spent in this constructor and is not waiting for a
    // later allocation of similar size.
    ASSERT_FALSE(gFailWhisperAllocation);
    std::vector<uint8_t> buffer = FirstBuffer(0);
    char out[16] = {};
    std::string list = "kept";
    EXPECT_EQ(broken.SetListener(mListener), ERR_FAILED);
    EXPECT_EQ(broken.Init(&mParams), ERR_FAILED);
    EXPECT_EQ(broken.Start(), ERR_FAILED);
    EXPECT_EQ(broken.WritePCM(buffer.data(), 320), ERR_FAILED);
    broken.SetParameter("no_vpr");
    broken.Cancel();
    broken.Release();
    EXPECT_EQ(logs.Count("wakeup engine is null"), 5u);
    // The queries are the wake-up engine's and still work.
    EXPECT_EQ(broken.GetLanguageType(), 0);
    EXPECT_EQ(broken.GetParameter("not json"), "");
    EXPECT_EQ(broken.GetModelVersion(nullptr), "");
    EXPECT_EQ(broken.DecryptFile("x", out, 16), ERR_FAILED);
    EXPECT_EQ(broken.GetCloudPcm(out, 16), ERR_FAILED);
    // With nothing to list, the query leaves the caller's string as it was.
    broken.GetCloneFileList(list);
    EXPECT_EQ(list, "kept");
}

}  // namespace
