#ifndef VPR_DEFAULT_VOICE_PRINT_H
#define VPR_DEFAULT_VOICE_PRINT_H

#include <optional>
#include <string>
#include <vector>

#include "voice_template.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Vpr {

// Codes of the default mode's answers (0 = success).
enum DefaultVoicePrintCode : int {
    VOICE_PRINT_OK = 0,
    VOICE_PRINT_TOO_LITTLE_SPEECH = 1,
    VOICE_PRINT_NOTHING_TRAINED = 2,
    VOICE_PRINT_STORE_FAILED = 3,
};

struct VerifyOutcome {
    bool verified = false;
    bool scoreValid = false;
    float score = 0.0f;
};

// The stand-in's own speaker check, used without a script: training keeps one template per
// utterance, commit joins and stores them, verification compares with the stored template.
// Not thread-safe; the engine serialises the calls.
class DefaultVoicePrint {
public:
    // Forgets trained utterances and loads the committed voice print of dataDir, if any.
    void Init(const std::string &dataDir);
    // Levels 1 to 3; a higher level accepts a little more distance.
    void SetSensibility(int level);
    int Train(const VprPcmBufferList &buffers);
    int Commit();
    VerifyOutcome Verify(const VprPcmBufferList &buffers);
    // {"AlgType_1": {"LearnModelScore": the last verification's score}} as styled JSON.
    std::string MaintenanceInfo() const;

private:
    std::string mDataDir;
    std::vector<VoiceTemplate> mTrained;
    std::optional<VoiceTemplate> mEnrolled;
    int mLevel = 2;
    float mLastScore = 0.0f;
};

// The voice of every buffer of the list together; nullopt for too little speech.
std::optional<VoiceTemplate> UtteranceTemplate(const VprPcmBufferList &buffers);

}  // namespace Vpr
}  // namespace AudioEngine

#endif
