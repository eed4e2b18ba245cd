#ifndef WAKEUP_KWS_WAKEUP_KWS2_MANAGER_H
#define WAKEUP_KWS_WAKEUP_KWS2_MANAGER_H

#include <json/json.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features_controller.h"
#include "config/kws2_info.h"
#include "kws/dsp_info.h"
#include "kws/kws2_adapter.h"
#include "kws/kws2_info_type.h"
#include "message_queue.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"

namespace AudioEngine {
namespace Wakeup {
// The wake-up engine's keyword-spotting controller: builds the library's init and start texts,
// reads the first-stage DSP head of each recognition into decoder choices and a word window,
// and feeds the audio. No thread and no lock: the owning engine calls it with its engine lock
// held. Before a successful Init, and after Release, the operations do nothing.
class WakeupKws2Manager {
public:
    WakeupKws2Manager() = default;
    ~WakeupKws2Manager();
    WakeupKws2Manager(const WakeupKws2Manager &) = delete;
    WakeupKws2Manager &operator=(const WakeupKws2Manager &) = delete;

    // Set-up, start and stop.
    void Release();
    bool Init(const FeaturesController &features, std::shared_ptr<WakeupEngineParams> params);
    void SetScene(int scene) { mScene = scene; }
    bool ProcessInit(const FeaturesController &features, std::shared_ptr<WakeupEngineParams> params,
        std::shared_ptr<Speech::Utils::MessageQueue> queue, std::shared_ptr<WakeupEngineListener> listener);
    int GetKws2DecoderType(std::shared_ptr<WakeupEngineParams> params) const;
    bool CheckPhrase();
    void Start(const FeaturesController &features, int level);
    void Cancel();
    void Stop();
    void SetSkip(bool skip, bool deferred);
    void SetAsrSensibility(int level);
    void SetSupportUnconfWord(bool on);
    void SetJsonParams(const std::string &json);
    void SetCloudSwitch(bool on);
    std::shared_ptr<uint8_t> GetCloudReportData(unsigned int decoderId, int channel, int &len);
    bool UpdateKws2Lexicon(const std::string &word, std::shared_ptr<WakeupEngineParams> params);

    // DSP head and decoder choice.
    void HandlePcmHeadInfo(unsigned char *buffer, unsigned int length, bool skipE2EUpdate);
    void Kws2SetBorder(int &begin, int &end);
    void AdjustBorder(int &begin, int &end) const;
    void HandleHeadsetDspHeaderInfo(unsigned char *buffer);
    void HandleHeadsetPcmHeader(unsigned char **buffer, unsigned int &length) const;
    void HandlePcmControlInfo(bool skipE2EUpdate);
    void HandleKws1WakeupType(int type);
    bool NeedUpdateKws2Params(int *index) const;
    void UpdateKws2Params(int index);
    int GetKws2ParamsIndex(bool noisy) const;
    int GetDecoderMode() const;
    bool IsE2EReport() const;
    bool IsKws2Composite() const;
    bool NeedGetSnrBeforeKws2() const;
    bool NeedGetBorder() const;
    bool GetKws2Info(Kws2InfoType type) const;

    // Audio feeding, borders and end of audio.
    void WriteKws2Pcm(unsigned char *buffer, unsigned int length);
    void HandleGetBorder(unsigned char *buffer, int length, bool resultParsed, float snr);
    void HandleResultForBorder(bool resultParsed, bool noisy);
    void HandlePcmEnd(unsigned char *buffer, int length, float snr, bool skipE2EUpdate);
    void HandleSnrForEnd(unsigned char *buffer, int length, bool noisy);
    void WriteToE2E(unsigned char *buffer, int length);
    bool IsNoise(float snr) const;
    void SetWhiteList(const std::vector<int> &phones);
    void UpdateBorderInfo(Json::Value &json, int source) const;
    bool NotGetBorderWithKws2() const { return mNeedBorderPass && !mBorderPassDone; }
    bool NeedGetBorderWithKws2() const { return mNeedBorderPass; }
    void SetKws2Border(const short &begin, const short &end);
    void WriteToKws2Direct(unsigned char *buffer, int length, int offset, int count);

private:
    bool ParamsError() const;
    bool Flag(Kws2InfoType type) const { return mKws2Flags[type]; }
    void SetFlag(Kws2InfoType type, bool on) { mKws2Flags[type] = on; }
    bool Feature(WakeupFeatures id) const { return mFeatures.GetFeature(id); }
    bool AnyBorderlessE2EFeature() const;
    bool SceneWritesWholeBuffers() const;
    // The configured unconfident-phone count of a sensitivity level, clamped to levels 1..3.
    int UnconfidentPhones(int level) const;
    static bool IsKnownLevel(int level);
    Json::Value BuildInitJson(const std::shared_ptr<WakeupEngineParams> &shared) const;
    Json::Value BuildStartJson(int level) const;
    void ReadHeadBorderAndFlags(const unsigned char *head, int &begin, int &end);
    void WriteWindow(unsigned char *buffer, int64_t length);
    void WriteSpan(unsigned char *buffer, int64_t length, int offset, int count);
    static std::string OneKeyText(const std::string &key, const Json::Value &value);

    std::shared_ptr<Kws2Adapter> mKws2Adapter;
    std::shared_ptr<Kws2Info> mKws2Info;
    std::shared_ptr<DspInfo> mDspInfo;
    bool mNoBorder = false;
    bool mBorderPassDone = false;
    bool mNeedBorderPass = false;
    int32_t mScene = 0;
    // Bytes of the host buffers streamed since Start (or the border pass): the position in the
    // stream, kept in bytes so that buffers of any size stay aligned with the DSP's frames.
    uint64_t mStreamBytes = 0;
    int32_t mSensibility = 2;
    std::array<bool, KWS2_INFO_COUNT> mKws2Flags {};
    FeaturesController mFeatures;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
