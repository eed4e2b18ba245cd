#ifndef WAKEUP_CONFIG_CONSTANTS_SCENE_MODEL_FILE_LIST_H
#define WAKEUP_CONFIG_CONSTANTS_SCENE_MODEL_FILE_LIST_H

#include <string>
#include <vector>

namespace AudioEngine {
namespace Wakeup {
// One row per scene id (0 to 10): graph, word list, configuration, word-to-phone index,
// address map of the scene's keyword FST set; names without a leading "/".
const std::vector<std::vector<std::string>> SCENE_MODEL_FILE_LIST = {
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
    {"drv_wakeup.fst", "drv_wakeup.txt", "drv_wakeup.cfg", "drv_wakeup.w2p", "drv_addr_map.txt"},
    {"pcoffice_wakeup.fst", "pcoffice_wakeup.txt", "pcoffice_wakeup.cfg", "pcoffice_wakeup.w2p",
        "pcoffice_addr_map.txt"},
    {"hs_wakeup.fst", "hs_wakeup.txt", "hs_wakeup.cfg", "hs_wakeup.w2p", "hs_addr_map.txt"},
    {"hs_wakeup_02.fst", "hs_wakeup_02.txt", "hs_wakeup_02.cfg", "hs_wakeup_02.w2p", "hs_addr_map_02.txt"},
    {"aec_wakeup.fst", "aec_wakeup.txt", "aec_wakeup.cfg", "aec_wakeup.w2p", "aec_wakeup_addr_map.txt"},
    {"boundary_wakeup.fst", "boundary_wakeup.txt", "boundary_wakeup.cfg", "boundary_wakeup.w2p",
        "boundary_wakeup_addr_map.txt"},
    {"eng_aec_wakeup.fst", "eng_aec_wakeup.txt", "eng_aec_wakeup.cfg", "eng_aec_wakeup.w2p",
        "eng_aec_wakeup_addr_map.txt"},
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
