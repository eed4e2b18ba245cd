/*
 * Maps resource roles to file names in a legacy or a numbered scheme, selected by two process-wide
 * switches. Most getters only supply the candidate names and leave the choice to Pick or
 * PickWithNodesExt. The choice is made anew on each call, so a name fetched before the switches
 * are set may differ from one fetched afterwards; apply the feature texts first.
 */
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Wakeup {
// Atomic, so one thread may set a switch while another asks for a name.
std::atomic<bool> WakeupConf::mNewConf {false};
std::atomic<bool> WakeupConf::mNodesExt {false};

// Both switches are one-way: once any engine asked for the numbered names, every later call
// in the process uses them, so a false request is ignored.
void WakeupConf::SetConf(bool on)
{
    if (on) {
        mNewConf.store(true);
    }
}

void WakeupConf::SetNodesExt(bool on)
{
    if (on) {
        mNodesExt.store(true);
    }
}

// The names passed in begin with a slash, ready to follow a directory path that has no trailing
// one.
std::string WakeupConf::Pick(const char *legacy, const char *numbered)
{
    return mNewConf.load() ? numbered : legacy;
}

std::string WakeupConf::PickWithNodesExt(const char *legacy, const char *numbered, const char *nodesExt)
{
    // The nodes switch has no effect on its own. For GetWakeupConf, legacy mode gives
    // "/wakeup_config" whatever the nodes switch says, the numbered scheme gives file 02, and both
    // switches together give file 14.
    if (!mNewConf.load()) {
        return legacy;
    }
    return mNodesExt.load() ? nodesExt : numbered;
}

std::string WakeupConf::GetApAcousticModelBin()
{
    return Pick("/acoustic.mdl", "/kws2_acousticsModel.pb");
}

std::string WakeupConf::GetDspAcousticModelBin()
{
    // Delegates so that both getters keep naming the same model file.
    return GetApAcousticModelBin();
}

std::string WakeupConf::GetAcousticModelTxt()
{
    return Pick("/acoustic.txt", "/kws1_acousticsModel_02.pb");
}

std::string WakeupConf::GetAllAcousticModelTxt()
{
    return Pick("/allmodel_acoustic.txt", "/kws1_acousticsModel_01.pb");
}

std::string WakeupConf::GetChnHeap()
{
    return Pick("/chn_heap", "/kws2_domainDict_01.dat");
}

std::string WakeupConf::GetChnTrie()
{
    return Pick("/chn-darts.dic", "/kws2_domainDict_02.dat");
}

std::string WakeupConf::GetCmdList()
{
    // The numbered name equals KWS_LEXICON_CMD_LIST, so change the two together.
    return Pick("/cmd_list", "/kws2_domainDict_03.dat");
}

std::string WakeupConf::GetCmdListNormal()
{
    return Pick("/cmd_list_normal", "/kws2_domainDict_04.dat");
}

std::string WakeupConf::GetMultiCmdsConf()
{
    return Pick("/multicmd_conf.json", "/kws2_domainDict_05.dat");
}

std::string WakeupConf::GetEngHeap()
{
    return Pick("/eng_heap", "/kws2_domainDict_06.dat");
}

std::string WakeupConf::GetEngTrie()
{
    return Pick("/eng-darts.dic", "/kws2_domainDict_07.dat");
}

std::string WakeupConf::GetPhones()
{
    return Pick("/phones.txt", "/kws2_domainDict_08.dat");
}

std::string WakeupConf::GetPinYinDict()
{
    return Pick("/pinyin2cmu", "/kws2_domainDict_09.dat");
}

std::string WakeupConf::GetTree()
{
    return Pick("/tree", "/kws2_domainDict_10.dat");
}

std::string WakeupConf::GetFilterList()
{
    return Pick("/filter_list.cfg", "/kws2_domainDict_11.dat");
}

std::string WakeupConf::GetAllModelConf()
{
    return Pick("/allmodel_wakeup_config", "/kws1_domainDict_01.dat");
}

std::string WakeupConf::GetWakeupConf()
{
    // Numbers of the third column follow no fixed offset: 02 pairs with 14, but 07 pairs with 17
    // further down.
    return PickWithNodesExt("/wakeup_config", "/kws1_domainDict_02.dat", "/kws1_domainDict_14.dat");
}

std::string WakeupConf::GetBgWordsList()
{
    return PickWithNodesExt("/bg_words_list", "/kws1_domainDict_03.dat", "/kws1_domainDict_15.dat");
}

std::string WakeupConf::GetBgWordsListProper()
{
    return PickWithNodesExt("/proper_bg_words_list", "/kws1_domainDict_04.dat", "/kws1_domainDict_16.dat");
}

std::string WakeupConf::GetG2PTxt()
{
    return PickWithNodesExt("/g2p.txt", "/kws1_domainDict_07.dat", "/kws1_domainDict_17.dat");
}

std::string WakeupConf::GetG2PTxtProper()
{
    return PickWithNodesExt("/proper_g2p.txt", "/kws1_domainDict_08.dat", "/kws1_domainDict_18.dat");
}

std::string WakeupConf::GetPhraseSoloWords()
{
    return PickWithNodesExt("/dsp001.json", "/kws1_domainDict_12.dat", "/kws1_domainDict_19.dat");
}

std::string WakeupConf::GetPhraseBgWords()
{
    // Has no third variant, so the nodes switch does not affect it, unlike GetPhraseSoloWords.
    return Pick("/dsp002.json", "/kws1_domainDict_13.dat");
}

std::string WakeupConf::GetVprConfFirst()
{
    return Pick("/libVPR.ini", "/vpr_domainDict_01.dat");
}

std::string WakeupConf::GetVprConfSecond()
{
    return Pick("/lib_9_0_VPR.ini", "/vpr_domainDict_02.dat");
}

std::string WakeupConf::GetVersion()
{
    // The same in both schemes, so neither switch is read.
    return "/version.txt";
}

std::string WakeupConf::GetE2EModel()
{
    // Exists under a numbered name only, and is returned even in legacy mode.
    return "/kws1_acousticsModel_03.pb";
}
} // namespace Wakeup
} // namespace AudioEngine
