#ifndef WAKEUP_ENROLL_WAKEUP_WORD_MANAGER_H
#define WAKEUP_ENROLL_WAKEUP_WORD_MANAGER_H

#include <json/json.h>

#include <cstdint>
#include <string>

#include "config/multi_scene_type.h"
#include "wakeup_word_info.h"

namespace AudioEngine {
namespace Enroll {
class EnrollEngine;

// Fills the command-word rows of an enrolment engine at its Init: the drive-mode and PC-office
// commands from the dictionary's multi-command file, or from the built-in tables when the file
// cannot be used for both scenes, each row then ending with the wake-up phrase. No lock: it runs
// inside the owner's Init.
class WakeupWordManager {
public:
    explicit WakeupWordManager(EnrollEngine *owner);
    ~WakeupWordManager();
    WakeupWordManager(const WakeupWordManager &) = delete;
    WakeupWordManager &operator=(const WakeupWordManager &) = delete;

    // rows: the owner's rows, one per scene id. True in every case.
    bool InitWakeupWords(const std::string &dictPath, Wakeup::WakeupWordInfo *rows, const std::string &phrase);
    // True when both command groups of the file were read completely.
    bool GetWakeupWordFromConf(const std::string &dictPath, Wakeup::WakeupWordInfo *rows);
    bool FillWakeupWord(Wakeup::MultiSceneType scene, Json::Value root, Wakeup::WakeupWordInfo *rows);
    bool CheckCmdListSize(uint32_t n, Json::Value group);

private:
    bool FillWakeupWordEntries(const Json::Value &group, uint32_t n, Wakeup::WakeupWordInfo &row);
    void FillDefaultWakeupWords(Wakeup::WakeupWordInfo *rows);

    EnrollEngine *mOwner;
};

}  // namespace Enroll
}  // namespace AudioEngine

#endif
