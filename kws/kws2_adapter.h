#ifndef WAKEUP_KWS2_ADAPTER_H
#define WAKEUP_KWS2_ADAPTER_H

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/kws2_info.h"
#include "local_asr_engine.h"
#include "wakeup_engine_params.h"

namespace AudioEngine {
namespace Wakeup {

// The only road to the keyword-spotting engine; owns at most one engine. Made empty through
// MakeSharedNoThrow. Every operation that needs the engine does nothing without one (results
// as stated). No lock: each owner serialises its calls, except CancelUpdateLexicon, which may
// interrupt UpdateLexiconSync from another thread. Notifications arrive at the listener given
// to InitEngine, on the engine's own thread.
class Kws2Adapter {
public:
    // Keeps params and reads the resource directory's "wakeup_config.json" (the language
    // directory's copy for language 1) into info and the model map. False only when the file
    // cannot be read as JSON; a value of the wrong type skips its key with a warning.
    bool InitParams(std::shared_ptr<WakeupEngineParams> params, std::shared_ptr<Kws2Info> info);

    // Replaces the engine by a new one, registers listener and sends the init text: 0 when
    // accepted (init-complete follows as a notification), -3 otherwise (a refusing engine stays).
    int InitEngine(std::string json, std::shared_ptr<Speech::Asr::AsrEngineListener> listener);

    // One-key parameter texts.
    void EnableDBNorm(unsigned short value);         // {"enable_dbnorm": value}
    void EnableSkipFrameMode(bool on);               // {"skip_frame": on}
    void SetScoreJudgeParams(std::vector<float> &values);  // {"score_judge_params": [...]}; empty: null
    void ReloadFst();                                // {"reload_lexicon": true}
    void UpdateRunParams(const Json::Value &value) const;  // {"update_run_params": value}
    void SetDecoderMode(int mode);                   // {"decoder_mode": mode}
    void SetSensibility(int count);                  // {"unconf_phone_num": count}
    // The caller's text unchanged.
    void SetDecoderExtInfo(std::string json);
    void SetJsonParams(const std::string &json);
    void SetCloudSwitch(const std::string &json);

    void StartRecognize(std::string json);
    // Bytes [offset, offset + count) of a buffer of len bytes; the engine's result, 0 without one.
    int WriteAudio(unsigned char *data, int len, int offset, int count);
    // End of the recognition's audio.
    void SetBufferEnd();
    void CancelRecognize();
    void StopRecognize();
    void CancelUpdateLexicon();
    void DestroyEngine();

    // 0 when the parameter record's phrase (normalised in place, maybe shortened by the engine)
    // can be spotted; 0 at once for the default phrase; -1 for missing records, a phrase of
    // 301 bytes or more, or no engine.
    int CheckPhraseValid(std::shared_ptr<Kws2Info> info);
    // Builds info's scene lexicon synchronously: into the work path's "ap_fst/", or into the
    // lexicon directory for scene 6. False on failure or without an engine.
    bool UpdateLexiconSync(std::shared_ptr<Kws2Info> info);
    // The lexicon resource directory; empty before InitParams or without info.
    std::string GetResPath(std::shared_ptr<Kws2Info> info);
    // The engine's scenario number of a scene.
    int ConvertToAsrScene(int scene) const;
    // The PCM kept for a continuous report; empty (len untouched) without an engine.
    std::shared_ptr<uint8_t> GetCloudReportData(unsigned int decoderId, int channel, int &len);

    // The "ModelMap" entries of the configuration.
    const std::vector<std::string> &GetModelMap() const { return mModelMap; }

private:
    void SendOneKey(const std::string &key, const Json::Value &value) const;
    void SendText(const std::string &text) const;
    Speech::Asr::LexiconInfo MakeLexiconInfo(const Kws2Info &info) const;

    // Configuration readers, each given the whole document.
    void ReadSensibilityParams(const Json::Value &root, const std::shared_ptr<Kws2Info> &info);
    void ParseWakeupParam(Json::Value root, std::shared_ptr<Kws2Info> info);
    void SetControlParams(Json::Value root, std::shared_ptr<Kws2Info> info);
    void SetModelConfig(Json::Value &root);
    void ParseEnrollParam(Json::Value root, std::shared_ptr<Kws2Info> info);

    std::vector<std::string> mModelMap;
    std::shared_ptr<Speech::Asr::LocalAsrEngine> mEngine;
    std::shared_ptr<WakeupEngineParams> mParams;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
