#ifndef WAKEUP_ENROLL_ENROLL_CONSTANTS_H
#define WAKEUP_ENROLL_ENROLL_CONSTANTS_H

#include <cstdint>

namespace AudioEngine {
namespace Enroll {
// File names below the work path ("/tmp" without a separator: names without a leading "/" lie
// beside the directory tmp, names with one inside it).
constexpr const char *ENROLL_PHRASE_FILE = "enroll_phrase.txt";
constexpr const char *ENROLL_DSP_CONFIG_FILE = "/wakeup_dsp_config";
constexpr const char *ENROLL_DEBUG_PCM_FILE = "/tmp.pcm";
constexpr const char *ENROLL_FST_DIR = "ap_fst/";
constexpr const char *ENROLL_BACKUP_PREFIX = "enroll_";
constexpr const char *ENROLL_BACKUP_SUFFIX = ".pcm";
// Posted to the worker's queue by Init and Cancel: the messages behind it belong to the
// generation in its first argument. Outside the ids the dispatch knows.
constexpr uint32_t MSG_ENROLL_NEW_GENERATION = 0x101;
// Longest wait for a pruning run to end.
constexpr uint32_t PRUNE_WAIT_SECONDS = 60;
// Capacity of each worker's queue.
constexpr uint32_t ENROLL_QUEUE_CAPACITY = 200;
}  // namespace Enroll
}  // namespace AudioEngine

#endif
