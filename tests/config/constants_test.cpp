/*
 * Pins constant tables and texts that other code looks up by position or by exact spelling. One
 * test checks the shape of the scene file table and a few of its cells, the other that texts
 * defined in more than one group stay equal.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/constants/default_wakeup_word.h"
#include "config/constants/feature_words.h"
#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/constants/scene_model_file_list.h"
#include "config/constants/word_eval_keys.h"
#include "config/multi_scene_type.h"

using namespace AudioEngine::Wakeup;

namespace {
TEST(SceneModelFileListTest, ElevenRowsOfFiveNamesWithTheLastThreeRepeatingRowZero)
{
    ASSERT_EQ(SCENE_MODEL_FILE_LIST.size(), 11U);
    for (const std::vector<std::string> &row : SCENE_MODEL_FILE_LIST) {
        // Fatal, since the later checks index into the rows; front() below also needs each name to
        // hold at least one character.
        ASSERT_EQ(row.size(), 5U);
        for (const std::string &name : row) {
            EXPECT_NE(name.front(), '/') << name;
        }
    }
    // Rows 8, 9 and 10 carry the same five names as row 0, so a change to row 0 must be made in
    // them too.
    for (size_t row : {8U, 9U, 10U}) {
        EXPECT_EQ(SCENE_MODEL_FILE_LIST[row], SCENE_MODEL_FILE_LIST[0]);
    }
    const std::vector<std::string> highPower = {"boundary_wakeup.fst", "boundary_wakeup.txt",
        "boundary_wakeup.cfg", "boundary_wakeup.w2p", "boundary_wakeup_addr_map.txt"};
    EXPECT_EQ(SCENE_MODEL_FILE_LIST[MULTI_SCENE_HIGH_POWER], highPower);
    EXPECT_EQ(SCENE_MODEL_FILE_LIST[4][4], "hs_addr_map_02.txt");
}

TEST(SharedConstantsTest, TextsStandingInSeveralGroupsAreEqual)
{
    EXPECT_EQ(SKIP_FRAME, KWS_SKIP_FRAME);
    EXPECT_EQ(HALF_MODEL, KWS_HALF_MODEL);
    EXPECT_EQ(FEATURE_WORD_NATIVE_BIND, KWS_NATIVE_BIND);
    // UTF-8 bytes of the four characters of the default phrase.
    EXPECT_EQ(DEFAULT_WAKEUP_WORD, "\xe9\x9d\x92\xe7\xa9\x97\xe9\x9d\x92\xe7\xa9\x97");
    EXPECT_EQ(KWS_PALTFORM_FEATURE, "paltform_feature");
    EXPECT_EQ(EVAL_KEY_WAKEUP_WORD, "wakeup_word");
}
} // namespace
