#ifndef WAKEUP_CONFIG_FEATURES_CONTROLLER_H
#define WAKEUP_CONFIG_FEATURES_CONTROLLER_H

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "wakeup_features.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {
// The language value of English (0 is the default language).
constexpr int32_t LANGUAGE_ENGLISH = 1;

// One engine's feature switches with the language, area, flags and clone settings that the
// host's parameter texts set. Switches accumulate: no text clears one except "screenoff=false".
// Not locked: the owning engine serialises access.
class WAKEUP_EXPORT FeaturesController {
public:
    FeaturesController();
    FeaturesController(const FeaturesController &other);
    FeaturesController &operator=(const FeaturesController &other);
    virtual ~FeaturesController() = default;

    void FeaturesConfig(const std::string &text);
    void SetFeature(int id, bool on);
    bool GetFeature(int id) const;
    void SetEngExtraFeatures();
    bool Kws2SupportE2E() const;
    void GetWakeupTaPath(const std::string &text, std::string &out) const;
    bool CheckClonePathValid();

    std::array<bool, FEATURE_COUNT> mFeatures {};
    std::string mArea = "DEFAULT";
    int32_t mLanguage = 0;
    bool mIsDefaultPhrase = false;
    bool mReEnroll = false;
    bool mCloud = false;
    bool mClone = false;
    std::string mClonePath;
    std::string mSourceDevice;
    std::string mSourceVersion;
    std::string mDestinationDevice;
    std::string mDestinationVersion;
    std::map<std::string, WakeupFeatures> mFeaturesMap;

private:
    void ApplyCommonRules(const std::string &text);
    void ApplyDspRule(const std::string &text);
    void ApplyLanguageRules(const std::string &text);
    void ApplyAreaRule(const std::string &text);
    void ApplyCloneRules(const std::string &text);
    void ApplyNameRule(const std::string &text);
    void SwitchEnglishExtrasIfE2E();
    void CopySettings(const FeaturesController &other);
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
