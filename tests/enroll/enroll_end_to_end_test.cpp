// Both stand-ins in their default mode: an enrolment of three utterances is committed, and a
// wake-up engine initialised on what it left wakes on a fourth utterance of the same voice.
#include <fstream>
#include <iterator>

#include "config/wakeup_utils.h"
#include "engine/wakeup_engine_fixture.h"
#include "enroll/enroll_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using WakeupTest::EnrollEvent;
using WakeupTest::RecordingEnrollListener;
using WakeupTest::TempDir;

// Three synthetic utterances are enrolled and committed through the enrolment engine, and a
// wake-up engine is then started on the files that commit left. The temporary tree carries the
// enrolment from the first engine to the second, so the lexicon, the DSP model and the backups are
// checked between the two halves. Both engines answer through listeners, which is why the test
// waits for an event after Init, after an utterance and after Commit before it goes on.
constexpr uint32_t WRITE_BYTES = WakeupTest::FRAME_BYTES;
// The borders go into the head of the fourth utterance; the three enrolment utterances are sent
// just as SyntheticWord returns them.
constexpr int WORD_BEGIN_FRAME = 40;
constexpr int WORD_END_FRAME = 120;

// A file that cannot be opened reads as an empty string, so a check for non-empty content fails
// for a missing file as well as for an empty one.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EnrollEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        WakeupTest::MakeEnrolmentTree(mDirs);
        mDirs.Write("res/wakeup_config.json", WakeupTest::ENGINE_CONFIG);
        // The placeholder makes the directory exist before the wake-up engine gets it as its work
        // path, apart from the one the enrolment used.
        mDirs.Write("wakeup_work/.keep", "");
    }

    // Plays one whole utterance: start, audio in chunks, end mark, then the wait for its result.
    // If no new result arrives, a default EnrollEvent is returned instead of an older utterance's
    // result.
    EnrollEvent Utterance(AudioEngine::Enroll::EnrollEngine &engine, uint32_t seed, bool isLast)
    {
        // Results pile up in one listener over the whole enrolment. For the second utterance one
        // result is already there, so the wait at the end asks for two.
        size_t before = mEnrolListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 0).size();
        EXPECT_EQ(engine.Start(isLast), ERR_OK);
        std::vector<uint8_t> audio = WakeupTest::SyntheticWord(220.0, seed);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Start returns before the engine takes audio, so the first chunk is offered again while
        // the answer is ERR_INVALID_STATE, for ten seconds at the longest. The accepted call has
        // already delivered that chunk.
        while (engine.WritePCM(audio.data(), WRITE_BYTES) == ERR_INVALID_STATE &&
            std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Starts at the second chunk, since the loop above sent the first. A tail shorter than
        // WRITE_BYTES is not sent.
        for (size_t at = WRITE_BYTES; at + WRITE_BYTES <= audio.size(); at += WRITE_BYTES) {
            EXPECT_EQ(engine.WritePCM(audio.data() + at, WRITE_BYTES), ERR_OK);
        }
        engine.SetParameter("end_of_pcm");
        auto results = mEnrolListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, before + 1);
        return results.size() > before ? results.back() : EnrollEvent();
    }

    TempDir mDirs;
    std::shared_ptr<RecordingEnrollListener> mEnrolListener = std::make_shared<RecordingEnrollListener>();
};

TEST_F(EnrollEndToEndTest, EnrolledWordAndVoiceWakeTheWakeupEngine)
{
    {
        // The inner block ends this engine's life before the wake-up engine is created, so the two
        // never work on the tree at the same time.
        AudioEngine::Enroll::EnrollEngine enrolment;
        ASSERT_EQ(enrolment.SetListener(mEnrolListener), ERR_OK);
        enrolment.SetParameter("multi_cmds");
        WakeupEngineParams params = WakeupTest::EnrolmentParams(mDirs);
        params.mPhrase = "青穗青穗";
        ASSERT_EQ(enrolment.Init(&params), ERR_OK);
        // ERR_OK from Init means that the request was taken; whether it succeeded comes with the
        // event. If no event arrives, at(0) throws and the test fails.
        ASSERT_EQ(mEnrolListener->WaitFor(ENROLL_EVENT_INIT_RESULT).at(0).param1, 1);
        // Seeds 11 and 12 pass false for isLast and seed 13 passes true.
        for (uint32_t seed : {11u, 12u, 13u}) {
            EnrollEvent result = Utterance(enrolment, seed, seed == 13u);
            ASSERT_EQ(result.param1, 1) << result.param2 << " " << result.text;
        }
        ASSERT_EQ(enrolment.Commit(), ERR_OK);
        auto committed = mEnrolListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT);
        ASSERT_EQ(committed.size(), 1u);
        ASSERT_EQ(committed[0].param1, 1);
        enrolment.Release();
    }
    for (const char *name : {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt",
             "drv_wakeup.fst", "pcoffice_wakeup.fst", "aec_wakeup.fst", "eng_aec_wakeup.fst"}) {
        EXPECT_FALSE(ReadAll(mDirs.File(std::string("lexicon/") + name)).empty()) << name;
    }
    std::string model = ReadAll(mDirs.File("dsp_model.bin"));
    // This has to stop the test before the next line: with fewer than four bytes, size() - 4 would
    // wrap round and substr would throw.
    ASSERT_GE(model.size(), 12u);
    EXPECT_EQ(model.substr(model.size() - 4), "<QR>");
    for (const char *name : {"enroll_1.pcm", "enroll_2.pcm", "enroll_3.pcm"}) {
        // 51200 bytes are 25600 samples of 16 bits, or 1.6 seconds at 16 kHz.
        EXPECT_EQ(ReadAll(mDirs.File(std::string("backup/") + name)).size(), 51200u) << name;
    }
    EnrollInfo info;
    ASSERT_EQ(WakeupUtils::GetEnrollInfo(mDirs.File("backup/enroll_phrase.txt"), info), 0);
    EXPECT_GE(info.mPhones.size(), 2u);
    EXPECT_FALSE(info.mPinyin.empty());
    // Index 2 is the third utterance, so the phrase file must have been read past the first two
    // border lines.
    EXPECT_GT(info.mSentences[2].mEndFrame, info.mSentences[2].mBeginFrame);

    auto listener = std::make_shared<WakeupTest::RecordingListener>();
    WakeupTest::TestWakeupEngine wakeup;
    WakeupEngineParams params;
    // The phrase has to be the one enrolled above, because the lexicon and the backups were made
    // for it.
    params.mPhrase = "青穗青穗";
    params.mResPath = mDirs.File("res") + "/x";
    params.mLexiconPath = mDirs.File("lexicon");
    params.mVprModelPath = mDirs.File("vpr_model");
    params.mVprDataPath = mDirs.File("vpr_data");
    params.mWorkPath = mDirs.File("wakeup_work") + "/";
    params.mEnrollBackupPath = mDirs.File("backup") + "/";
    params.mChannels = 1;
    params.mBitsPerSample = 16;
    params.mSampleRate = 16000;
    // 320 bytes are 160 samples of 16 bits, 10 ms at 16 kHz; the write loop below sends the same
    // amount per call.
    params.mFrameBytes = 320;
    ASSERT_EQ(wakeup.SetListener(listener), 0);
    ASSERT_EQ(wakeup.Init(&params), 0);
    ASSERT_TRUE(listener->WaitFor(EVENT_INIT_RESULT));
    ASSERT_EQ(listener->Of(EVENT_INIT_RESULT)[0].arg1, 1);
    ASSERT_EQ(wakeup.Start(), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Start returns before recognition is running. The state is a set of bits, so the recognising
    // bit is tested by itself.
    while ((wakeup.CurrentState() & STATE_RECOGNIZING) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<uint8_t> fourth = WakeupTest::SyntheticWord(220.0, 14);
    WakeupTest::DspHead head;
    head.start = WORD_BEGIN_FRAME;
    head.end = WORD_END_FRAME;
    // The head must be in the buffer before the loop below sends it.
    WakeupTest::WriteHead(fourth, head);
    for (size_t at = 0; at + 320 <= fourth.size(); at += 320) {
        ASSERT_EQ(wakeup.WritePCM(fourth.data() + at, 320), 0);
    }
    wakeup.SetParameter("end_of_pcm");
    ASSERT_TRUE(listener->WaitFor(EVENT_WAKEUP_RESULT));
    auto results = listener->Of(EVENT_WAKEUP_RESULT);
    EXPECT_EQ(results[0].arg1, 1);
    EXPECT_EQ(results[0].arg2, ERR_OK);
    wakeup.Release();
}

}  // namespace
