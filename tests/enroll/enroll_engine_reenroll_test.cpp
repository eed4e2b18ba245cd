// Re-enrolment: the utterances come from the earlier enrolment's backups.
#include "crypt_file_writer.h"
#include "enroll/enroll_engine_fixture.h"
#include "key_store_utils.h"
#include "support/log_capture.h"
#include "utils/xor_cipher.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Utils::KeyStoreUtils;

constexpr uint64_t KEY_STORE_HANDLE = 0x5EED;
// The size cases below sit around this limit. A backup of 160064 bytes is still read but cut to
// 160000, while one of 160065 bytes is refused.
constexpr size_t BUFFER_BYTES = 160000;

std::string Text(const std::vector<uint8_t> &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class EnrollEngineReenrollTest : public EnrollEngineFixture {
protected:
    void SetUp() override
    {
        EnrollEngineFixture::SetUp();
        mDirs.Write("res/wakeup_config.json", R"({"ControlParams": ["pcm_encrypt"]})");
        mEngine->SetParameter("reEnroll");
    }

    // The table test has already released the handle when this runs, so a second release has to be
    // harmless.
    void TearDown() override { KeyStoreUtils::ReleaseInstance(KEY_STORE_HANDLE); }

    void InstallKeyStore() { KeyStoreUtils::CreateInstance(KEY_STORE_HANDLE, std::make_shared<XorCipher>()); }

    // Writes the phrase, two identical frame ranges and, as the last line, the marker that says
    // how the backups were encrypted. The table below shows its effect: "encrypted" leads to the
    // legacy format, the two longer markers to the key store.
    void WritePhraseFile(const char *marker)
    {
        mDirs.Write("backup/enroll_phrase.txt",
            "小蓝小蓝\nbeginFrameNo: 50\tendFrameNo: 129\nbeginFrameNo: 50\tendFrameNo: 129\n" + std::string(marker) +
                "\n");
    }

    // Starts one utterance and returns the audio the keyword engine got for it; the end mark
    // must follow whatever was read.
    std::string FedAudio()
    {
        // The call log keeps growing over the life of a test, so the calls of this utterance are
        // those from this index on.
        size_t before = KwsScript::Calls("WriteAudio").size();
        // Queued before Start because the engine feeds itself from the backup and no later host
        // call would leave time for it. A failure answer also leaves the accepted count alone, so
        // the helper does not move on to the next backup.
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("failure", 0, 0, 0.0f)}});
        EXPECT_EQ(mEngine->Start(false), ERR_OK);
        size_t results = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 0).size();
        auto rejected = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, results + 1);
        EXPECT_EQ(rejected.size(), results + 1);
        auto calls = KwsScript::Calls("WriteAudio");
        std::string fed;
        bool ended = false;
        for (size_t i = before; i < calls.size(); ++i) {
            // A call with count 0 is the end mark. The bytes of the calls are joined, so the
            // comparison does not depend on how the engine splits the audio into chunks.
            ended = ended || calls[i].count == 0;
            fed += Text(calls[i].bytes);
        }
        EXPECT_TRUE(ended);
        return fed;
    }
};

TEST_F(EnrollEngineReenrollTest, BackupsReachTheKeywordEngineByTheirEncryption)
{
    std::vector<uint8_t> pcm = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
    std::vector<uint8_t> oversized(BUFFER_BYTES + 64, 7);
    // Each row pairs a marker and a backup with the audio expected at the keyword engine and the
    // log line that proves which path was taken. Where fed is empty the utterance still has to
    // finish, since FedAudio also expects an end mark and a result.
    const struct {
        const char *name;
        const char *marker;
        bool keyStore;
        std::string file;      // empty: no backup
        bool legacyFile;       // written in the legacy format instead
        std::string fed;
        const char *log;
    } cases[] = {
        {"key store", "encrypted_vlks", true, XorCipher::Encrypted(Text(pcm)), false, Text(pcm), "Init kws2 succ"},
        {"plain fallback", "encrypted_keystore", true, Text(pcm), false, Text(pcm),
            "decrypt enroll backup pcm failed, handle as plain"},
        {"no key store", "encrypted_vlks", false, Text(pcm), false, "", "key store utils is null"},
        {"missing backup", "encrypted_vlks", true, "", false, "", "ori size error"},
        {"largest backup, cut to the buffer", "encrypted_vlks", true, Text(oversized), false,
            Text(oversized).substr(0, BUFFER_BYTES), "decrypt enroll backup pcm failed, handle as plain"},
        {"one byte too large", "encrypted_vlks", true, Text(oversized) + "x", false, "", "ori size error"},
        {"legacy format", "encrypted", false, "", true, Text(pcm), "compatible process for tiny aes encrypted pcms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        WritePhraseFile(c.marker);
        // Removes the previous row's backup; otherwise the "missing backup" row, which writes
        // none, would read a leftover.
        std::remove(mDirs.File("backup/enroll_1.pcm").c_str());
        if (c.legacyFile) {
            ASSERT_TRUE(WriteCryptFile(mDirs.File("backup/enroll_1.pcm"), pcm));
        } else if (!c.file.empty()) {
            mDirs.Write("backup/enroll_1.pcm", c.file);
        }
        if (c.keyStore) {
            InstallKeyStore();
        }
        // Init rewrites the paths of the record it is given, so every row needs a fresh one.
        mRecord = MakeParams();
        ASSERT_EQ(mEngine->Init(&mRecord), ERR_OK);
        size_t inits = mListener->WaitFor(ENROLL_EVENT_INIT_RESULT, 0).size();
        ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_INIT_RESULT, inits + 1).back().param1, 1);
        EXPECT_EQ(FedAudio(), c.fed);
        EXPECT_TRUE(logs.Has(c.log));
        // Init is refused once an utterance has been recognised; Cancel brings the engine back to
        // a state that accepts it for the next row.
        mEngine->Cancel();
        // Without this the "no key store" row would still find the store installed by the row
        // before it.
        KeyStoreUtils::ReleaseInstance(KEY_STORE_HANDLE);
    }
}

TEST_F(EnrollEngineReenrollTest, HostAudioIsDroppedAndItsEndMarkOnlySetsTheFlag)
{
    WritePhraseFile("encrypted_vlks");
    mDirs.Write("backup/enroll_1.pcm", XorCipher::Encrypted(std::string(FRAME_BYTES * 2, '\1')));
    InstallKeyStore();
    InitReady();
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("failure", 0, 0, 0.0f)}});
    ASSERT_EQ(mEngine->Start(false), ERR_OK);
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT).size(), 1u);
    size_t calls = KwsScript::Calls("WriteAudio").size();
    // Filled with 9 while the backup holds 1, so a host frame that leaked through would be
    // recognisable in the log.
    std::vector<uint8_t> host(FRAME_BYTES, 9);
    // The utterance has already ended with its result, so audio is refused until the next Start.
    EXPECT_EQ(mEngine->WritePCM(host.data(), FRAME_BYTES), ERR_INVALID_STATE);
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("failure", 0, 0, 0.0f)}});
    ASSERT_EQ(mEngine->Start(false), ERR_OK);
    // During an utterance the write is accepted and reports ERR_OK, yet the loop below checks that
    // these bytes never reach the keyword engine.
    EXPECT_EQ(WriteFirst(host, FRAME_BYTES), ERR_OK);
    mEngine->SetParameter("end_of_pcm");
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 2).size(), 2u);
    for (const auto &call : KwsScript::Calls("WriteAudio")) {
        EXPECT_NE(Text(call.bytes), Text(host));
    }
    // Both utterances are rejected, so both read backup 1 and must cause the same number of calls.
    // An extra call for the host frame or for end_of_pcm would break the equality.
    EXPECT_EQ(KwsScript::Calls("WriteAudio").size(), calls * 2);
}

TEST_F(EnrollEngineReenrollTest, EachUtteranceReadsTheBackupNumberedAfterTheAcceptedOnes)
{
    std::vector<uint8_t> first = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END);
    // The same bytes reversed: equal in length, different in content, so the final comparison
    // tells which of the two files was read.
    std::vector<uint8_t> second(first.rbegin(), first.rend());
    WritePhraseFile("encrypted_vlks");
    mDirs.Write("backup/enroll_1.pcm", XorCipher::Encrypted(Text(first)));
    mDirs.Write("backup/enroll_2.pcm", XorCipher::Encrypted(Text(second)));
    InstallKeyStore();
    InitReady();
    // This answer is accepted and raises the accepted count from 0 to 1, which makes the next
    // utterance read backup 2.
    KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, KeywordResult("wakeup", WORD_BEGIN, WORD_END)}});
    ASSERT_EQ(mEngine->Start(false), ERR_OK);
    auto accepted = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT);
    ASSERT_EQ(accepted.size(), 1u);
    ASSERT_EQ(accepted[0].param1, 1);
    EXPECT_EQ(FedAudio(), Text(second));
}

}  // namespace
