/*
 * Checks the queries by which the engine answers the host directly: model version, capability and
 * cloud-check result, decrypted reports, cloud audio and the clone file list. Inputs are small
 * files written to temporary directories, and expected logs tell apart failures that share a
 * return value. The model version is read without Init, whereas parameter answers need it.
 * Decryption further needs encrypted reports in the configuration and a cipher in the key store,
 * and the cloud audio is what the current recognition has stored.
 */
#include <gtest/gtest.h>

#include "key_store_utils.h"
#include "kws_script.h"
#include "support/log_capture.h"
#include "utils/xor_cipher.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Speech::Utils::KeyStoreUtils;

class WakeupEngineQueriesTest : public WakeupTest::WakeupEngineFixture {
protected:
    ScopedKwsScript mScript;
};

TEST_F(WakeupEngineQueriesTest, ModelVersionSources)
{
    struct Case {
        const char *name;
        std::string vprVersion;  // empty: no voice-print version file
        std::string condictVersion;
        std::string expected;
        const char *log;
    };
    // The voice-print file wins when it exists, and its first line is taken whole. Otherwise the
    // first line of the keyword model's file must contain "version", and its first ten characters
    // are dropped wherever the word stands: "version : 2.4.6" gives "2.4.6", but "abc version : 9"
    // loses "abc versio" and gives "n : 9". A line of exactly ten characters yields an empty
    // version, a shorter one counts as not found.
    const std::vector<Case> cases = {
        {"voice print first", "vpr 3.1\nrest", "version : 1.0", "vpr 3.1", "get version vpr 3.1"},
        {"keyword model", "", "version : 2.4.6\nmore", "2.4.6", "get version 2.4.6"},
        {"mark later in the line", "", "abc version : 9", "n : 9", "get version n : 9"},
        {"exactly ten characters", "", "version : ", "", "get version "},
        {"too short", "", "version", "", "find version fail"},
        {"no mark", "", "release 1.2.3", "", "find version fail"},
        {"empty file", "", "", "", "versionPath open fail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WakeupTest::TempDir vprData;
        WakeupTest::TempDir condict;
        if (!c.vprVersion.empty()) {
            vprData.Write("vpr/vpr_version.txt", c.vprVersion);
        }
        // Written even when the text is empty, unlike the voice-print file: an empty version file
        // is reported like one that does not open.
        condict.Write("version.txt", c.condictVersion);
        WakeupEngineParams params;
        params.mVprDataPath = vprData.Path();
        params.mCondictPath = condict.Path();
        WakeupTest::LogCapture logs;
        EXPECT_EQ(mEngine->GetModelVersion(&params), c.expected);
        EXPECT_TRUE(logs.Has(c.log));
    }
    WakeupTest::LogCapture logs;
    // Default parameters hold no usable path, and a null pointer is answered with the empty text
    // as well.
    WakeupEngineParams missing;
    EXPECT_EQ(mEngine->GetModelVersion(&missing), "");
    EXPECT_TRUE(logs.Has("condict path invalid"));
    EXPECT_EQ(mEngine->GetModelVersion(nullptr), "");
}

TEST_F(WakeupEngineQueriesTest, ParameterAnswers)
{
    WakeupTest::LogCapture before;
    // No parameters are stored before Init, so even a well-formed request gets the empty text.
    EXPECT_EQ(mEngine->GetParameter(R"({"capability": "GB"})"), "");
    EXPECT_TRUE(before.Has("mParams or path error"));
    InitEngine();
    struct Case {
        std::string request;
        std::string answer;  // styled text parsed back; "" for the empty text
        const char *log;
    };
    // Only text that does not parse is answered with nothing. What parses, even the array "[1]",
    // gets an object, and its result falls back to 0 unless the request holds a number: 2 comes
    // back as 2, "x" as 0.
    const std::vector<Case> cases = {
        {"not json", "", "get paramter:invalid param"},
        {R"({"capability": "GB"})", R"({"capability": "true", "result": 0})", "no cloud check result"},
        {R"({"CloudCheckResult": {"result": 2}})", R"({"result": 2})", ""},
        {R"({"CloudCheckResult": {}})", R"({"result": 0})", "no result info"},
        {R"({"CloudCheckResult": null})", R"({"result": 0})", "no result info"},
        {R"({"CloudCheckResult": {"result": "x"}})", R"({"result": 0})", "failed to get cloud check result"},
        {R"({"CloudCheckResult": 3})", R"({"result": 0})", "failed to get cloud check result"},
        {R"({"capability": [1]})", R"({"result": 0})", "parameter capability has a wrong type, skipped"},
        {"[1]", R"({"result": 0})", "no cloud check result"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        WakeupTest::LogCapture logs;
        std::string answer = mEngine->GetParameter(c.request);
        if (c.answer.empty()) {
            EXPECT_EQ(answer, "");
        } else {
            // Compared as parsed values, so the layout of the styled text does not matter.
            EXPECT_EQ(WakeupTest::ParseJson(answer), WakeupTest::ParseJson(c.answer));
        }
        if (c.log[0] != '\0') {
            EXPECT_TRUE(logs.Has(c.log));
        }
    }
    EXPECT_EQ(mEngine->GetLanguageType(), 0);
    mEngine->SetParameter("language=en");
    EXPECT_EQ(mEngine->GetLanguageType(), 1);
}

// Without "pcm_encrypt", which the next test puts into the configuration, DecryptFile refuses at
// once.
TEST_F(WakeupEngineQueriesTest, DecryptFileNeedsEncryptedReports)
{
    InitEngine();
    WakeupTest::LogCapture logs;
    char buffer[256] = {};
    EXPECT_EQ(mEngine->DecryptFile(mRes.File("wakeup_config.json"), buffer, sizeof(buffer)), ERR_FAILED);
    EXPECT_TRUE(logs.Has("Decrypt File, engine error"));
}

TEST_F(WakeupEngineQueriesTest, DecryptFileThroughTheKeyStore)
{
    // The configuration has to be replaced before InitEngine for the option to take effect in this
    // engine.
    mRes.Write("wakeup_config.json", R"({"ControlParams": ["pcm_encrypt"]})");
    InitEngine();
    auto cipher = std::make_shared<WakeupTest::XorCipher>();
    // Key store instances are told apart by the engine's address, so the cipher must be registered
    // under this very engine.
    KeyStoreUtils::CreateInstance(reinterpret_cast<uint64_t>(mEngine.get()), cipher);
    const std::string plain(100, 'p');
    std::string file = mWork.Write("report.pcm", WakeupTest::XorCipher::Encrypted(plain));
    std::vector<char> buffer(200, 0);
    EXPECT_EQ(mEngine->DecryptFile(file, buffer.data(), 200), 100);
    EXPECT_EQ(std::string(buffer.data(), 100), plain);
    // A buffer smaller than the stored file is refused before anything is written.
    std::vector<char> small(108, 0);
    EXPECT_EQ(mEngine->DecryptFile(file, small.data(), 108), ERR_FAILED);
    EXPECT_EQ(small, std::vector<char>(108, 0));
    WakeupTest::LogCapture logs;
    EXPECT_EQ(mEngine->DecryptFile(mWork.File("missing.pcm"), buffer.data(), 200), ERR_FAILED);
    EXPECT_TRUE(logs.Has("des path is empty"));
    // This file exists and is readable but was not encrypted, so it fails at a later step than the
    // missing one; the return value is the same and only the log differs.
    std::string plainFile = mWork.Write("plain.pcm", plain);
    EXPECT_EQ(mEngine->DecryptFile(plainFile, buffer.data(), 200), ERR_FAILED);
    EXPECT_TRUE(logs.Has("decrypt report pcm failed"));
}

// The whole two-second buffer goes out, silent past what this recognition stored.
TEST_F(WakeupEngineQueriesTest, CloudPcmSizesAndSilentTail)
{
    InitEngine({"no_vpr"});
    // Filled with 7 so that zeros in the tail can only come from GetCloudPcm. One byte less than
    // 64000 is already refused.
    std::vector<char> out(64000, 7);
    EXPECT_EQ(mEngine->GetCloudPcm(out.data(), 63999), ERR_FAILED);
    EXPECT_EQ(mEngine->GetCloudPcm(nullptr, 64000), ERR_FAILED);
    StartRecognition();
    // The first recognition stores ten times as much as the second. Had the new start not cleared
    // the buffer, 0x33 would show from byte 3200 up to byte 32000.
    std::vector<uint8_t> first(32000, 0x33);
    EXPECT_EQ(mEngine->WritePCM(first.data(), 32000), 0);
    mEngine->Cancel();
    StartRecognition();
    std::vector<uint8_t> second(3200, 0x44);
    EXPECT_EQ(mEngine->WritePCM(second.data(), 3200), 0);
    EXPECT_EQ(mEngine->GetCloudPcm(out.data(), 64000), 64000);
    EXPECT_EQ(std::vector<char>(out.begin(), out.begin() + 3200), std::vector<char>(3200, 0x44));
    EXPECT_EQ(std::vector<char>(out.begin() + 3200, out.end()), std::vector<char>(64000 - 3200, 0));
}

TEST_F(WakeupEngineQueriesTest, CloneFileList)
{
    WakeupTest::TempDir backup;
    backup.Write("enroll_1.pcm", "x");
    // The backup path and the history file are in place before InitEngine, which takes over the
    // parameters. One file in the backup directory must give one entry, and for the learned model
    // only the file name is checked, not its directory.
    mParams.mEnrollBackupPath = backup.Path() + "/";
    mVprData.Write("vpr/vpr_history_info.dat", "model");
    InitEngine();
    std::string out;
    mEngine->GetCloneFileList(out);
    Json::Value list = WakeupTest::ParseJson(out);
    ASSERT_TRUE(list["enrollAudioBackup"].isArray());
    EXPECT_EQ(list["enrollAudioBackup"].size(), 1u);
    ASSERT_TRUE(list["autolearn"].isArray());
    EXPECT_NE(list["autolearn"][0].asString().find("vpr_history_info.dat"), std::string::npos);
}

}  // namespace
