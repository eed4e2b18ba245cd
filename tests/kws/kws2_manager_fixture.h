#ifndef TESTS_KWS_KWS2_MANAGER_FIXTURE_H
#define TESTS_KWS_KWS2_MANAGER_FIXTURE_H

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "features_controller.h"
#include "kws/wakeup_kws2_manager.h"
#include "kws_script.h"
#include "message_queue.h"
#include "support/temp_dir.h"
#include "wakeup_engine_params.h"

namespace WakeupTest {
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::RecordedCall;

// Sensitivity counts 5, 6, 7 tell the configured counts from the fixed count 2.
const std::string MANAGER_CONFIG = R"({
    "SensibilityParams": {"AsrUnconfidentPhonesNum": [5, 6, 7]},
    "SnrThrdForAsr": 10.0,
    "AecSnrThrdForAsr": 6.5,
    "AsrWhiteList": [[12, 34, 56], [7, 8]]
})";

// The fields of a DSP head the manager reads.
struct HeadFields {
    int16_t start = 30;
    int16_t end = 150;
    uint16_t level = 100;
    uint16_t source = 0;
    uint16_t kws1Type = 1;
    uint16_t opaque = 0;
};

inline void PutWord(std::vector<uint8_t> &bytes, size_t at, uint16_t word)
{
    bytes[at] = static_cast<uint8_t>(word & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(word >> 8);
}

// A first buffer of size bytes holding the head at byte headStart (4 with the border offset).
inline std::vector<uint8_t> MakeHead(const HeadFields &head, size_t size = 320, size_t headStart = 0)
{
    std::vector<uint8_t> bytes(size, 0);
    PutWord(bytes, headStart + 0, static_cast<uint16_t>(head.start));
    PutWord(bytes, headStart + 2, static_cast<uint16_t>(head.end));
    PutWord(bytes, headStart + 6, head.level);
    PutWord(bytes, headStart + 8, head.source);
    PutWord(bytes, headStart + 12, head.kws1Type);
    PutWord(bytes, headStart + 14, head.opaque);
    return bytes;
}

// Compact text of a recorded JSON call, e.g. {"decoder_mode":2}.
inline std::string Compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// A manager initialised against the scripted keyword-spotting stand-in.
class Kws2ManagerFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mParams->mPhrase = "青穗青穗";
        mParams->mResPath = mRes.Path();
        mParams->mLexiconPath = mLexicon.Path() + "/";
        mParams->mDictPath = mDict.Path();
        mParams->mWorkPath = mWork.Path() + "/";
        mParams->mChannels = 1;
        mRes.Write("wakeup_config.json", MANAGER_CONFIG);
        mRes.Write("DEFAULT/wakeup_config.json", MANAGER_CONFIG);
    }

    void Enable(std::initializer_list<AudioEngine::Wakeup::WakeupFeatures> ids)
    {
        for (auto id : ids) {
            mFeatures.SetFeature(id, true);
        }
    }

    // Init and ProcessInit in the scene; the recorded calls start afresh after them.
    void Initialise(int scene = 0)
    {
        mManager.SetScene(scene);
        ASSERT_TRUE(mManager.Init(mFeatures, mParams));
        ASSERT_TRUE(mManager.ProcessInit(mFeatures, mParams, mQueue, nullptr));
        Mark();
    }

    // Initialise and Start at level 2; the recorded calls start afresh after them.
    void StartRecognition(int scene = 0)
    {
        Initialise(scene);
        mManager.Start(mFeatures, 2);
        Mark();
    }

    // Reads the head of a first buffer of size bytes.
    void ReadHead(const HeadFields &head, size_t size = 320)
    {
        std::vector<uint8_t> bytes = MakeHead(head, size);
        mManager.HandlePcmHeadInfo(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    }

    void Mark() { mMark = KwsScript::Calls().size(); }

    std::vector<RecordedCall> CallsSinceMark() const
    {
        auto calls = KwsScript::Calls();
        return std::vector<RecordedCall>(calls.begin() + static_cast<std::ptrdiff_t>(mMark), calls.end());
    }

    // Each call since the mark in short form: compact JSON of parameter texts, "write o+c" for
    // audio ("end" for the end mark), the operation's name otherwise.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        for (const auto &call : CallsSinceMark()) {
            if (call.operation == "SetParameter") {
                out.push_back(Compact(call.json));
            } else if (call.operation == "WriteAudio") {
                out.push_back(call.count == 0 ? "end" :
                    "write " + std::to_string(call.offset) + "+" + std::to_string(call.count));
            } else {
                out.push_back(call.operation);
            }
        }
        return out;
    }

    // The stored border, through the border information of a result JSON.
    std::pair<int, int> Border() const
    {
        Json::Value info(Json::objectValue);
        mManager.UpdateBorderInfo(info, 0);
        return {info["BeginFrame"].asInt(), info["EndFrame"].asInt()};
    }

    AudioEngine::Speech::Asr::Testing::ScopedKwsScript mScript;
    TempDir mRes;
    TempDir mLexicon;
    TempDir mDict;
    TempDir mWork;
    std::shared_ptr<AudioEngine::Wakeup::WakeupEngineParams> mParams =
        std::make_shared<AudioEngine::Wakeup::WakeupEngineParams>();
    AudioEngine::Wakeup::FeaturesController mFeatures;
    std::shared_ptr<AudioEngine::Speech::Utils::MessageQueue> mQueue =
        std::make_shared<AudioEngine::Speech::Utils::MessageQueue>(200);
    AudioEngine::Wakeup::WakeupKws2Manager mManager;
    size_t mMark = 0;
};
}  // namespace WakeupTest

#endif
