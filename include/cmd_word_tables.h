#ifndef WAKEUP_CMD_WORD_TABLES_H
#define WAKEUP_CMD_WORD_TABLES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {

// Built-in command words of the driving and PC-office scenes, used when the multi-command file
// cannot be read. Row k of a scene's three tables describes the same command; never written.
constexpr size_t DRV_CMD_WORD_COUNT = 20;
constexpr size_t PCOFFICE_CMD_WORD_COUNT = 10;

WAKEUP_EXPORT extern const std::string DRV_CMD_WORD_LIST[DRV_CMD_WORD_COUNT];
WAKEUP_EXPORT extern const std::string DRV_CMD_PINGYIN_LIST[DRV_CMD_WORD_COUNT];
WAKEUP_EXPORT extern const std::vector<std::vector<int32_t>> DRV_CMD_PHONE_LIST;

WAKEUP_EXPORT extern const std::string PCOFFICE_CMD_WORD_LIST[PCOFFICE_CMD_WORD_COUNT];
WAKEUP_EXPORT extern const std::string PCOFFICE_CMD_PINGYIN_LIST[PCOFFICE_CMD_WORD_COUNT];
WAKEUP_EXPORT extern const std::vector<std::vector<int32_t>> PCOFFICE_CMD_PHONE_LIST;

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
