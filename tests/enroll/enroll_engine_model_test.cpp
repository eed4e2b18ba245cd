// The DSP model an enrolment prunes or joins, and its installation.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <iterator>

#include "cmd_word_tables.h"
#include "enroll/dtw_computer.h"
#include "enroll/enroll_engine_fixture.h"
#include "enroll/enroll_engine_peer.h"
#include "support/log_capture.h"

namespace {
using namespace AudioEngine::Wakeup;
using namespace WakeupTest;
using AudioEngine::Enroll::EnrollEngineTestPeer;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::LexiconOutcome;
using AudioEngine::Vpr::Testing::VprScript;

// Follows the DSP model from the pruning that an utterance starts, through the configuration file
// in the work directory, to the installed dsp_model.bin. Pruning and installation run beside the
// test, so tests wait for the pruned state or the commit event before they read files. Expected
// models are built byte by byte: the sections or ready-made files in order, then in some cases a
// tail of model ids. ReadAll gives an empty string for a missing file, so "not empty" stands for
// "present", while "empty" cannot tell a missing file from an empty one.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Int32s(const std::vector<int32_t> &values)
{
    std::string bytes;
    for (int32_t value : values) {
        // Writes the lowest byte first whatever the host's byte order, so 0xA5A55A5A becomes 5A 5A
        // A5 A5. The cast to unsigned keeps the shift of a negative value well defined.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
        }
    }
    return bytes;
}

// The tail naming the given model ids.
std::string Tail(const std::vector<int32_t> &ids)
{
    std::vector<int32_t> values = ids;
    // The count follows the ids. Tail({0, 3}) is the four integers 0, 3, 2 and the marker plus
    // four characters, 20 bytes; with no ids it is still 12 bytes, not empty.
    values.push_back(static_cast<int32_t>(ids.size()));
    values.push_back(static_cast<int32_t>(0xA5A55A5AU));
    return Int32s(values) + "<QR>";
}

// Hidden entries of a folder: what an installation leaves of its staged files.
std::vector<std::string> HiddenEntries(const std::string &dir)
{
    std::vector<std::string> hidden;
    DIR *folder = opendir(dir.c_str());
    // A missing folder counts as one without hidden entries.
    if (folder == nullptr) {
        return hidden;
    }
    for (const dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
        // Copied, because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name[0] == '.') {
            hidden.push_back(name);
        }
    }
    closedir(folder);
    return hidden;
}

// Files a user keeps beside the installed set; an installation never takes their names.
const char *const NEIGHBOURS[] = {"dsp_model.bin.enroll_new", "lexicon/wakeup.fst.enroll_new",
    "backup/enroll_1.pcm.enroll_new", "backup/enroll_phrase.txt.tmp"};

class EnrollEngineModelTest : public EnrollEngineFixture {
protected:
    void WaitForPruned()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // PRUNED is one bit that may be set along with others, so it is masked out, while FAILED
        // is compared as a whole. The wait ends silently on failure or after ten seconds; a test
        // that depends on the pruning has to check the outcome itself.
        while ((EnrollEngineTestPeer::State(*mEngine) & ENROLL_STATE_PRUNED) == 0 &&
            EnrollEngineTestPeer::State(*mEngine) != ENROLL_STATE_FAILED && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Hidden entries of the installed folders, where an installation stages its files.
    std::vector<std::string> InstalledHiddenEntries() const
    {
        std::vector<std::string> hidden;
        for (const char *dir : {"", "lexicon", "backup"}) {
            for (const std::string &name : HiddenEntries(mDirs.File(dir))) {
                // The folder goes in front, so that equal names in two folders stay apart.
                hidden.push_back(std::string(dir) + "/" + name);
            }
        }
        // readdir returns entries in no fixed order; sorting lets lists taken before and after an
        // installation be compared directly.
        std::sort(hidden.begin(), hidden.end());
        return hidden;
    }

    // The work path already ends in a slash; the doubled one does no harm in a POSIX path.
    std::string DspConfig() { return ReadAll(EnrollEngineTestPeer::WorkPath(*mEngine) + "/wakeup_dsp_config"); }

    void Fresh(const std::vector<std::string> &parameters, const std::string &config = "{}")
    {
        // Written to both places because an English engine takes its configuration from
        // res/DEFAULT. Both files must be there before the engine is initialised.
        mDirs.Write("res/wakeup_config.json", config);
        mDirs.Write("res/DEFAULT/wakeup_config.json", config);
        Renew(parameters);
    }
};

TEST_F(EnrollEngineModelTest, PruningPassesAndTheTailFollowTheFeatures)
{
    struct Pass {
        int index;
        int type;
        std::string firstWord;
    };
    const std::string phrase = "小蓝小蓝";
    // passes lists the expected Prune calls in order, a failing one included. failingPass counts
    // from 1, and 0 means that none fails. tail is separate from ids because skipping every slot
    // still writes a tail, with no ids in it. The end-to-end passes use indexes 0 and 1 again but
    // add the ids 4 and 5.
    const struct {
        const char *name;
        std::vector<std::string> parameters;
        std::string config;
        int failingPass;
        std::vector<Pass> passes;
        bool tail;
        std::vector<int32_t> ids;
    } cases[] = {
        {"multi commands", {"multi_cmds"}, "{}", 0,
            {{0, 1, phrase}, {1, 1, DRV_CMD_WORD_LIST[0]}, {2, 1, PCOFFICE_CMD_WORD_LIST[0]}, {3, 0, phrase}}, true,
            {0, 1, 2, 3}},
        {"normal only", {}, "{}", 0, {{3, 0, phrase}}, false, {}},
        {"english low-power end to end", {"multi_cmds", "wakeup_features=4", "language=en"}, "{}", 0,
            {{0, 2, phrase}, {3, 5, phrase}}, true, {0, 3}},
        {"every slot skipped", {"multi_cmds"}, R"({"PruneType": [6, 6, 6, 6]})", 0, {}, true, {}},
        {"end-to-end passes", {"multi_cmds", "aec_dnn_e2e", "drv_dnn_e2e"}, "{}", 0,
            {{0, 1, phrase}, {1, 1, DRV_CMD_WORD_LIST[0]}, {2, 1, PCOFFICE_CMD_WORD_LIST[0]}, {3, 0, phrase},
                {0, 3, phrase}, {1, 3, phrase}},
            true, {0, 1, 2, 3, 4, 5}},
        {"failed end-to-end pass", {"multi_cmds", "aec_dnn_e2e", "drv_dnn_e2e"}, "{}", 5,
            {{0, 1, phrase}, {1, 1, DRV_CMD_WORD_LIST[0]}, {2, 1, PCOFFICE_CMD_WORD_LIST[0]}, {3, 0, phrase},
                {0, 3, phrase}},
            true, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.parameters, c.config);
        // Set in every case, with 0 where nothing is to fail, and before the utterance that starts
        // the pruning.
        KwsScript::FailPrunePass(c.failingPass);
        InitReady();
        ASSERT_EQ(AcceptedUtterance().param1, 1);
        WaitForPruned();
        // Tells a finished pruning from a wait that ended by failure or timeout.
        EXPECT_NE(EnrollEngineTestPeer::State(*mEngine) & ENROLL_STATE_PRUNED, 0);
        auto prunes = KwsScript::Calls("Prune");
        // The failed fifth pass is the last one: the sixth is not tried, and the four models
        // already pruned are kept.
        ASSERT_EQ(prunes.size(), c.passes.size());
        for (size_t i = 0; i < prunes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(prunes[i].pruneInfo.mIndex, c.passes[i].index);
            EXPECT_EQ(prunes[i].pruneInfo.mPruneType, c.passes[i].type);
            ASSERT_FALSE(prunes[i].pruneInfo.mWords.empty());
            EXPECT_EQ(prunes[i].pruneInfo.mWords.front(), c.passes[i].firstWord);
            // The enrolled phrase closes each word list, behind the commands if there are any; in
            // a list of one word it is also the front.
            EXPECT_EQ(prunes[i].pruneInfo.mWords.back(), phrase);
            EXPECT_EQ(prunes[i].pruneInfo.mWorkPath, EnrollEngineTestPeer::WorkPath(*mEngine));
        }
        // Each section the stand-in writes: two lengths, 64 model bytes, 4 trailing bytes.
        constexpr size_t SECTION_BYTES = 8 + 64 + 4;
        // A failed pass is called but leaves no section. Five calls with one failure give 4 * 76 =
        // 304 bytes and a tail of 28, the same 332 as plain multi commands.
        size_t sections = c.passes.size() - (c.failingPass != 0 ? 1 : 0);
        std::string tail = c.tail ? Tail(c.ids) : "";
        std::string config = DspConfig();
        // Has to stop the test on a mismatch, since substr throws when its start lies past the end
        // of the string.
        ASSERT_EQ(config.size(), sections * SECTION_BYTES + tail.size());
        EXPECT_EQ(config.substr(sections * SECTION_BYTES), tail);
    }
}

TEST_F(EnrollEngineModelTest, CommitInstallsTheFstSetsAndThePrunedModelThenBacksUp)
{
    InitReady();
    // Each accepted utterance gives one recording, hence the three numbered backups checked below.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AcceptedUtterance().param1, 1);
    }
    WaitForPruned();
    // Read before the commit, which may move the file out of the work directory.
    std::string pruned = DspConfig();
    ASSERT_FALSE(pruned.empty());
    for (const char *name : NEIGHBOURS) {
        // Their names look like those of staged files, so an installation that used such names
        // would overwrite or remove them.
        mDirs.Write(name, "user's file");
    }
    // Only the difference matters: hidden files that were there before the commit are not its
    // leftovers.
    const std::vector<std::string> hiddenBefore = InstalledHiddenEntries();
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    // at(0) throws if no event came in time, so a timeout fails the test instead of reading past
    // the end.
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).at(0).param1, 1);
    EXPECT_EQ(ReadAll(mDirs.File("dsp_model.bin")), pruned);
    for (const char *name : {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt",
             "aec_wakeup.fst", "eng_aec_wakeup_addr_map.txt"}) {
        EXPECT_FALSE(ReadAll(mDirs.File(std::string("lexicon/") + name)).empty()) << name;
    }
    for (const char *name : {"enroll_1.pcm", "enroll_2.pcm", "enroll_3.pcm", "enroll_phrase.txt"}) {
        EXPECT_FALSE(ReadAll(mDirs.File(std::string("backup/") + name)).empty()) << name;
    }
    for (const char *name : NEIGHBOURS) {
        EXPECT_EQ(ReadAll(mDirs.File(name)), "user's file") << name;
    }
    EXPECT_EQ(InstalledHiddenEntries(), hiddenBefore) << "a staged file was left";
}

TEST_F(EnrollEngineModelTest, FailedInstallationLeavesThePreviousModelsAndBackups)
{
    // Written once for all the cases: each failed commit has to leave these files as they are for
    // the next case to find.
    mDirs.Write("dsp_model.bin", "previous model");
    mDirs.Write("lexicon/wakeup.fst", "previous graph");
    mDirs.Write("backup/enroll_phrase.txt", "previous phrase file");
    // The steps break at different points: one file of a set, an address map, the model. The same
    // three old files must survive each time, so a late failure may not leave the earlier files
    // replaced.
    const struct {
        const char *name;
        std::function<void(const std::string &work)> breakStep;
        const char *log;
    } cases[] = {
        {"word list of the normal set missing",
            [](const std::string &work) {
                std::remove((work + "ap_fst/wakeup.w2p").c_str());
            },
            "mv file 0, 3 fail"},
        {"address map missing",
            [](const std::string &work) {
                std::remove((work + "ap_fst/aec_wakeup_addr_map.txt").c_str());
            },
            "mv addr map fail"},
        {"pruned model missing",
            [](const std::string &work) {
                std::remove((work + "/wakeup_dsp_config").c_str());
            },
            "mv dsp model fail"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh({});
        InitReady();
        ASSERT_EQ(AcceptedUtterance().param1, 1);
        WaitForPruned();
        size_t before = KwsScript::Calls("UpdateLexiconSync").size();
        KwsScript::SetLexiconOutcome(LexiconOutcome::SUCCEED);
        LogCapture logs;
        // The commit's sets are built first; the step breaks before the worker installs them.
        const std::vector<std::string> hiddenBefore = InstalledHiddenEntries();
        // Holds the worker back before it installs. Commit itself still returns ERR_OK, as its
        // builds do not wait for these answers.
        VprScript::SetWithholdAnswers(true);
        ASSERT_EQ(mEngine->Commit(), ERR_OK);
        // Shows that the commit has already built its sets, so it will not write the file again
        // once breakStep has deleted it.
        EXPECT_GT(KwsScript::Calls("UpdateLexiconSync").size(), before);
        c.breakStep(EnrollEngineTestPeer::WorkPath(*mEngine));
        // Lets the worker go on to the installation, which now finds the file gone.
        VprScript::ReleaseWithheld();
        VprScript::SetWithholdAnswers(false);
        auto result = mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT);
        ASSERT_EQ(result.size(), 1u);
        // A failed installation is reported by an event with param1 0, whereas a failed build
        // makes Commit return an error and sends none.
        EXPECT_EQ(result[0].param1, 0);
        EXPECT_TRUE(logs.Has(c.log));
        EXPECT_EQ(ReadAll(mDirs.File("dsp_model.bin")), "previous model");
        EXPECT_EQ(ReadAll(mDirs.File("lexicon/wakeup.fst")), "previous graph");
        EXPECT_EQ(ReadAll(mDirs.File("backup/enroll_phrase.txt")), "previous phrase file");
        EXPECT_EQ(InstalledHiddenEntries(), hiddenBefore) << "a staged file was left";
    }
}

TEST_F(EnrollEngineModelTest, WithoutPruningTheModelIsJoinedFromReadyMadeFiles)
{
    // Each file holds its own number, so the joined model shows which files were taken and in
    // which order. Files that no case expects are written too, so that a wrong choice shows up in
    // the content.
    for (int n = 20; n <= 27; ++n) {
        mDirs.Write("dsp_base/kws1_domainDict_" + std::to_string(n) + ".dat", "model " + std::to_string(n) + ";");
    }
    // Without multi_cmds one file is the whole model and has no tail. With it, file 20 comes
    // before file 24, and the end-to-end models 26 and 27 follow, which extends the ids from 0-3
    // to 0-5. The node count may come from a parameter or from the configuration.
    const struct {
        const char *name;
        std::vector<std::string> parameters;
        std::string controls;
        std::string model;
    } cases[] = {
        {"codec only", {}, "\"no_prune\"", "model 24;"},
        {"codec of 600 nodes", {}, "\"no_prune\", \"kws_nodes_600\"", "model 23;"},
        {"codec of 900 nodes", {"kws_nodes_900"}, "\"no_prune\"", "model 22;"},
        {"joined with tail", {"multi_cmds"}, "\"no_prune\"", "model 20;model 24;" + Tail({0, 1, 2, 3})},
        {"joined with end-to-end models", {"multi_cmds", "aec_dnn_e2e", "drv_dnn_e2e", "pc_dnn_e2e"}, "\"no_prune\"",
            "model 20;model 24;model 26;model 27;" + Tail({0, 1, 2, 3, 4, 5})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // controls holds elements already in quotes, so the second case gives {"ControlParams":
        // ["no_prune", "kws_nodes_600"]}.
        Fresh(c.parameters, "{\"ControlParams\": [" + c.controls + "]}");
        InitReady();
        ASSERT_EQ(AcceptedUtterance().param1, 1);
        WaitForPruned();
        ASSERT_EQ(mEngine->Commit(), ERR_OK);
        ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).at(0).param1, 1);
        // Shows that the model came from the files alone and that no pruning pass ran.
        EXPECT_TRUE(KwsScript::Calls("Prune").empty());
        EXPECT_EQ(ReadAll(mDirs.File("dsp_model.bin")), c.model);
    }
}

TEST_F(EnrollEngineModelTest, SecondPruningRunStartsFromAnEmptyConfiguration)
{
    // The first utterance fails in training, yet its pruning still runs, so the accepted second
    // utterance starts another run over the file left by the first.
    VprScript::QueueTrainCodes({3});
    InitReady();
    ASSERT_EQ(AcceptedUtterance().param1, 0);
    WaitForPruned();
    ASSERT_EQ(AcceptedUtterance().param1, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Counts the calls, because the pruned state may still be that of the first run and
    // WaitForPruned could return at once.
    while (KwsScript::Calls("Prune").size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).at(0).param1, 1);
    EXPECT_EQ(KwsScript::Calls("Prune").size(), 2u);
    // One section of 76 bytes. Had the second run appended to the first, the model would have 152.
    EXPECT_EQ(ReadAll(mDirs.File("dsp_model.bin")).size(), 8u + 64 + 4);
}

TEST_F(EnrollEngineModelTest, ReleaseOfTheLastEngineClearsTheWorkFiles)
{
    InitReady();
    ASSERT_EQ(AcceptedUtterance().param1, 1);
    WaitForPruned();
    // Fetched while the engine is still initialised, as the files are looked up again after
    // Release.
    std::string work = EnrollEngineTestPeer::WorkPath(*mEngine);
    // These checks make sure that the files exist first; otherwise finding nothing after Release
    // would prove nothing.
    ASSERT_FALSE(ReadAll(work + "/wakeup_dsp_config").empty());
    ASSERT_FALSE(ReadAll(work + "enroll_phrase.txt").empty());
    ASSERT_FALSE(ReadAll(work + "ap_fst/wakeup.fst").empty());
    mEngine->Release();
    for (const char *name : {"/wakeup_dsp_config", "enroll_phrase.txt", "ap_fst/wakeup.fst", "/tmp.pcm"}) {
        EXPECT_TRUE(ReadAll(work + name).empty()) << name;
    }
}

TEST_F(EnrollEngineModelTest, DspModelCarriesTheTemplateOfTheLowestScoringUtterance)
{
    Fresh({"multi_cmds", "dtw_enable"});
    InitReady();
    // The lowest score, 0.6, belongs to the second utterance, neither the first nor the last, so a
    // choice by position would pick the wrong one. Each utterance has its own tone, so its
    // template can be told apart.
    const float scores[] = {0.8f, 0.6f, 0.7f};
    const double tones[] = {300.0, 500.0, 700.0};
    for (int i = 0; i < 3; ++i) {
        // Taken before the utterance is sent, so that the wait for one more event ends with the
        // result of this utterance and not of an earlier one.
        size_t before = mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, 0).size();
        Utterance(KeywordResult("wakeup", WORD_BEGIN, WORD_END, scores[i]), i == 2,
            ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END, tones[i]));
        ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_UTTERANCE_RESULT, before + 1).back().param1, 1);
    }
    ASSERT_EQ(mEngine->Commit(), ERR_OK);
    ASSERT_EQ(mListener->WaitFor(ENROLL_EVENT_COMMIT_RESULT).at(0).param1, 1);
    // Made with the same arguments as the second utterance, so it holds the same samples.
    std::vector<uint8_t> second = ToneBurst(UTTERANCE_FRAMES, WORD_BEGIN, WORD_END, tones[1]);
    const auto *samples = reinterpret_cast<const int16_t *>(second.data());
    DtwComputer computer;
    // The template covers the spoken word alone: frame numbers are turned into sample positions,
    // and the audio before and after the word is left out.
    std::vector<int16_t> expected = computer.GetDtwTemplate(samples + WORD_BEGIN * SAMPLES_PER_FRAME,
        (WORD_END - WORD_BEGIN) * SAMPLES_PER_FRAME);
    // An empty string is found in any model and a very short one might be by chance, so the search
    // below needs a template of some length.
    ASSERT_GE(expected.size(), 32u);
    std::string bytes(reinterpret_cast<const char *>(expected.data()), expected.size() * sizeof(int16_t));
    std::string model = ReadAll(mDirs.File("dsp_model.bin"));
    EXPECT_NE(model.find(bytes), std::string::npos);
}

}  // namespace
