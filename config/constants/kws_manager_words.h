#ifndef WAKEUP_CONFIG_CONSTANTS_KWS_MANAGER_WORDS_H
#define WAKEUP_CONFIG_CONSTANTS_KWS_MANAGER_WORDS_H

#include <string>

// Words of the wake-up keyword manager and the user-defined-word lexicon build.
namespace AudioEngine {
namespace Wakeup {
// Keys of the border information added to a result JSON.
const std::string KWS_BORDER_BEGIN_FRAME = "BeginFrame";
const std::string KWS_BORDER_END_FRAME = "EndFrame";
const std::string KWS_WAKEUP_SOURCE = "wakeup_source";

// Command list of every user-defined-word lexicon request, whatever the naming scheme.
const std::string KWS_LEXICON_CMD_LIST = "/kws2_domainDict_03.dat";
// Member of the multi-command file holding the command words.
const std::string CMD_WORD_LIST = "cmd_word_list";
} // namespace Wakeup
} // namespace AudioEngine

#endif
