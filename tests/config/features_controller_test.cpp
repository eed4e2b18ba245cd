/*
 * Feeds configuration texts to a FeaturesController and compares everything they can change with
 * an expected snapshot. Observe turns a controller into a Settings value, and small builders
 * describe the expected value as a difference from a fresh controller. Table-driven cases cover
 * the text rules, while separate tests cover ids out of range, logs, copying and path checks. Some
 * texts also set process-wide file name switches, so the test of those names runs in a child
 * process.
 */
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "features_controller.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "wakeup_conf.h"

using namespace AudioEngine::Wakeup;

namespace {
// Everything a sequence of texts can change, compared in one go.
struct Settings {
    // The defaults mirror a new controller, where screen-off is the one feature switched on. A
    // plain Settings {} therefore means that nothing changed.
    std::set<int> switchesOn {FEATURE_SCREENOFF};
    std::string area = "DEFAULT";
    int32_t language = 0;
    bool isDefaultPhrase = false;
    bool reEnroll = false;
    bool cloud = false;
    bool clone = false;
    std::string clonePath;
    std::string sourceDevice;
    std::string sourceVersion;
    std::string destinationDevice;
    std::string destinationVersion;

    // A field added to the struct must be added here and in Observe as well, or a difference in it
    // goes unnoticed.
    bool operator==(const Settings &other) const
    {
        return switchesOn == other.switchesOn && area == other.area && language == other.language &&
            isDefaultPhrase == other.isDefaultPhrase && reEnroll == other.reEnroll && cloud == other.cloud &&
            clone == other.clone && clonePath == other.clonePath && sourceDevice == other.sourceDevice &&
            sourceVersion == other.sourceVersion && destinationDevice == other.destinationDevice &&
            destinationVersion == other.destinationVersion;
    }
};

// GoogleTest finds this overload by argument type and uses it in failure messages, instead of
// dumping raw bytes.
void PrintTo(const Settings &s, std::ostream *out)
{
    *out << "{on:";
    for (int id : s.switchesOn) {
        *out << " " << id;
    }
    *out << "; area " << s.area << "; language " << s.language << "; default " << s.isDefaultPhrase
         << "; reEnroll " << s.reEnroll << "; cloud " << s.cloud << "; clone " << s.clone << " [" << s.clonePath
         << "|" << s.sourceDevice << "|" << s.sourceVersion << "|" << s.destinationDevice << "|"
         << s.destinationVersion << "]}";
}

Settings Observe(const FeaturesController &controller)
{
    Settings s;
    // The default set already holds screen-off, which would hide a controller that has it switched
    // off.
    s.switchesOn.clear();
    // Stays below FEATURE_COUNT, so that observing a controller adds no invalid-id warning to a
    // log capture.
    for (int id = 0; id < FEATURE_COUNT; ++id) {
        if (controller.GetFeature(id)) {
            s.switchesOn.insert(id);
        }
    }
    s.area = controller.mArea;
    s.language = controller.mLanguage;
    s.isDefaultPhrase = controller.mIsDefaultPhrase;
    s.reEnroll = controller.mReEnroll;
    s.cloud = controller.mCloud;
    s.clone = controller.mClone;
    s.clonePath = controller.mClonePath;
    s.sourceDevice = controller.mSourceDevice;
    s.sourceVersion = controller.mSourceVersion;
    s.destinationDevice = controller.mDestinationDevice;
    s.destinationVersion = controller.mDestinationVersion;
    return s;
}

// The texts go to one controller in the given order, and expected is the state after the last of
// them.
struct TextCase {
    const char *name;
    std::vector<std::string> texts;
    Settings expected;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

// Replaces the whole set, screen-off included: With({}) expects no feature at all.
Settings With(std::set<int> on)
{
    Settings s;
    s.switchesOn = std::move(on);
    return s;
}

// Sets one member through a pointer to member, for example With(&Settings::language, 1). Field and
// Value are deduced separately, so the value need only be assignable to the member. Screen-off
// stays on unless another set is passed.
template <typename Field, typename Value>
Settings With(Field Settings::*field, Value value, std::set<int> on = {FEATURE_SCREENOFF})
{
    Settings s = With(std::move(on));
    s.*field = value;
    return s;
}

// Leaves the clone flag false, because a clone_path text alone does not switch cloning on.
Settings Clone(std::string path, std::string device)
{
    Settings s;
    s.clonePath = std::move(path);
    s.sourceDevice = std::move(device);
    return s;
}

Settings CloneVersions()
{
    Settings s;
    s.sourceVersion = "1.0";
    s.destinationDevice = "phoneB";
    s.destinationVersion = "2.0";
    return s;
}

const int ON = FEATURE_SCREENOFF;

// The low four bits of wakeup_features switch on features: 1 gives 0, 2 gives 3, 4 gives 6 and 8
// gives 7. So 5 gives 0 and 6, while 48 has none of these bits. A clear bit switches nothing off.
// Order matters for English: language=en adds 3 and 7 only when 6 is already on, so language first
// and 4 afterwards leaves just 6. Values of area and clone_path run to the end of the text, blanks
// included.
const std::vector<TextCase> TEXT_CASES = {
    {"emptyText", {""}, Settings {}},
    {"screenOffFalse", {"screenoff=false"}, With({})},
    {"screenOffFalseInsideText", {"x screenoff=false y"}, With({})},
    {"screenOffBackOn", {"screenoff=false", "screenoff=true"}, With({ON})},
    {"screenOffNameWithBlankIgnored", {"screenoff=false", " screenoff=true"}, With({})},
    {"dspAllFourBits", {"wakeup_features=15"}, With({0, 3, 6, 7, ON})},
    {"dspHigherBitsIgnored", {"wakeup_features=48"}, Settings {}},
    {"dspZero", {"wakeup_features=0"}, Settings {}},
    {"dspLetters", {"wakeup_features=abc"}, Settings {}},
    {"dspLeadingBlankAndSign", {"wakeup_features= +5"}, With({0, 6, ON})},
    {"dspStopsAtNonDigit", {"wakeup_features=1x2"}, With({0, ON})},
    {"dspNegativeTakenUnsigned", {"wakeup_features=-1"}, With({0, 3, 6, 7, ON})},
    {"dspOverflowClamped", {"wakeup_features=99999999999999999999"}, With({0, 3, 6, 7, ON})},
    {"dspClearBitSwitchesNothingOff", {"wakeup_features=1", "wakeup_features=2"}, With({0, 3, ON})},
    {"dspThenEnglishInOneText", {"wakeup_features=4 language=en"},
        With(&Settings::language, 1, {3, 6, 7, ON})},
    {"englishAlone", {"language=en"}, With(&Settings::language, 1)},
    {"englishThenDspAcrossTexts", {"language=en", "wakeup_features=4"}, With(&Settings::language, 1, {6, ON})},
    {"dspThenEnglishAcrossTexts", {"wakeup_features=4", "language=en"},
        With(&Settings::language, 1, {3, 6, 7, ON})},
    {"languageLongerWord", {"language=english"}, Settings {}},
    {"languageOtherCode", {"language=fr"}, Settings {}},
    {"languageStaysEnglish", {"language=en", "language=zh"}, With(&Settings::language, 1)},
    {"area", {"area=US"}, With(&Settings::area, std::string("US"))},
    {"areaIsTheRest", {"x area=EU y"}, With(&Settings::area, std::string("EU y"))},
    {"areaEmptyRefused", {"area=US", "area="}, With(&Settings::area, std::string("US"))},
    {"areaWithSlashRefused", {"area=a/b"}, Settings {}},
    {"areaWithDotsRefused", {"area=..x"}, Settings {}},
    {"cloud", {"cloud=true"}, With(&Settings::cloud, true)},
    {"cloudFalseIgnored", {"cloud=false"}, Settings {}},
    {"defaultPhrase", {"isDefaultPhrase"}, With(&Settings::isDefaultPhrase, true)},
    {"reEnroll", {"reEnroll=1"}, With(&Settings::reEnroll, true)},
    {"clone", {"clone=true"}, With(&Settings::clone, true)},
    {"clonePathTakesTheRest", {"clone_path=/data/a source_device=phoneA"},
        Clone("/data/a source_device=phoneA", "phoneA")},
    {"cloneVersions", {"source_version=1.0", "destination_device=phoneB", "destination_version=2.0"},
        CloneVersions()},
    {"confUpgrade", {"conf_upgrade"}, With({FEATURE_CONF_UPGRADE, ON})},
    {"kwsNodes900InsideText", {"a kws_nodes_900"}, With({FEATURE_KWS_NODES_900, ON})},
    {"nameNeedsWholeText", {"multi_cmds "}, Settings {}},
    {"fiveEnroll", {"five_enroll"}, With({FEATURE_FIVE_ENROLL, ON})},
};

class FeaturesTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(FeaturesTextTest, TextsGiveTheSettings)
{
    // One controller serves all texts of a case, so that settings left by an earlier text meet the
    // later ones.
    FeaturesController controller;
    for (const std::string &text : GetParam().texts) {
        controller.FeaturesConfig(text);
    }
    // Comparing the whole snapshot also catches a text that changes something beyond its own
    // setting.
    EXPECT_EQ(Observe(controller), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rules, FeaturesTextTest, testing::ValuesIn(TEXT_CASES),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

struct NameCase {
    const char *name;
    int id;
};

// Ids are written as plain numbers, so renumbering the enumeration fails the test. Ids 2, 3, 6 and
// 7 have no entry in this list; wakeup_features reaches 3, 6 and 7.
const std::vector<NameCase> REGISTERED_NAMES = {
    {"multi_cmds", 0}, {"five_enroll", 1}, {"wakeup_continuous", 4}, {"no_vpr", 5}, {"drv_optimization", 8},
    {"unencrypted", 9}, {"independent_aec", 10}, {"aec_dnn_e2e", 11}, {"drv_dnn_e2e", 12},
    {"pc_dnn_e2e", 13}, {"drv_composite", 14}, {"vad_enable", 15}, {"screenoff=true", 16},
    {"native_bind", 17}, {"lp_composite", 18}, {"aec_composite", 19}, {"pc_composite", 20},
    {"no_hotword", 21}, {"third_platform", 22}, {"border_offset", 23}, {"enroll_filter", 24},
    {"snr_check", 25}, {"dtw_enable", 26}, {"nnet3_enable", 27}, {"conformer_enable", 28},
    {"cloud_enable", 29}, {"iir_enable", 30}, {"prune_full", 31},
};

TEST(FeaturesControllerTest, EveryRegisteredNameSwitchesItsFeatureOnly)
{
    FeaturesController fresh;
    // Catches a name added to the controller's map but not to the list above.
    EXPECT_EQ(fresh.mFeaturesMap.size(), REGISTERED_NAMES.size());
    for (const NameCase &c : REGISTERED_NAMES) {
        FeaturesController controller;
        // Starts from an empty set. Otherwise the screenoff=true row would pass without doing
        // anything, and the other rows would show two ids.
        controller.SetFeature(FEATURE_SCREENOFF, false);
        controller.FeaturesConfig(c.name);
        EXPECT_EQ(Observe(controller).switchesOn, std::set<int> {c.id}) << c.name;
    }
}

TEST(FeaturesControllerTest, NewControllerHasOnlyScreenOff)
{
    FeaturesController controller;
    EXPECT_EQ(Observe(controller), Settings {});
    EXPECT_FALSE(controller.Kws2SupportE2E());
}

TEST(FeaturesControllerTest, InvalidIdsWarnAndChangeNothing)
{
    WakeupTest::LogCapture logs;
    FeaturesController controller;
    // These are the nearest invalid ids on either side of the valid range 0 to FEATURE_COUNT - 1.
    for (int id : {static_cast<int>(FEATURE_COUNT), -1}) {
        controller.SetFeature(id, true);
        EXPECT_FALSE(controller.GetFeature(id));
    }
    // Two ids with one set and one get each make two warnings of either kind.
    EXPECT_EQ(logs.Count("Set Feature, invalid feature"), 2U);
    EXPECT_EQ(logs.Count("GetFeature, invalid feature"), 2U);
    EXPECT_EQ(Observe(controller), Settings {});

    // The last valid id must be accepted, which guards against a bound that is one too small.
    controller.SetFeature(FEATURE_COUNT - 1, true);
    EXPECT_TRUE(controller.GetFeature(FEATURE_COUNT - 1));
    controller.SetFeature(FEATURE_SCREENOFF, false);
    EXPECT_FALSE(controller.GetFeature(FEATURE_SCREENOFF));
}

TEST(FeaturesControllerTest, TextLogs)
{
    WakeupTest::LogCapture logs;
    FeaturesController controller;
    controller.FeaturesConfig("");
    EXPECT_TRUE(logs.Has(5, "VQX FeaturesController", "feature return"));
    // An empty text returns before this message is logged. The check has to come before the next
    // text, which does log it.
    EXPECT_FALSE(logs.Has("set WAKEUP CLONE IN "));

    controller.FeaturesConfig("wakeup_features=abc");
    EXPECT_TRUE(logs.Has(4, "VQX FeaturesController", "set dspFeatures, 0"));
    EXPECT_TRUE(logs.Has(4, "VQX FeaturesController", "set WAKEUP CLONE IN wakeup_features=abc"));

    // The number is taken as unsigned 32-bit, so -1 becomes 4294967295, which is 2 to the power of
    // 32 minus 1.
    controller.FeaturesConfig("wakeup_features=-1");
    EXPECT_TRUE(logs.Has("set dspFeatures, 4294967295"));

    controller.FeaturesConfig("area=");
    EXPECT_TRUE(logs.Has(5, "VQX FeaturesController", "area is invalid, keep DEFAULT"));
}

TEST(FeaturesControllerTest, EnglishExtrasNeedLanguageAndEndToEnd)
{
    FeaturesController controller;
    // End-to-end alone is not enough: the language is still 0, so the call below must add nothing.
    controller.SetFeature(FEATURE_LP_DNN_E2E, true);
    controller.SetEngExtraFeatures();
    EXPECT_FALSE(controller.GetFeature(FEATURE_KWS_NODES_900));

    // Writing the field directly switches on no feature by itself, so what follows comes from
    // SetEngExtraFeatures.
    controller.mLanguage = 1;
    controller.SetEngExtraFeatures();
    EXPECT_TRUE(controller.GetFeature(FEATURE_KWS_NODES_900));
    EXPECT_TRUE(controller.GetFeature(FEATURE_TOKEN_OPTIMIZATION));

    FeaturesController withoutE2E;
    withoutE2E.mLanguage = 1;
    withoutE2E.SetEngExtraFeatures();
    EXPECT_FALSE(withoutE2E.GetFeature(FEATURE_KWS_NODES_900));
}

TEST(FeaturesControllerTest, EachCompositeSwitchSupportsEndToEnd)
{
    // A fresh controller for each id shows that one composite switch is sufficient without the
    // others.
    for (int id : {FEATURE_LP_COMPOSITE, FEATURE_AEC_COMPOSITE, FEATURE_DRV_COMPOSITE, FEATURE_PC_COMPOSITE}) {
        FeaturesController controller;
        controller.SetFeature(id, true);
        EXPECT_TRUE(controller.Kws2SupportE2E()) << id;
    }
    FeaturesController other;
    // The plain end-to-end switch does not count as support here, although the English extras
    // depend on it.
    other.SetFeature(FEATURE_LP_DNN_E2E, true);
    EXPECT_FALSE(other.Kws2SupportE2E());
}

TEST(FeaturesControllerTest, AssignmentCopiesSettingsAndKeepsAWholeNameMap)
{
    FeaturesController source;
    // The values differ from the defaults, so a member left out of the copy shows up as a
    // difference. One text sets both isDefaultPhrase and reEnroll, since these are found inside a
    // longer text.
    for (const char *text : {"wakeup_features=15", "language=en", "area=US", "cloud=true", "clone=true",
             "isDefaultPhrase reEnroll", "clone_path=/p", "source_device=a", "source_version=b",
             "destination_device=c", "destination_version=d", "screenoff=false"}) {
        source.FeaturesConfig(text);
    }
    // Sets the highest id as well, so a copy that stops before the end of the switches is noticed.
    source.SetFeature(FEATURE_COUNT - 1, true);

    FeaturesController copy;
    copy = source;
    EXPECT_EQ(Observe(copy), Observe(source));
    EXPECT_EQ(copy.mCloud, source.mCloud);
    EXPECT_EQ(copy.mFeaturesMap.size(), REGISTERED_NAMES.size());
    // A name looked up in the copy must act on the copy's own switches and leave the source as it
    // was.
    copy.FeaturesConfig("prune_full");
    EXPECT_TRUE(copy.GetFeature(FEATURE_PRUNE_FULL));
    EXPECT_FALSE(source.GetFeature(FEATURE_PRUNE_FULL));

    FeaturesController constructed(source);
    EXPECT_EQ(Observe(constructed), Observe(source));
    EXPECT_EQ(constructed.mFeaturesMap.size(), REGISTERED_NAMES.size());

    Settings before = Observe(source);
    // The reference names the same object, which makes the next line a self-assignment; it must
    // not clear or alter anything.
    FeaturesController &self = source;
    source = self;
    EXPECT_EQ(Observe(source), before);
}

TEST(FeaturesControllerTest, NamingSwitchTextsTurnOnTheFileNames)
{
    // The threadsafe style starts the test program afresh for the child. The file name switches
    // are process-wide and never go back, so a plain fork would inherit whatever earlier cases had
    // set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // kws_nodes_900 alone must keep the legacy name; once conf_upgrade follows, the name is number
    // 14 and not 02. The child exits with 1 if either step differs.
    EXPECT_EXIT(
        {
            FeaturesController controller;
            controller.FeaturesConfig("kws_nodes_900");
            bool legacyKept = WakeupConf::GetWakeupConf() == "/wakeup_config";
            controller.FeaturesConfig("conf_upgrade");
            bool nodesExt = WakeupConf::GetWakeupConf() == "/kws1_domainDict_14.dat";
            std::exit(legacyKept && nodesExt ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

class FeaturesPathTest : public testing::Test {
protected:
    // Resolves links and repeated slashes, then adds the closing slash that the controller's
    // results carry. It throws for a path that does not exist, so it suits existing directories
    // only.
    std::string Canonical(const std::string &path)
    {
        return std::filesystem::canonical(path).string() + "/";
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLogs;
};

TEST_F(FeaturesPathTest, TaPathIsTheResolvedRest)
{
    FeaturesController controller;
    // A marker value that shows the output is left alone when the text has no ta_path key.
    std::string out = "untouched";
    controller.GetWakeupTaPath("no key here", out);
    EXPECT_EQ(out, "untouched");

    std::filesystem::create_directory(mDir.File("ta"));
    // The doubled slash shows that the result is the resolved path rather than the raw text.
    controller.GetWakeupTaPath("ta_path=" + mDir.Path() + "//ta", out);
    EXPECT_EQ(out, Canonical(mDir.File("ta")));

    controller.GetWakeupTaPath("ta_path=" + mDir.File("missing"), out);
    // Unlike a text without the key, a path that cannot be resolved clears the output.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(mLogs.Has(6, "VQX FeaturesController", "ta path is invalid"));
}

TEST_F(FeaturesPathTest, ClonePathOutsideThePlatformDirectoryIsIllegal)
{
    FeaturesController controller;
    controller.FeaturesConfig("clone_path=" + mDir.Path());
    // The directory exists but lies outside the platform one: the check fails, yet mClonePath is
    // still replaced by the resolved path.
    EXPECT_FALSE(controller.CheckClonePathValid());
    EXPECT_EQ(controller.mClonePath, Canonical(mDir.Path()));
    EXPECT_TRUE(mLogs.Has(4, "VQX FeaturesController", "clone path is illegal"));

    // A missing directory is a different case: mClonePath is emptied and another message is
    // logged.
    controller.FeaturesConfig("clone_path=" + mDir.File("missing"));
    EXPECT_FALSE(controller.CheckClonePathValid());
    EXPECT_EQ(controller.mClonePath, "");
    EXPECT_TRUE(mLogs.Has(6, "VQX FeaturesController", "clone path is invalid"));
}

// Makes a directory of its own below the platform clone directory when it can (root only).
// Parents it had to create are left in place: other runs on the machine may share them.
class PlatformCloneDir {
public:
    // The process id keeps runs that happen at the same time in separate directories. ROOT ends
    // with a slash, so the name can be appended directly.
    PlatformCloneDir() : mPath(std::string(ROOT) + "test_clone_" + std::to_string(getpid()))
    {
        std::error_code error;
        // The error_code overload reports failure instead of throwing, so missing rights end in
        // Usable() being false.
        std::filesystem::create_directories(mPath, error);
        mUsable = !error;
    }

    ~PlatformCloneDir()
    {
        std::error_code error;
        // Removes just this run's own directory; an error is ignored, as a destructor must not
        // throw.
        std::filesystem::remove_all(mPath, error);
    }

    bool Usable() const { return mUsable; }
    const std::string &Path() const { return mPath; }

    static constexpr const char *ROOT = "/data/service/el0/intellligent_voice/wakeup/";

private:
    std::string mPath;
    bool mUsable = false;
};

TEST(FeaturesClonePathTest, DirectoryBelowThePlatformDirectoryIsValid)
{
    PlatformCloneDir platform;
    // Without the directory the path could not be resolved, so the test is skipped rather than
    // failed.
    if (!platform.Usable()) {
        GTEST_SKIP() << "cannot create " << platform.Path() << " (needs root)";
    }
    FeaturesController controller;
    controller.FeaturesConfig("clone_path=" + platform.Path());
    EXPECT_TRUE(controller.CheckClonePathValid());
    // Comparing with the unresolved path holds as long as no part of it is a symbolic link.
    EXPECT_EQ(controller.mClonePath, platform.Path() + "/");
}
} // namespace
