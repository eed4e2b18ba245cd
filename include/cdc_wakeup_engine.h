#ifndef CDC_WAKEUP_ENGINE_H
#define CDC_WAKEUP_ENGINE_H

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <optional>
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
//
// Scenes. In the continuous scenes (4, 6 and 7) keyword spotting keeps listening after each
// result, the silence ring is kept and voice activity gates the spotter. In every other scene
// the final keyword result ends the recognition: once it is decided (at once, or when a running
// voice-print verification answers) the state is exactly STATE_KWS2_DONE, Start is refused,
// and the host begins the next recognition with Cancel then Start, which takes its own end of
// audio (a "vad_speech" text, with voice-activity gating on, also restarts it).
//
// Results, the one listener event of each decided final result (delivered by the worker):
//   "wakeup"            EVENT_WAKEUP_RESULT: param1 the channel (>= 0), param2 the score x 32767,
//                       value the energy, text the styled "ResultInfo";
//   "pre_wakeup"        EVENT_PRE_WAKEUP, no text;
//   "low_thres_report"  EVENT_LOW_THRES_REPORT, text the result text;
//   anything else ("failure", "no_speech", other kinds, text that is not JSON): a non-detection.
//                       In the scenes where the final result ends the recognition it delivers
//                       EVENT_WAKEUP_RESULT with param1 -1 (no channel), param2 0, value 0 and
//                       the result text (no text when it is not JSON), and leaves the same state
//                       as a detection. In the continuous scenes it delivers nothing.
//
// Short wake-up words ("ShortWakeupWord" through SetParameter) and the user-defined wake-up word
// (SetWakeupWord) are settings of the keyword library:
//   - while a recognition runs (the state has STATE_RECOGNIZING, or a Start was accepted and
//     the worker has not begun it yet) a setting that changes something cancels keyword
//     spotting, is handed to the library, and the recognition is started again (the state
//     passes through STATE_CANCELLED back to STATE_RECOGNIZING); SetWakeupWord returns 1, or 0
//     when the lexicon rebuild failed (recognition restarts all the same). The same short-words
//     switch again only warns; an empty word with none stored returns 1 and does nothing;
//   - in every other state before Release (created, initialising, initialised, keyword done,
//     result done, cancelled, failed) the setting is only stored: the state does not change
//     and the library sees no cancel and no start. The stored settings reach the library when
//     the next recognition begins (an accepted Start, or the voice-activity restart), before
//     it listens. SetWakeupWord then returns 1; a rebuild that fails at that start is logged
//     ("update kws2 lexicon failed") and the recognition runs on the lexicon it had;
//   - after Release they are refused with the warning "engine released, short words params
//     refused" or "engine released, wakeup word refused"; SetWakeupWord returns
//     ERR_INVALID_STATE, as Start and SetListener do then.
// SetWakeupWord returns 0 for a text that is not JSON in every state before Release.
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
    // The base start, handing the stored settings to the keyword library when it begins one.
    int Start() override;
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

    // Keyword-library settings and the recognition they apply to.
    bool InContinuousScene() const;
    bool RecognitionRuns() const;
    void NoteStartPosted();
    void StartAgain();
    void ApplyStoredSettings();
    bool WakeupWordChanges(const std::string &word) const;
    bool RebuildLexicon(const std::string &word);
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
    // The last keyword result was a wake-up; its text when it was JSON (a non-detection's event).
    bool mWakeupResult = false;
    std::string mResultText;
    // The short-words switch the keyword library was last given, and a wake-up word waiting for
    // the next recognition.
    bool mShortWordsSent = false;
    std::optional<std::string> mStoredWakeupWord;
    // A posted start not yet handled: the state and cancel count it was posted in.
    bool mStartPosted = false;
    uint32_t mStartPostedState = 0;
    uint32_t mStartPostedCancels = 0;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
