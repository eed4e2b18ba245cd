#ifndef WAKEUP_ENGINE_MANAGER_H
#define WAKEUP_ENGINE_MANAGER_H

#include <cstdint>
#include <memory>
#include <string>

#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {
class WakeupEngine;
class WhisperEngine;

// The class the host drives for wake-up. It passes the lifecycle calls to the wake-up engine
// and then to the whisper engine, and sends each recognition's audio to one of them, chosen by
// the engine type in the head of the recognition's first buffer (3 and 4: whisper). Queries are
// answered by the wake-up engine. No thread and no lock: the host serialises Init, Start,
// WritePCM and SetParameter (its "end_of_pcm" routes too); the listener is called from both
// engines' workers, possibly at the same time.
class WAKEUP_EXPORT WakeupEngineManager {
public:
    WakeupEngineManager();
    ~WakeupEngineManager();
    WakeupEngineManager(const WakeupEngineManager &) = delete;
    WakeupEngineManager &operator=(const WakeupEngineManager &) = delete;

    int SetListener(std::shared_ptr<WakeupEngineListener> listener);
    // The record itself goes to both engines, which rewrite its paths in place.
    int Init(WakeupEngineParams *params);
    void SetParameter(const std::string &text);
    int Start();
    int WritePCM(uint8_t *buf, uint32_t len);
    int ParseEngineType(uint8_t *buf);
    void Cancel();
    // Stops both engines' workers; call it before destroying the manager.
    void Release();

    int GetLanguageType();
    std::string GetParameter(std::string request);
    std::string GetModelVersion(WakeupEngineParams *params);
    int DecryptFile(const std::string &path, char *buf, int len);
    void GetCloneFileList(std::string &out);
    int GetCloudPcm(char *buf, uint32_t len);

private:
    bool EnginesMissing() const;
    // The recognition goes to the engine of that type; the other one's ends.
    void Route(int32_t type);

    std::shared_ptr<WhisperEngine> mWhisperEngine;
    std::shared_ptr<WakeupEngine> mWakeupEngine;
    int32_t mEngineType = 0;
    bool mNeedParseEngineType = false;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
