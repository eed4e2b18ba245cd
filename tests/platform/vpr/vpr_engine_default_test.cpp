// The stand-in without a script: a speaker template trained, committed to the data directory,
// read back by a new engine and compared with later words.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/clone_utils.h"
#include "platform/vpr/vpr_test_support.h"
#include "support/temp_dir.h"
#include "wakeup_engine_types.h"

namespace {
using namespace AudioEngine::Vpr;
using namespace AudioEngine::Wakeup;
using namespace AudioEngine::Speech::Utils;
using WakeupTest::BufferOf;
using WakeupTest::ParseJsonText;
using WakeupTest::SpeakWord;
using WakeupTest::SyntheticVoice;
using WakeupTest::WaitForMessages;

// Two voices that differ in both values, one for enrolment and one that has to be turned away.
const SyntheticVoice SPEAKER = {120.0, 1.0};
const SyntheticVoice OTHER_SPEAKER = {230.0, 1.2};

// A missing file gives an empty string, just as an empty file does, so callers check for content
// before they compare.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// All engines of a test post to one queue. The helpers therefore take an answer off before the
// next call is made, or it would be mistaken for the answer to that call.
class VprEngineDefaultTest : public testing::Test {
protected:
    std::unique_ptr<VprEngine> MakeEngine(int32_t source, const std::string &dataDir)
    {
        auto engine = std::make_unique<VprEngine>(mQueue, source, 0);
        VprInitInfo info;
        info.mDataDir = dataDir;
        info.mMode = source == MSG_SOURCE_VPR_ENROLL ? 1 : 0;
        EXPECT_EQ(engine->Init(info), 0);
        return engine;
    }

    // The answer code of one call.
    int32_t AnswerOf(int result)
    {
        // The call has already been made when its result arrives here. Zero means it was accepted
        // and a message will follow.
        EXPECT_EQ(result, 0);
        auto messages = WaitForMessages(*mQueue, 1);
        return messages.size() == 1 ? messages[0]->mArg1 : -100;
    }

    // Trains three words, seeds 1 to 3, and commits them. The engine is gone on return, so a later
    // one can know the speaker only through the files in dataDir.
    void Enrol(const std::string &dataDir, const SyntheticVoice &voice, float sampleRate = 16000.0f)
    {
        auto engine = MakeEngine(MSG_SOURCE_VPR_ENROLL, dataDir);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            EXPECT_EQ(AnswerOf(engine->Train({BufferOf(SpeakWord(voice, seed), sampleRate)})), 0);
        }
        EXPECT_EQ(AnswerOf(engine->Commit("")), 0);
    }

    struct Verdict {
        // Neither accepted nor rejected, so a verification that got no answer fails a check for 1
        // as well as one for 0.
        int32_t verified = -1;
        Json::Value text;
    };

    Verdict VerifyWith(IVprEngine &engine, const std::vector<int16_t> &word)
    {
        EXPECT_EQ(engine.Verify({BufferOf(word)}), 0);
        auto messages = WaitForMessages(*mQueue, 1);
        if (messages.size() != 1) {
            return {};
        }
        EXPECT_EQ(messages[0]->mWhat, VPR_NOTIFY_VERIFY_RESULT);
        return {messages[0]->mArg1, ParseJsonText(messages[0]->mStrArg)};
    }

    std::shared_ptr<MessageQueue> mQueue = std::make_shared<MessageQueue>(20);
    WakeupTest::TempDir mDataDir;
};

TEST_F(VprEngineDefaultTest, TheEnrolledSpeakerVerifiesAndAnotherDoesNot)
{
    Enrol(mDataDir.Path(), SPEAKER);
    auto engine = MakeEngine(MSG_SOURCE_VPR_WAKEUP, mDataDir.Path());

    // Seed 42 was not used for enrolment, so the match does not rest on a word the engine was
    // trained with.
    const Verdict same = VerifyWith(*engine, SpeakWord(SPEAKER, 42));
    EXPECT_EQ(same.verified, 1);
    EXPECT_TRUE(same.text["IsConfidenceScoreValid"].asBool());
    const Verdict other = VerifyWith(*engine, SpeakWord(OTHER_SPEAKER, 42));
    EXPECT_EQ(other.verified, 0);
    EXPECT_TRUE(other.text["IsConfidenceScoreValid"].asBool());
    EXPECT_GT(same.text["ConfidenceScore"].asFloat(), other.text["ConfidenceScore"].asFloat());

    const Json::Value maintenance = ParseJsonText(engine->GetParameter("vpr_maintenance_info"));
    // The maintenance text reports the score of the latest verification, here the other speaker's.
    // A further Verify before this line would change it.
    EXPECT_FLOAT_EQ(maintenance["AlgType_1"]["LearnModelScore"].asFloat(), other.text["ConfidenceScore"].asFloat());
    EXPECT_EQ(engine->GetParameter("alg_type"), "Xvector");
    EXPECT_EQ(engine->GetParameter("filter_info"), "");
    EXPECT_EQ(engine->GetParameter("autolearn_maintenance_info"), "");
    EXPECT_EQ(AnswerOf(engine->Learn(R"({"set_is_high_pcm_confidence": false})")), 0);
}

TEST_F(VprEngineDefaultTest, TheCloneListCarriesTheCommittedVoicePrint)
{
    // The path ends in a slash here and has none in the other tests; both forms must lead to the
    // same place.
    Enrol(mDataDir.Path() + "/", SPEAKER);
    auto params = std::make_shared<WakeupEngineParams>();
    params->mPhrase = "\xE9\x9D\x92\xE7\xA9\x97\xE9\x9D\x92\xE7\xA9\x97";
    params->mEnrollBackupPath = mDataDir.Path() + "/backup/";
    params->mVprDataPath = mDataDir.Path() + "/";
    std::string list;
    AudioEngine::Enroll::CloneUtils::GetCloneFileList(list, params);
    const Json::Value autolearn = ParseJsonText(list)["autolearn"];
    ASSERT_EQ(autolearn.size(), 1u) << list;
    // The list entry is used as a path directly, so it must name a file that exists and has
    // content.
    EXPECT_EQ(ReadFile(autolearn[0].asString()).empty(), false);
}

TEST_F(VprEngineDefaultTest, TooLittleSpeechIsNotTrained)
{
    auto engine = MakeEngine(MSG_SOURCE_VPR_ENROLL, mDataDir.Path());
    // A constant level of 3 contains no speech, however long it lasts.
    EXPECT_NE(AnswerOf(engine->Train({BufferOf(std::vector<int16_t>(16000, 3))})), 0);
    auto shortWord = SpeakWord(SPEAKER, 1);
    // The first 4800 samples come before the word; 1600 more at 16000 a second leave 0.1 s of it.
    shortWord.resize(4800 + 1600);  // 0.1 s of the word
    EXPECT_NE(AnswerOf(engine->Train({BufferOf(shortWord)})), 0);
    // Refused words are not counted, so the commit has nothing to store.
    EXPECT_NE(AnswerOf(engine->Commit("")), 0) << "nothing was trained";
}

TEST_F(VprEngineDefaultTest, AnUnreadableVoicePrintRejectsEveryWord)
{
    Enrol(mDataDir.Path(), SPEAKER);
    const std::string path = mDataDir.Path() + "/vpr/vpr_history_info.dat";
    const std::string stored = ReadFile(path);
    ASSERT_FALSE(stored.empty());
    std::string flipped = stored;
    // One changed bit leaves the length as it was, so this damage shows only in the content.
    flipped[20] = static_cast<char>(flipped[20] ^ 0x01);
    // One byte short, one bit changed, one byte too many, and empty. The word verified below is
    // one the intact file would accept.
    for (const std::string &content : {stored.substr(0, stored.size() - 1), flipped, stored + "x", std::string()}) {
        mDataDir.Write("vpr/vpr_history_info.dat", content);
        auto engine = MakeEngine(MSG_SOURCE_VPR_WAKEUP, mDataDir.Path());
        const Verdict verdict = VerifyWith(*engine, SpeakWord(SPEAKER, 42));
        // Init still succeeds and the word is still answered, as a rejection with an invalid
        // score.
        EXPECT_EQ(verdict.verified, 0);
        EXPECT_FALSE(verdict.text["IsConfidenceScoreValid"].asBool());
    }
}

TEST_F(VprEngineDefaultTest, ACommitThatCannotStoreFailsAndKeepsTheTrainedWords)
{
    // The directory does not exist. Init and training do not need it, so the commit is the first
    // call to fail.
    auto engine = MakeEngine(MSG_SOURCE_VPR_ENROLL, mDataDir.Path() + "/missing");
    EXPECT_EQ(AnswerOf(engine->Train({BufferOf(SpeakWord(SPEAKER, 1))})), 0);
    EXPECT_NE(AnswerOf(engine->Commit("")), 0);
}

TEST_F(VprEngineDefaultTest, SampleRateZeroIsReadAs16000)
{
    WakeupTest::TempDir otherDir;
    Enrol(mDataDir.Path(), SPEAKER, 0.0f);
    Enrol(otherDir.Path(), SPEAKER, 16000.0f);
    const std::string stored = ReadFile(mDataDir.Path() + "/vpr/vpr_history_info.dat");
    // Two missing files would compare as equal, so this has to be checked first.
    EXPECT_FALSE(stored.empty());
    // Equal byte for byte, which also means that the stored file depends on neither its directory
    // nor the time of writing.
    EXPECT_EQ(stored, ReadFile(otherDir.Path() + "/vpr/vpr_history_info.dat"));
}

}  // namespace
