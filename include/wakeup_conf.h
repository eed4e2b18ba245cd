#ifndef WAKEUP_CONF_H
#define WAKEUP_CONF_H

#include <atomic>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {
// Names of the model and resource files, each beginning with "/" so that callers append it
// to a directory. Two process-wide switches, which only ever go from false to true, choose
// between the descriptive names and the numbered ones of newer resource sets.
class WAKEUP_EXPORT WakeupConf {
public:
    static void SetConf(bool on);
    static void SetNodesExt(bool on);

    static std::string GetApAcousticModelBin();
    static std::string GetDspAcousticModelBin();
    static std::string GetAcousticModelTxt();
    static std::string GetAllAcousticModelTxt();
    static std::string GetChnHeap();
    static std::string GetChnTrie();
    static std::string GetCmdList();
    static std::string GetCmdListNormal();
    static std::string GetMultiCmdsConf();
    static std::string GetEngHeap();
    static std::string GetEngTrie();
    static std::string GetPhones();
    static std::string GetPinYinDict();
    static std::string GetTree();
    static std::string GetFilterList();
    static std::string GetAllModelConf();
    static std::string GetWakeupConf();
    static std::string GetBgWordsList();
    static std::string GetBgWordsListProper();
    static std::string GetG2PTxt();
    static std::string GetG2PTxtProper();
    static std::string GetPhraseSoloWords();
    static std::string GetPhraseBgWords();
    static std::string GetVprConfFirst();
    static std::string GetVprConfSecond();
    static std::string GetVersion();
    static std::string GetE2EModel();

private:
    static std::string Pick(const char *legacy, const char *numbered);
    static std::string PickWithNodesExt(const char *legacy, const char *numbered, const char *nodesExt);

    static std::atomic<bool> mNewConf;
    static std::atomic<bool> mNodesExt;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
