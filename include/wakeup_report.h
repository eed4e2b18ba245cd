#ifndef WAKEUP_WAKEUP_REPORT_H
#define WAKEUP_WAKEUP_REPORT_H

#include <json/json.h>

#include <memory>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Vpr {
class IVprEngine;
}  // namespace Vpr

namespace Wakeup {
class CloudReporterBase;
class WakeupEngine;
struct CloneInfo;
struct VprInfo;
struct WakeupResultInfo;

// Writes the wake-up report record of one recognition; the record belongs to the engine and
// is passed to every call. No state of its own beyond its engine's address.
class WAKEUP_EXPORT WakeupReport {
public:
    WakeupReport();
    ~WakeupReport();

    void SetEngine(WakeupEngine *engine);
    // Clears the record and writes its template.
    void Init(Json::Value &record);
    void FillVprInfo(Json::Value &record, float energy, float snr, const VprInfo &info);
    void UpdateVprBorder(Json::Value &record, int begin, int end);
    void SetConfidenceGrade(Json::Value &record, int grade);
    void UpdateDspInfo(Json::Value &record, unsigned char *head) const;
    // Completes the record for the result and returns its styled text. The reporter may be
    // empty; the voice-print engine may be null and is not read when the result has no voice
    // print.
    std::string HandleWakeupResult(Json::Value &record, const WakeupResultInfo &info,
        std::shared_ptr<CloudReporterBase> reporter, const Vpr::IVprEngine *vpr);
    int GetRecognitionResult(bool vprPass, bool kws2Success) const;
    int GetCloudCheckLevel(bool vprPass, bool kws2Success) const;

    // Steps of HandleWakeupResult.
    void FillCloneInfo(Json::Value &record, CloneInfo info);
    void FillVprInternalInfo(Json::Value &record, bool noVpr, std::shared_ptr<CloudReporterBase> reporter,
        const Vpr::IVprEngine *vpr);
    // The voice print's answer to the key as JSON; null when there is none.
    Json::Value VprGetMaintainInfo(const Vpr::IVprEngine *vpr, const std::string &key);
    void CheckVexEventDataSize(Json::Value &record);

private:
    WakeupEngine *mEngine;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
