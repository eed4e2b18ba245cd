/*
 * Checks which file name each WakeupConf getter answers under the two process-wide switches,
 * SetConf and SetNodesExt. A table gives three names per getter, and a Column value selects the
 * one expected for a switch state. Because a switch stays set once it is true, every state is
 * tried in a child process of its own, which sets the switches, walks the table and reports
 * through its exit code. The parent looks at that code alone.
 */
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wakeup_conf.h"

using AudioEngine::Wakeup::WakeupConf;

namespace {
// One getter with its answers in the three states. The getters are static functions without
// arguments, so a plain function pointer is enough.
struct NameRow {
    const char *getterName;
    std::string (*getter)();
    const char *legacy;
    const char *numbered;
    const char *numberedWithNodesExt;
};

// Builds the printed name and the function pointer from the same token, so the two cannot drift
// apart.
#define ROW(getter, legacy, numbered, nodesExt) {#getter, &WakeupConf::getter, legacy, numbered, nodesExt}

// The last column differs just where the second switch matters: GetWakeupConf goes from
// /wakeup_config to number 02, and to 14 with both switches, while GetChnHeap stays at 01.
// GetVersion and GetE2EModel answer the same name in all three states. A new getter needs a row
// here to be covered.
const std::vector<NameRow> NAME_TABLE = {
    ROW(GetApAcousticModelBin, "/acoustic.mdl", "/kws2_acousticsModel.pb", "/kws2_acousticsModel.pb"),
    ROW(GetDspAcousticModelBin, "/acoustic.mdl", "/kws2_acousticsModel.pb", "/kws2_acousticsModel.pb"),
    ROW(GetAcousticModelTxt, "/acoustic.txt", "/kws1_acousticsModel_02.pb", "/kws1_acousticsModel_02.pb"),
    ROW(GetAllAcousticModelTxt, "/allmodel_acoustic.txt", "/kws1_acousticsModel_01.pb",
        "/kws1_acousticsModel_01.pb"),
    ROW(GetChnHeap, "/chn_heap", "/kws2_domainDict_01.dat", "/kws2_domainDict_01.dat"),
    ROW(GetChnTrie, "/chn-darts.dic", "/kws2_domainDict_02.dat", "/kws2_domainDict_02.dat"),
    ROW(GetCmdList, "/cmd_list", "/kws2_domainDict_03.dat", "/kws2_domainDict_03.dat"),
    ROW(GetCmdListNormal, "/cmd_list_normal", "/kws2_domainDict_04.dat", "/kws2_domainDict_04.dat"),
    ROW(GetMultiCmdsConf, "/multicmd_conf.json", "/kws2_domainDict_05.dat", "/kws2_domainDict_05.dat"),
    ROW(GetEngHeap, "/eng_heap", "/kws2_domainDict_06.dat", "/kws2_domainDict_06.dat"),
    ROW(GetEngTrie, "/eng-darts.dic", "/kws2_domainDict_07.dat", "/kws2_domainDict_07.dat"),
    ROW(GetPhones, "/phones.txt", "/kws2_domainDict_08.dat", "/kws2_domainDict_08.dat"),
    ROW(GetPinYinDict, "/pinyin2cmu", "/kws2_domainDict_09.dat", "/kws2_domainDict_09.dat"),
    ROW(GetTree, "/tree", "/kws2_domainDict_10.dat", "/kws2_domainDict_10.dat"),
    ROW(GetFilterList, "/filter_list.cfg", "/kws2_domainDict_11.dat", "/kws2_domainDict_11.dat"),
    ROW(GetAllModelConf, "/allmodel_wakeup_config", "/kws1_domainDict_01.dat", "/kws1_domainDict_01.dat"),
    ROW(GetWakeupConf, "/wakeup_config", "/kws1_domainDict_02.dat", "/kws1_domainDict_14.dat"),
    ROW(GetBgWordsList, "/bg_words_list", "/kws1_domainDict_03.dat", "/kws1_domainDict_15.dat"),
    ROW(GetBgWordsListProper, "/proper_bg_words_list", "/kws1_domainDict_04.dat", "/kws1_domainDict_16.dat"),
    ROW(GetG2PTxt, "/g2p.txt", "/kws1_domainDict_07.dat", "/kws1_domainDict_17.dat"),
    ROW(GetG2PTxtProper, "/proper_g2p.txt", "/kws1_domainDict_08.dat", "/kws1_domainDict_18.dat"),
    ROW(GetPhraseSoloWords, "/dsp001.json", "/kws1_domainDict_12.dat", "/kws1_domainDict_19.dat"),
    ROW(GetPhraseBgWords, "/dsp002.json", "/kws1_domainDict_13.dat", "/kws1_domainDict_13.dat"),
    ROW(GetVprConfFirst, "/libVPR.ini", "/vpr_domainDict_01.dat", "/vpr_domainDict_01.dat"),
    ROW(GetVprConfSecond, "/lib_9_0_VPR.ini", "/vpr_domainDict_02.dat", "/vpr_domainDict_02.dat"),
    ROW(GetVersion, "/version.txt", "/version.txt", "/version.txt"),
    ROW(GetE2EModel, "/kws1_acousticsModel_03.pb", "/kws1_acousticsModel_03.pb", "/kws1_acousticsModel_03.pb"),
};

#undef ROW

enum class Column { LEGACY, NUMBERED, NUMBERED_WITH_NODES_EXT };

const char *Expected(const NameRow &row, Column column)
{
    switch (column) {
        case Column::NUMBERED:
            return row.numbered;
        case Column::NUMBERED_WITH_NODES_EXT:
            return row.numberedWithNodesExt;
        // LEGACY lands here, and the default branch also gives the function a return value on
        // every path.
        default:
            return row.legacy;
    }
}

// Runs in a child process, since the switches never go back to false: exits 0 when every
// getter answers its column, otherwise names the first mismatch on stderr.
[[noreturn]] void CheckTableAndExit(Column column)
{
    for (const NameRow &row : NAME_TABLE) {
        // The answer is kept in a local string, so the c_str() pointer printed below stays valid.
        std::string answer = row.getter();
        if (answer != Expected(row, column)) {
            std::fprintf(stderr, "%s answered %s\n", row.getterName, answer.c_str());
            // Exit code 1 fails the parent's ExitedWithCode(0). GoogleTest assertions are not
            // used, as their failures in the child would not reach the parent.
            std::exit(1);
        }
    }
    std::exit(0);
}

// A sequence of switches to set and the column the getters must then answer from.
struct SwitchState {
    const char *name;
    // Called in the listed order, each with true; an empty list leaves the switches as the process
    // started.
    std::vector<void (*)(bool)> setters;
    Column column;
};

void PrintTo(const SwitchState &state, std::ostream *out)
{
    *out << state.name;
}

// The parameter is a whole switch state, so each state becomes a test with its own child process.
class WakeupConfSwitchTest : public testing::TestWithParam<SwitchState> {};

TEST_P(WakeupConfSwitchTest, EveryGetterAnswersItsColumn)
{
    // The child starts the program afresh instead of forking, so both switches are false before
    // the setters run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SwitchState &state = GetParam();
    // The empty pattern matches any stderr output, so the verdict rests on the exit code.
    EXPECT_EXIT(
        {
            for (auto setter : state.setters) {
                setter(true);
            }
            CheckTableAndExit(state.column);
        },
        testing::ExitedWithCode(0), "");
}

// SetNodesExt without SetConf changes no name, hence LEGACY. The last two states set both switches
// in opposite order and must agree, as the result depends on the values and not on which came
// first.
INSTANTIATE_TEST_SUITE_P(SwitchStates, WakeupConfSwitchTest,
    testing::Values(SwitchState {"none", {}, Column::LEGACY},
        SwitchState {"nodesExtOnly", {&WakeupConf::SetNodesExt}, Column::LEGACY},
        SwitchState {"confOnly", {&WakeupConf::SetConf}, Column::NUMBERED},
        SwitchState {"both", {&WakeupConf::SetNodesExt, &WakeupConf::SetConf}, Column::NUMBERED_WITH_NODES_EXT},
        SwitchState {"bothConfFirst", {&WakeupConf::SetConf, &WakeupConf::SetNodesExt},
            Column::NUMBERED_WITH_NODES_EXT}),
    [](const testing::TestParamInfo<SwitchState> &info) { return std::string(info.param.name); });

TEST(WakeupConfTest, SwitchesNeverGoBackToFalse)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both switches go on and are then told false. If either call took effect, GetWakeupConf would
    // answer /wakeup_config or number 02 instead of 14, and the table check would exit with 1.
    EXPECT_EXIT(
        {
            WakeupConf::SetConf(true);
            WakeupConf::SetNodesExt(true);
            WakeupConf::SetConf(false);
            WakeupConf::SetNodesExt(false);
            CheckTableAndExit(Column::NUMBERED_WITH_NODES_EXT);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace
