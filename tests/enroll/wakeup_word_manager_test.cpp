/*
 * Runs WakeupWordManager over temporary dictionary directories and checks the word rows it fills
 * inside a real EnrollEngine. Group, With and File build the JSON text, Run writes it where the
 * manager looks and starts the manager, and the tests read the rows back through
 * EnrollEngineTestPeer. Row 0 holds the wake-up phrase alone, row 1 the driveMode commands and row
 * 2 the pcOffice commands, both with the phrase added as the last word. A bad entry in one group
 * sends both rows back to the built-in lists.
 */
#include "enroll/wakeup_word_manager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

#include "cmd_word_tables.h"
#include "enroll/enroll_engine_peer.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wakeup_conf.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Enroll::EnrollEngine;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Enroll::WakeupWordManager;

const std::string PHRASE = "小蓝小蓝";

// A command group of n words; pinyinCount and the phone-list length per entry are adjustable.
Json::Value Group(int n, std::optional<int> pinyinCount = std::nullopt, int phones = 3)
{
    Json::Value group(Json::objectValue);
    group["cmd_word_list"] = Json::Value(Json::arrayValue);
    // The key is spelled the way the manager reads it; another spelling would make every group
    // unusable.
    group["cmd_pingyin_list"] = Json::Value(Json::arrayValue);
    group["cmd_phone_list"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < n; ++i) {
        group["cmd_word_list"].append("word" + std::to_string(i));
        Json::Value ids(Json::arrayValue);
        for (int k = 0; k < phones; ++k) {
            // The ids count up from 100, so two phones give {100, 101}, the value that the test of
            // a usable file expects.
            ids.append(100 + k);
        }
        group["cmd_phone_list"].append(ids);
    }
    // Follows n unless a count is given: Group(4, 3) has four words but three pinyins, a mismatch
    // the manager must refuse.
    for (int i = 0; i < pinyinCount.value_or(n); ++i) {
        group["cmd_pingyin_list"].append("pin" + std::to_string(i));
    }
    return group;
}

std::string File(const Json::Value &drive, const Json::Value &office)
{
    Json::Value root(Json::objectValue);
    root["driveMode"] = drive;
    root["pcOffice"] = office;
    return root.toStyledString();
}

// Takes the group by value and returns the changed copy, so one good group can serve as the base
// of many bad ones.
Json::Value With(Json::Value group, const char *list, int index, const Json::Value &value)
{
    group[list][index] = value;
    return group;
}

class WakeupWordManagerTest : public testing::Test {
protected:
    // Runs the manager over a dictionary holding text as the multi-command file (none when null).
    void Run(const std::optional<std::string> &text)
    {
        // The directory lives only for this call, while the rows stay in mEngine and can be
        // checked afterwards.
        WakeupTest::TempDir dict;
        if (text.has_value()) {
            // The first character of the configured path is dropped to make it relative to the
            // temporary directory.
            dict.Write(WakeupConf::GetMultiCmdsConf().substr(1), *text);
        }
        WakeupWordManager manager(&mEngine);
        // True for unusable files as well, because falling back to the built-in commands counts as
        // success. The log is what tells the two outcomes apart.
        EXPECT_TRUE(manager.InitWakeupWords(dict.Path(), Rows(), PHRASE));
    }

    WakeupWordInfo *Rows() { return EnrollEngineTestPeer::Rows(mEngine); }

    void ExpectDefaults()
    {
        WakeupWordInfo *rows = Rows();
        // The extra word is the phrase. It gets no pinyin or phone entry in these rows, which is
        // why those lists are compared with the plain count. The sizes are asserted first because
        // the lines below index into the lists.
        ASSERT_EQ(rows[1].mWords.size(), DRV_CMD_WORD_COUNT + 1);
        ASSERT_EQ(rows[2].mWords.size(), PCOFFICE_CMD_WORD_COUNT + 1);
        EXPECT_EQ(rows[1].mWords[0], DRV_CMD_WORD_LIST[0]);
        EXPECT_EQ(rows[1].mPinyins.size(), DRV_CMD_WORD_COUNT);
        EXPECT_EQ(rows[1].mPhones.size(), DRV_CMD_WORD_COUNT);
        EXPECT_EQ(rows[2].mPhones[0], PCOFFICE_CMD_PHONE_LIST[0]);
        EXPECT_EQ(rows[2].mPinyins.size(), PCOFFICE_CMD_WORD_COUNT);
        EXPECT_EQ(rows[1].mWords.back(), PHRASE);
        EXPECT_EQ(rows[2].mWords.back(), PHRASE);
        EXPECT_EQ(rows[0].mWords, std::vector<std::string>{PHRASE});
    }

    // Shared by all runs within a test, so a later run meets the rows filled by the earlier one.
    EnrollEngine mEngine;
};

TEST_F(WakeupWordManagerTest, UnusableFilesFallBackToTheBuiltInCommandsForBothScenes)
{
    const Json::Value good = Group(2);
    // The rows sit just outside the accepted limits: 21 words where 20 are allowed, and 1 or 101
    // phone ids where 2 to 100 are. Faults appear in the first group and in the second, since a
    // good driveMode group must not be kept when pcOffice is bad. The size in the log is the word
    // count, so the row with a short pinyin list reports 4 and not 3.
    const struct {
        const char *name;
        std::optional<std::string> text;
        const char *log;
    } cases[] = {
        {"no file", std::nullopt, "get word from conf:open multicmd conf file fail"},
        {"not JSON", std::string("{\"driveMode\": "), "parse json error"},
        {"top level array", std::string("[1, 2]"), "parse json error"},
        {"only the wake-up scene", std::string(R"({"wakeupScene": {"cmd_word_list": ["a"]}})"),
            "fill word cmd list size:0"},
        {"empty pinyin in the second group", File(good, With(Group(5), "cmd_pingyin_list", 3, "")),
            "fill word, pinyin is empty, return"},
        {"empty word", File(With(good, "cmd_word_list", 1, ""), good), "fill word word is empty, return"},
        {"21 words", File(Group(21), good), "fill word cmd list size:21"},
        {"pinyin list one shorter", File(Group(4, 3), good), "fill word cmd list size:4"},
        {"one phone id", File(Group(2, std::nullopt, 1), good), "fill word, cmd list cmd_phone_list[0] is invalid"},
        {"101 phone ids", File(good, Group(1, std::nullopt, 101)), "fill word, cmd list cmd_phone_list[0] is invalid"},
        {"word not a string", File(With(good, "cmd_word_list", 0, 7), good), "fill word failed"},
        {"phone id a string", File(With(good, "cmd_phone_list", 1, Json::Value("12,13")), good), "fill word failed"},
        {"phone id not whole", File(good, With(Group(1), "cmd_phone_list", 0, [] {
            Json::Value ids(Json::arrayValue);
            ids.append(3.5);
            ids.append(4);
            return ids;
        }())), "fill word failed"},
        {"group not an object", File(Json::Value(3), good), "get word from conf:get drvmode cmds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each row, so a message logged for an earlier row cannot satisfy this
        // one.
        WakeupTest::LogCapture logs;
        Run(c.text);
        EXPECT_TRUE(logs.Has(c.log));
        // The first check names the particular cause, this one the fallback that all causes share.
        EXPECT_TRUE(logs.Has("use default multicmds"));
        ExpectDefaults();
    }
}

TEST_F(WakeupWordManagerTest, UsableFileFillsBothScenesAtTheirLimits)
{
    // The largest driveMode group, 20 words of 100 phones, beside the smallest pcOffice group, one
    // word of 2 phones.
    Run(File(Group(20, std::nullopt, 100), Group(1, std::nullopt, 2)));
    WakeupWordInfo *rows = Rows();
    // Twenty commands at indexes 0 to 19, then the phrase at index 20.
    ASSERT_EQ(rows[1].mWords.size(), 21u);
    EXPECT_EQ(rows[1].mWords[19], "word19");
    EXPECT_EQ(rows[1].mPinyins[19], "pin19");
    EXPECT_EQ(rows[1].mPhones[19].size(), 100u);
    EXPECT_EQ(rows[2].mWords, (std::vector<std::string>{"word0", PHRASE}));
    EXPECT_EQ(rows[2].mPhones, (std::vector<std::vector<int32_t>>{{100, 101}}));
    EXPECT_EQ(rows[0].mWords, std::vector<std::string>{PHRASE});
    EXPECT_TRUE(rows[0].mPinyins.empty());
}

TEST_F(WakeupWordManagerTest, SecondRunListsNoWordTwiceAndAnEmptyDirectoryUsesTheDefaults)
{
    Run(std::nullopt);
    // Meets rows that are already full; if the manager appended without clearing them, the sizes
    // in ExpectDefaults would double.
    Run(std::nullopt);
    ExpectDefaults();
    WakeupTest::LogCapture logs;
    WakeupWordManager manager(&mEngine);
    // Called directly because Run passes the path of an existing directory. An empty path is
    // noticed before any attempt to open the file, hence a different message from the "no file"
    // row.
    EXPECT_TRUE(manager.InitWakeupWords("", Rows(), PHRASE));
    EXPECT_TRUE(logs.Has("word conf file is not exit"));
    ExpectDefaults();
}

}  // namespace
