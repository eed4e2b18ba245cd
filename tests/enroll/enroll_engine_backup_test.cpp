// Backups of the utterances and the phrase file a commit leaves.
#include <fstream>
#include <iterator>

#include "config/wakeup_utils.h"
#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "key_store_utils.h"
#include "utils/xor_cipher.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Utils::KeyStoreUtils;
using AudioEngine::Vpr::Testing::VprScript;

// Enrolments are run with a scripted voice print, and the files they leave are read back: the
// phrase file and recordings in the backup directory after a commit, or the recordings in the work
// area before one. The committing tests share one sequence of four attempts with one refusal, so
// they also cover how accepted utterances are numbered. Script answers, language, configuration
// and key store have to be in place before that sequence or InitReady starts, because the engine
// works with them from then on.
constexpr uint64_t KEY_STORE_HANDLE = 0xBAC;
// The frame numbers must agree with WORD_BEGIN and WORD_END, against which the parsed file is
// compared below.
const std::string BORDER_LINE = "beginFrameNo: 50\tendFrameNo: 129";

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tells whether the file can be opened for reading.
bool Exists(const std::string &path)
{
    return std::ifstream(path).good();
}

class EnrollEngineBackupTest : public EnrollEngineFixture {
protected:
    // Runs after each test here, so the instance made for the encrypted mode does not outlast its
    // test.
    void TearDown() override { KeyStoreUtils::ReleaseInstance(KEY_STORE_HANDLE); }

    // Three accepted utterances (the voice print refusing the second of four) and the commit.
    void EnrolAndCommit()
    {
        // One code is used per training: 0 accepts and 3 refuses, which gives the verdicts 1, 0,
        // 1, 1 below. The codes must be queued before the first utterance.
        VprScript::QueueTrainCodes({0, 3, 0, 0});
        InitReady();
        std::vector<int> verdicts;
        for (int i = 0; i < 4; ++i) {
            // The fourth attempt is marked as the last, because the refused second one leaves
            // three accepted.
            verdicts.push_back(AcceptedUtterance(i == 3).param1);
        }
        ASSERT_EQ(verdicts, (std::vector<int>{1, 0, 1, 1}));
        ASSERT_EQ(mEngine->Commit(), ERR_OK);
        ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).at(0).param1, 1);
    }

    std::string PhraseFile() { return ReadAll(mDirs.File("backup/enroll_phrase.txt")); }
};

TEST_F(EnrollEngineBackupTest, PhraseFileHoldsOneBorderLinePerBackupAndReadsBack)
{
    EnrolAndCommit();
    // Four attempts with one refusal give three border lines, the same number as the recordings
    // checked below.
    EXPECT_EQ(PhraseFile(), "小蓝小蓝\n" + BORDER_LINE + "\n" + BORDER_LINE + "\n" + BORDER_LINE +
        "\nencrypted_vlks\nphones:21,37,21,37\npinyin:xiao3 lan2 xiao3 lan2\nclone:0\n"
        "filter_enable:false\nfilter_cutoff_freq:0\n");
    std::vector<uint8_t> audio = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
    for (const char *name : {"enroll_1.pcm", "enroll_2.pcm", "enroll_3.pcm"}) {
        EXPECT_EQ(ReadAll(mDirs.File(std::string("backup/") + name)), std::string(audio.begin(), audio.end())) << name;
    }
    // The refused attempt takes no number: attempts 1, 3 and 4 fill the names 1 to 3.
    EXPECT_FALSE(Exists(mDirs.File("backup/enroll_4.pcm")));
    EnrollInfo info;
    ASSERT_EQ(WakeupUtils::GetEnrollInfo(mDirs.File("backup/enroll_phrase.txt"), info), 0);
    EXPECT_TRUE(info.mEncrypted);
    EXPECT_EQ(info.mEncryptType, ENROLL_ENCRYPT_VLKS);
    EXPECT_EQ(info.mSentences[2].mBeginFrame, WORD_BEGIN);
    EXPECT_EQ(info.mSentences[2].mEndFrame, WORD_END);
    EXPECT_EQ(info.mPhones, (std::vector<int32_t>{21, 37, 21, 37}));
    EXPECT_EQ(info.mPinyin, "xiao3 lan2 xiao3 lan2");
    EXPECT_FALSE(info.mClone);
}

TEST_F(EnrollEngineBackupTest, FilterLinesRecordWhatTheVoicePrintWasTrainedWith)
{
    // The switch comes as a string and the cutoff as a number. 100 is written without decimals,
    // 3.5 keeps its fraction, and an empty answer gives false and 0.
    const struct {
        const char *answer;
        const char *lines;
        bool enabled;
        float cutoff;
    } cases[] = {
        {R"({"filter_enable": "true", "filter_cutoff_freq": 100})", "filter_enable:true\nfilter_cutoff_freq:100\n", true,
            100.0f},
        {R"({"filter_enable": "false", "filter_cutoff_freq": 3.5})", "filter_enable:false\nfilter_cutoff_freq:3.5\n",
            false, 3.5f},
        {"", "filter_enable:false\nfilter_cutoff_freq:0\n", false, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        Renew();
        // Set after Renew, for this round's enrolment, and before EnrolAndCommit, whose trainings
        // use the answer.
        VprScript::SetParameterAnswer("filter_info", c.answer);
        EnrolAndCommit();
        std::string phrase = PhraseFile();
        std::string lines = c.lines;
        // Keeps the subtraction in the next line from wrapping round when the file is shorter than
        // the expected lines.
        ASSERT_GE(phrase.size(), lines.size());
        EXPECT_EQ(phrase.substr(phrase.size() - lines.size()), lines);
        auto trains = VprScript::Calls("Train");
        ASSERT_FALSE(trains.empty());
        // The training call must carry the same two values as the file, or a later reader would
        // filter differently from the training.
        EXPECT_EQ(trains[0].buffers.at(0).filterEnable, c.enabled);
        EXPECT_EQ(trains[0].buffers.at(0).filterCutoffFreq, c.cutoff);
    }
}

TEST_F(EnrollEngineBackupTest, EnglishPhraseFileEndsWithTheFilterLines)
{
    // The language must be chosen before Init, which EnrolAndCommit calls; the resources for it
    // are written under res/DEFAULT.
    mEngine->SetParameter("language=en");
    mDirs.Write("res/DEFAULT/wakeup_config.json", "{}");
    for (const char *list : {"/cmd_list_normal", "/kws2_domainDict_04.dat", "/kws2_domainDict_14.dat",
             "/kws2_domainDict_15.dat"}) {
        mDirs.Write(std::string("res/DEFAULT/condict") + list, "commands\n");
    }
    EnrolAndCommit();
    std::string phrase = PhraseFile();
    EXPECT_EQ(phrase.find("pinyin:"), std::string::npos);
    EXPECT_EQ(phrase.find("clone:"), std::string::npos);
    // Searching for the phones line and the filter lines as one piece shows that nothing stands
    // between them.
    EXPECT_NE(phrase.find("phones:21,37,21,37\nfilter_enable:false\nfilter_cutoff_freq:0\n"), std::string::npos);
}

TEST_F(EnrollEngineBackupTest, EncryptedModeKeepsNoPlainRecording)
{
    // The configuration and the key store instance must both exist before InitReady.
    mDirs.Write("res/wakeup_config.json", R"({"ControlParams": ["pcm_encrypt"]})");
    KeyStoreUtils::CreateInstance(KEY_STORE_HANDLE, std::make_shared<XorCipher>());
    InitReady();
    std::string plain = EnrollEngineTestPeer::WorkPath(*mEngine) + "/tmp.pcm";
    ASSERT_EQ(AcceptedUtterance().param1, 1);
    EXPECT_FALSE(Exists(plain));
    // The keyword engine reports a failure this time; the plain recording has to go after a
    // refused utterance as well.
    Utterance(KeywordResult("failure", 0, 0));
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 2).size(), 2u);
    EXPECT_FALSE(Exists(plain));
    ASSERT_EQ(mEngine->Start(false), ERR_OK);
    std::vector<uint8_t> audio = ToneBurst(2, 0, 0);
    ASSERT_EQ(WriteFirst(audio, FRAME_BYTES), ERR_OK);
    // During an utterance the plain file does exist. This also shows that the path is right, so
    // the checks for its absence mean something.
    EXPECT_TRUE(Exists(plain));
    mEngine->Cancel();
    EXPECT_FALSE(Exists(plain));
    std::vector<uint8_t> pcm = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
    // Nothing is committed here, so the recording is read from the work area. It is the first
    // utterance's, encrypted as a whole, and the later failure and Cancel have left it alone.
    EXPECT_EQ(ReadAll(EnrollEngineTestPeer::WorkPath(*mEngine) + "enroll_1.pcm"),
        XorCipher::Encrypted(std::string(pcm.begin(), pcm.end())));
}

}  // namespace
