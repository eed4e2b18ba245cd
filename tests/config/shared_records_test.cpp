/*
 * Pins the default values of the plain records shared between the configuration readers and the
 * engines. Records are made through the no-throw factory or directly and then read member by
 * member, so a member left uninitialized or given another default shows up here. One test also
 * fixes the scenario numbering, from which the size of the per-scenario word table follows.
 */
#include <cfloat>
#include <memory>

#include <gtest/gtest.h>

#include "config/clone_info.h"
#include "config/engine_conf_info.h"
#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/vpr_info.h"
#include "utils/make_shared_no_throw.h"

using namespace AudioEngine::Wakeup;

namespace {
TEST(Kws2InfoTest, FactoryMadeRecordHasTheDefaults)
{
    std::shared_ptr<Kws2Info> info = MakeSharedNoThrow<Kws2Info>();
    // Fatal, because everything after it dereferences the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->mInsertSil);
    EXPECT_TRUE(info->mInsertSilForEnroll);
    EXPECT_FALSE(info->mInsertSilForRecognize);
    EXPECT_EQ(info->mLanguageDir, "DEFAULT");
    // Here -1 is the initial value, unlike the counters further down, which start at 0.
    for (int32_t pruneType : info->mPruneType) {
        EXPECT_EQ(pruneType, -1);
    }
    EXPECT_EQ(info->mEnrollFstIndex, -1);
    EXPECT_EQ(info->mNnetType, 3);
    EXPECT_EQ(info->mNnet3Off, 1);

    // The flags are copied into a temporary list, so a failure tells that one of them is set but
    // not which.
    for (bool flag : {info->mSkipFrame, info->mHalfModel, info->mNoPrune, info->mKwsNodes600, info->mAecSlide,
             info->mPcmEncrypt, info->mEngNasModel, info->mBinphoneModel, info->mIsDefaultPhrase,
             info->mGetSnrBeforeAsr, info->mAecGetSnrBeforeAsr}) {
        EXPECT_FALSE(flag);
    }
    // The size is checked along with the values, since the loop would pass on an empty container.
    EXPECT_EQ(info->mFeatures.size(), static_cast<size_t>(FEATURE_COUNT));
    for (bool feature : info->mFeatures) {
        EXPECT_FALSE(feature);
    }
    EXPECT_EQ(info->mAsrUnconfidentPhonesNum.size(), 3U);
    for (int32_t num : info->mAsrUnconfidentPhonesNum) {
        EXPECT_EQ(num, 0);
    }
    // One row per scenario, so a scenario id can serve as the index; the rows exist from the start
    // but hold no words yet.
    EXPECT_EQ(info->mWakeupWordInfos.size(), static_cast<size_t>(MULTI_SCENE_COUNT));
    for (const WakeupWordInfo &row : info->mWakeupWordInfos) {
        EXPECT_TRUE(row.mPhones.empty() && row.mWords.empty() && row.mPinyins.empty());
    }
    EXPECT_TRUE(info->mE2ERecognition.empty() && info->mPhrases.empty() && info->mEnrollLoudParams.empty() &&
        info->mAsrWhiteList.empty() && info->mCmdList.empty() && info->mUserWord.empty());
    // Exact comparison is fine for these floats, because they hold an assigned constant and not a
    // computed result.
    EXPECT_EQ(info->mEnrollSnrThrd, 0.0F);
    EXPECT_EQ(info->mSnrThrdForAsr, 0.0F);
    EXPECT_EQ(info->mAecSnrThrdForAsr, 0.0F);
    EXPECT_EQ(info->mScene, MULTI_SCENE_NORMAL);
    EXPECT_EQ(info->mLanguage, 0);
    EXPECT_EQ(info->mEnrollSilThrd, 0);
}

TEST(MultiSceneTypeTest, LibraryScenarioIsTheIdPlus401)
{
    // The ids are fixed because the conversion is plain addition: 18 + 401 gives 419, and 407
    // means that the high power id is 6. Inserting a scenario in the middle would shift the later
    // numbers.
    EXPECT_EQ(MULTI_SCENE_WHISPER, 18);
    EXPECT_EQ(MULTI_SCENE_COUNT, MULTI_SCENE_WHISPER + 1);
    EXPECT_EQ(ToKwsScenarioType(MULTI_SCENE_HIGH_POWER), 407);
    EXPECT_EQ(ToKwsScenarioType(MULTI_SCENE_WHISPER), 419);
    EXPECT_EQ(ToKwsScenarioType(MULTI_SCENE_NORMAL), 401);
}

TEST(EngineConfInfoTest, Defaults)
{
    EngineConfInfo conf;
    EXPECT_EQ(conf.mLocation, 0U);
    // -FLT_MAX is the lowest finite float, so no finite value lies below the threshold until a
    // setting replaces it.
    EXPECT_EQ(conf.mLowVolumeSnrThres, -FLT_MAX);
    EXPECT_EQ(conf.mLowVolumeLevelThres, -FLT_MAX);
    EXPECT_EQ(conf.mSnrCheckThres, 2U);
    EXPECT_TRUE(conf.mWakeupSpes.empty());
    EXPECT_TRUE(conf.mConfidenceThres.empty());
}

TEST(VprAndCloneInfoTest, FactoryMadeRecordsAreEmpty)
{
    std::shared_ptr<VprInfo> vpr = MakeSharedNoThrow<VprInfo>();
    ASSERT_NE(vpr, nullptr);
    EXPECT_EQ(vpr->mBeginFrame, 0);
    EXPECT_EQ(vpr->mEndFrame, 0);
    EXPECT_EQ(vpr->mBypass, 0);

    // Built directly rather than by the factory; the flag must be false through the record's own
    // initializer.
    CloneInfo clone;
    EXPECT_FALSE(clone.mEnrollWithCloned);
    EXPECT_TRUE(clone.mSrcDevice.empty() && clone.mSrcVersion.empty() && clone.mDstDevice.empty() &&
        clone.mDstVersion.empty());
}
} // namespace
