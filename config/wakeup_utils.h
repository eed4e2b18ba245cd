#ifndef WAKEUP_WAKEUP_UTILS_H
#define WAKEUP_WAKEUP_UTILS_H

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dtw_template.h"
#include "config/engine_conf_info.h"
#include "enroll_info.h"
#include "features_controller.h"
#include "message_queue.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {

// Stateless helpers the engines share.
class WakeupUtils {
public:
    // Engine settings of the configuration file; a missing file or key changes nothing.
    static void UpdateFeatures(const std::string &path, FeaturesController &features);
    static void GetEngineConfInfo(const std::string &path, const std::string &phrase, EngineConfInfo &info);
    static void ParseConfidenceThresh(const Json::Value &root, const std::string &phrase, EngineConfInfo &info);
    static void GetConfidenceThresh(const std::map<std::string, std::vector<std::vector<float>>> &table,
        const std::string &key, EngineConfInfo &info);
    // Empty when the value is not an array of numbers (of arrays of numbers).
    static std::vector<float> GetFloatArray(const Json::Value &array);
    static std::vector<std::vector<float>> Get2DimFloatArray(const Json::Value &array);
    // "true", "false" or "unavailable" for a country code.
    static std::string GetEngCapability(const std::string &path, const std::string &country);
    static bool NeedRefreshFeatures(const FeaturesController &features, const std::string &phrase);
    // The voice print's input filter settings; both outputs stay as they are on a bad text.
    static void GetFilterCfgInfo(std::string text, bool &enable, float &cutoff);
    // "." and the file's "Version", or empty when the file cannot be read.
    WAKEUP_EXPORT static std::string GetVendorVersion(const std::string &path);

    // Posts a command (source MSG_SOURCE_ENGINE, no arguments); false when it was not queued.
    static bool SendMessage(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t id);

    // The engines' road to the host's key store: encryption succeeds when the store answers 0.
    static bool KeyStoreEncrypt(const std::string &inFile, const std::string &outFile);
    static bool KeyStoreEncrypt(uint8_t *buf, int32_t len, const std::string &outFile);
    // len holds the capacity of out on entry and the decrypted length on success; data that
    // would not fit is refused.
    static bool KeyStoreDeCrypt(const std::string &inFile, uint8_t *out, uint32_t &len);

    // Rewrites a stored report file as the text's "reportInfo" object holding the file's "wakeups".
    static void SetReportInfo(const std::string &text, const std::string &path);
    // Records the host's execution result as "execResult" of the first stored wake-up record.
    static void SetReportExecResult(const std::string &path, bool isSuccess);

    // Enrolment phrase file: 0 when at least one utterance border was read, else -1.
    static int32_t GetEnrollInfo(const std::string &path, EnrollInfo &info);
    // The clone flag and, while it is on, the provenance rules for one line.
    WAKEUP_EXPORT static void GetEnrollInfoForClone(const std::string &line, EnrollInfo &info);
    // Line rules of the phrase file; each changes its target only when the line matches.
    static void GetSentenceInfo(
        const std::string &line, uint32_t &count, std::vector<int64_t> &lengths, EnrollInfo &info);
    static void GetPhones(const std::string &line, std::vector<int32_t> &phones);
    static void GetPinyin(const std::string &line, std::string &pinyin);
    static void GetCloneFlag(const std::string &line, bool &clone);
    static void GetCloneInfo(const std::string &line, const std::string &key, std::string &value);
    static void GetFilterFlag(const std::string &line, bool &enable);
    static void GetFilterCutoffFreq(const std::string &line, float &cutoff);

    // DSP configuration and model files.
    static bool GenerateDspConfigFile(const std::string &source, const std::string &destination);
    // False only when the template could not be written whole: the model may then hold part of
    // it. A template or model it cannot use leaves the model as it is; all but a missing or too
    // short model are logged.
    static bool ReWriteKws1Model(const std::string &directory, const DtwTemplate &dtwTemplate);

    // Word borders and PCM clean-up (frames of 10 ms).
    static void WriteBorderToFile(const std::string &path, int16_t begin, int16_t end, int16_t limit);
    static void SetVprBorder(int16_t begin, int16_t end, bool extend, int16_t &outBegin, int16_t &outEnd);
    static void RemovePulseForVpr(int16_t *samples, uint32_t count, int16_t border);
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
