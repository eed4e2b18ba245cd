/*
 * Checks that the word, pinyin and phone tables of two scenes line up row by row. A parameterized
 * test picks a scene by index, walks its rows and checks the pinyin format, one syllable per
 * character of the word, and a phone list that is not empty. A separate test pins chosen rows to
 * exact values, which catches a shifted or reordered row that still looks well formed.
 */
#include "cmd_word_tables.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Wakeup {
namespace {

// Code points of a UTF-8 text (continuation bytes are not counted).
size_t CountCharacters(const std::string &text)
{
    size_t count = 0;
    for (unsigned char byte : text) {
        // Continuation bytes have the form 10xxxxxx. The bytes E6 89 93 count as one character: E6
        // masks to C0, the other two to 80.
        if ((byte & 0xC0U) != 0x80U) {
            ++count;
        }
    }
    return count;
}

// The word and pinyin pointers carry no length, so rows is their bound; phones is a reference to
// the table, not a copy.
struct SceneTables {
    const char *name;
    const std::string *words;
    const std::string *pinyins;
    const std::vector<std::vector<int32_t>> &phones;
    size_t rows;
};

class CmdWordTablesTest : public ::testing::TestWithParam<int> {
protected:
    static SceneTables Scene(int index)
    {
        // Index 0 is the drive scene, and any other index falls through to pcOffice.
        if (index == 0) {
            return {"drive", DRV_CMD_WORD_LIST, DRV_CMD_PINGYIN_LIST, DRV_CMD_PHONE_LIST, DRV_CMD_WORD_COUNT};
        }
        return {"pcOffice", PCOFFICE_CMD_WORD_LIST, PCOFFICE_CMD_PINGYIN_LIST, PCOFFICE_CMD_PHONE_LIST,
            PCOFFICE_CMD_WORD_COUNT};
    }
};

TEST_P(CmdWordTablesTest, RowsAreParallelAndWellFormed)
{
    SceneTables scene = Scene(GetParam());
    // Fatal on a mismatch, because the loop below indexes phones up to rows.
    ASSERT_EQ(scene.phones.size(), scene.rows);
    const std::regex syllable(R"(\([a-z]+[1-5]\))");
    const std::regex pinyin(R"(\([a-z]+[1-5]\)(\^\([a-z]+[1-5]\))*)");
    for (size_t row = 0; row < scene.rows; ++row) {
        SCOPED_TRACE(std::string(scene.name) + " row " + std::to_string(row));
        const std::string &text = scene.pinyins[row];
        EXPECT_TRUE(std::regex_match(text, pinyin)) << text;
        // "(da3)^(kai1)^(dao3)^(hang2)" holds four matches, which must equal the four characters
        // of its word.
        auto syllables = std::distance(std::sregex_iterator(text.begin(), text.end(), syllable),
            std::sregex_iterator());
        EXPECT_EQ(static_cast<size_t>(syllables), CountCharacters(scene.words[row]));
        EXPECT_FALSE(scene.phones[row].empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, CmdWordTablesTest, ::testing::Values(0, 1));

TEST(CmdWordTablesSpotTest, FirstAndLastRowsAreExact)
{
    EXPECT_EQ(DRV_CMD_WORD_LIST[0], "打开导航");
    EXPECT_EQ(DRV_CMD_PINGYIN_LIST[0], "(da3)^(kai1)^(dao3)^(hang2)");
    EXPECT_EQ(DRV_CMD_PHONE_LIST[0], (std::vector<int32_t>{173, 35, 295, 147, 175, 131, 259, 55, 314}));
    EXPECT_EQ(DRV_CMD_WORD_LIST[19], "打电话给");
    EXPECT_EQ(DRV_CMD_PINGYIN_LIST[19], "(da3)^(dian4)^(hua4)^(gei3)");
    EXPECT_EQ(DRV_CMD_PHONE_LIST[19], (std::vector<int32_t>{173, 35, 175, 279, 63, 347, 259, 459, 39, 255, 238}));
    EXPECT_EQ(PCOFFICE_CMD_WORD_LIST[7], "播放批批替");
    EXPECT_EQ(PCOFFICE_CMD_PINGYIN_LIST[7], "(bo1)^(fang4)^(pi1)^(pi1)^(ti4)");
    EXPECT_EQ(PCOFFICE_CMD_PHONE_LIST[7], (std::vector<int32_t>{165, 99, 251, 63, 323, 379, 267, 379, 267, 415, 278}));
    EXPECT_EQ(PCOFFICE_CMD_WORD_LIST[9], "播放下一张");
    EXPECT_EQ(PCOFFICE_CMD_PHONE_LIST[9],
        (std::vector<int32_t>{165, 99, 251, 63, 323, 471, 279, 39, 475, 267, 291, 51, 310}));
}

}  // namespace
}  // namespace Wakeup
}  // namespace AudioEngine
