#ifndef WAKEUP_WAKEUP_DEBUG_H
#define WAKEUP_WAKEUP_DEBUG_H

#include <json/json.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {

// Diagnostics an engine embeds: the raw PCM dump of an utterance, the enrolment debug
// template, decryption of stored files for the host, and the beta-data hooks (unused).
class WAKEUP_EXPORT WakeupDebug {
public:
    // The beta-data directory whose "wakeup" folder ClearBetaData removes; empty: none.
    explicit WakeupDebug(std::string betaDataDir = std::string());
    virtual ~WakeupDebug();

    // PCM dump: opening truncates; a failed write or close leaves the dump not ok.
    void CreateDebugPcmForEnroll(const std::string &path);
    void WriteDebugPcm(const char *data, uint32_t len);
    // True while the dump is open and every byte written so far reached the file.
    bool IsDebugPcmOk();
    void CloseDebugPcm();
    void Reset();

    void UpdateDebugPcm(int16_t begin, int16_t end, int16_t limit);
    void UpdateDebugPcmPath(bool headsetFlagOff, bool kws2Success);

    // Writes the plain contents of a key-store-encrypted file; a partial target is removed.
    bool DecryptToFile(const std::string &src, const std::string &dst);
    // DecryptToFile for every entry; both directories end in "/".
    void CopyAndDecrypt(const std::string &srcDir, const std::string &dstDir);
    bool RecreateDir(std::string dir);

    int GetDebugMode() const;
    bool HandlePcmForBeta(const std::string &path);
    void InitForBeta();
    void CreateDebugPcmForWakeup(const std::string &path);
    void ClearBetaData();

    // Clears the information and writes the enrolment debug template.
    void InitDebugInfoForEnroll(Json::Value &info);

private:
    std::shared_ptr<std::ofstream> mDebugPcm;
    std::string mBackupPcmPath;
    std::string mBetaDataDir;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
