#ifndef CDC_WAKEUP_ENGINE_H
#define CDC_WAKEUP_ENGINE_H

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "message_queue.h"
#include "silence_buf.h"
#include "wakeup_engine.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {

// The in-car engine: multi-channel audio fed straight to keyword spotting, voice-activity
// gating with a replay of the last audio blocks, channel choice, and continuous cloud reports.
// Lifecycle, worker and locking are the base engine's; the owner calls Release before deleting.
class WAKEUP_EXPORT CdcWakeupEngine : public WakeupEngine {
public:
    // Options of one continuous report, read from the keyword library's notification.
    struct CloudReportOpts {
        uint32_t mDecoderId = 0;
        int32_t mDecoderType = 0;
        int32_t mChannel = 0;
        bool mReportWithWakeup = false;
        std::string mReportType;
        std::string mScore;
    };

    CdcWakeupEngine() = default;
    ~CdcWakeupEngine() override;

    int WritePCM(uint8_t *buf, uint32_t len) override;
    int SetWakeupWord(const std::string &text) override;
    void GetReportNum(uint32_t &first, uint32_t &second) override;

    // The ring push of WritePCM on its own.
    void WritePcmToSilBuffer(uint8_t *buf, uint32_t len);
    // The best-channel step of the worker on its own.
    void DoProcessBestChannel(MsgInfo &info, int channel);

protected:
    void SetCustomParameter(const std::string &text) override;
    void ProcessCustomEvents(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info) override;
    void GetCustomParameter(Json::Value request, Json::Value &answer) const override;
    void CustomInit() override;
    void HandleVprKws2Result(MsgInfo &info) override;
    void HandleCustomKws2Events(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info) override;
    void HandleKws2JsonResult(const std::string &text) override;

    // Audio path and gating.
    void GetVadConfig();
    void PushToSilenceRing(uint8_t *buf, uint32_t len);
    void WriteSilBufferToKws2();
    void HandleVadEvent(const std::string &text);
    void HandleVadSpeech(std::shared_ptr<Speech::Utils::Message> msg);
    void HandleVadSilence();

    // Parameters.
    void SetBestChannel(const Json::Value &json);
    void SetLowThresReportFlag(const Json::Value &json);
    void SetShortWordsParams(const Json::Value &json);
    void SetReportSwitch(const Json::Value &json);
    void SetCarReportInfo(const Json::Value &json);

    // Continuous cloud report.
    void HandleContinousCloudReport(std::shared_ptr<Speech::Utils::Message> msg);
    void HandleContinousReportPcm(const CloudReportOpts &opts);
    Json::Value TakeSoundLocation(const CloudReportOpts &opts);
    static std::string GetReportExtraInfo(int decoderType);

    std::shared_ptr<Speech::Utils::SilenceBuf> mSilenceBuf;
    std::string mReportDeviceId;
    std::string mReportRomVersion;
    bool mReportSwitch = false;
    float mResultScore = 0.0f;
    float mResultEnergy = 0.0f;
    int32_t mResultChannel = 0;
    std::string mResultInfo;
    bool mLowThresReport = false;
    std::string mLowThresResult;
    uint32_t mTdnnSoundLocation = 0xFFFFFFFF;
    uint32_t mE2ESoundLocation = 0xFFFFFFFF;
    uint32_t mConformerSoundLocation = 0xFFFFFFFF;
    bool mVadConfig = false;
    bool mShortWordsEnabled = false;
    // The last keyword result was a wake-up: only detections reach the host.
    bool mWakeupResult = false;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
