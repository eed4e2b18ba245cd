/*
 * Names the JSON keys and directories through which the in-car engine exchanges data with its
 * configuration file, the host, the keyword results and the report records. The spelling and
 * letter case of each value belong to those formats, so changing one here breaks the match with
 * existing data.
 */
#ifndef WAKEUP_ENGINE_CDC_WAKEUP_ENGINE_KEYS_H
#define WAKEUP_ENGINE_CDC_WAKEUP_ENGINE_KEYS_H

#include <string>

namespace AudioEngine {
namespace Wakeup {
// Keys only the in-car engine reads or writes.
const std::string CDC_VAD_CONFIG = "VadConfig";
const std::string CDC_REPORT_NUM = "CloudReprotNum";
const std::string CDC_LOW_THRES_ENABLED = "lowThresReportEnabled";
const std::string CDC_LOW_THRES_CHANNEL = "lowThresReportChannel";
const std::string CDC_SET_WAKEUP_WORD = "wakeup_word";
const std::string CDC_RESULT_WORD = "Word";
// The closing slash is needed: the directory is joined to its base by plain concatenation, and
// file or folder names follow directly.
const std::string CDC_REPORT_DIR = "report/";
const std::string CDC_WORK_TMP_DIR = "tmp/";

// Keys of the continuous report record.
const std::string CDC_RECORD_CMD_WORDS = "CmdWords";
const std::string CDC_RECORD_CHANNEL = "channel";
const std::string CDC_RECORD_SCORE = "score";
const std::string CDC_RECORD_TIME = "Time";
const std::string CDC_RECORD_DEVICE_NAME = "DeviceName";
const std::string CDC_RECORD_ROM_VERSION = "RomVersion";
const std::string CDC_RECORD_SOUND_LOCATION = "soundLocation";
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
