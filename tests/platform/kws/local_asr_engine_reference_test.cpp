// The stand-in's reference mode: with recordings of the word beside the resources, or those a
// committed enrolment stored with its lexicon, only a segment close to one of them wakes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/kws/recording_listener.h"
#include "support/temp_dir.h"

namespace {
using AudioEngine::Speech::Asr::LocalAsrEngine;
using WakeupTest::ParseResult;

constexpr int FINAL_RESULT = 9;

// Takes the part of this source's compile-time path before the last "/tests/", so
// /work/tests/platform/kws/x.cpp gives /work. The path therefore needs a directory in front of
// tests, and the sources must still be there when the test runs.
std::string RepositoryDir()
{
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/"));
}

// A file that cannot be opened gives an empty string, so callers check sizes or contents where it
// matters.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The samples of a 16-bit WAV file: the bytes of its "data" chunk.
std::string WavSamples(const std::string &path)
{
    const std::string file = ReadFile(path);
    const size_t data = file.find("data");
    // The tag and the chunk size after it take 4 bytes each, and both must be present before they
    // can be skipped.
    if (data == std::string::npos || data + 8 > file.size()) {
        return "";
    }
    // Returns everything up to the end of the file without reading the chunk size, so the
    // recordings should have no chunk after their samples.
    return file.substr(data + 8);
}

// Also used as the lexicon scene when enrolling, so that the set is written under the names a
// normal engine loads.
constexpr int NORMAL_SCENARIO = 401;
constexpr int ENROLMENT_SCENARIO = 7;

std::string InitText(const std::string &resPath, int scenario, const std::string &lexiconPath = "")
{
    Json::Value text;
    text["channel_cnt"] = 1;
    text["res_path"] = resPath;
    text["scenario_type"] = scenario;
    // Without a lexicon the key is left out altogether rather than sent as an empty path.
    if (!lexiconPath.empty()) {
        text["lexicon_path"] = lexiconPath;
    }
    return text.toStyledString();
}

// One recognition of the audio: start, the audio in 10 ms writes, the end mark.
void Feed(LocalAsrEngine &engine, const std::string &audio)
{
    engine.StartRecognize("{}");
    const auto *bytes = reinterpret_cast<const uint8_t *>(audio.data());
    for (size_t offset = 0; offset < audio.size(); offset += 320) {
        const int count = static_cast<int>(std::min<size_t>(320, audio.size() - offset));
        engine.WriteAudio(bytes, static_cast<int>(audio.size()), static_cast<int>(offset), count);
    }
    // The count of 0 makes this the end mark; buffer and length are only passed along.
    engine.WriteAudio(bytes, static_cast<int>(audio.size()), 0, 0);
}

// Recognises recordings with a fresh engine each time, so nothing carries over between checks
// except the lexicon files that an enrolment writes to disk.
class LocalAsrEngineReferenceTest : public testing::Test {
protected:
    // The final answer to one recognition of the audio, with resPath given at init.
    Json::Value Recognise(const std::string &resPath, const std::string &audio)
    {
        return RecogniseAfter(InitText(resPath, NORMAL_SCENARIO), audio);
    }

    // Takes the whole init text so that a test can add a lexicon path. Every failed check here is
    // recorded without stopping, and the returned value may then be null.
    Json::Value RecogniseAfter(const std::string &initText, const std::string &audio)
    {
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        LocalAsrEngine engine;
        engine.SetListener(listener);
        EXPECT_EQ(engine.Init(initText), 0);
        // The first notification is the completion of the init, which puts the answer to the audio
        // at index 1.
        listener->WaitFor(1);
        Feed(engine, audio);
        auto received = listener->WaitFor(2);
        EXPECT_EQ(received.size(), 2u);
        // Keeps the index below within the list. The null value returned instead has no
        // result_type, so the caller's comparison fails as well.
        if (received.size() != 2) {
            return Json::Value();
        }
        EXPECT_EQ(received[1].type, FINAL_RESULT);
        return ParseResult(received[1].text);
    }

    // An enrolling engine hears the recordings, cancels its lexicon builds when asked, and
    // writes the normal scene's set into fstDir.
    void Enrol(const std::vector<std::string> &recordings, const std::string &fstDir, bool cancelled)
    {
        auto listener = std::make_shared<WakeupTest::RecordingListener>();
        LocalAsrEngine engine;
        engine.SetListener(listener);
        ASSERT_EQ(engine.Init(InitText(mResources, ENROLMENT_SCENARIO)), 0);
        listener->WaitFor(1);
        for (size_t i = 0; i < recordings.size(); ++i) {
            Feed(engine, recordings[i]);
            // One init notification plus an answer for each recording so far: 2 after the first, 3
            // after the second.
            const auto received = listener->WaitFor(i + 2);
            ASSERT_EQ(received.size(), i + 2);
            EXPECT_EQ(ParseResult(received.back().text)["result_type"].asString(), "wakeup");
        }
        if (cancelled) {
            // Comes after the recordings and before the build. The build below still succeeds, but
            // its set then holds no enrolled recordings.
            engine.CancelUpdateLexicon();
        }
        AudioEngine::Speech::Asr::LexiconInfo info;
        info.mFstDir = fstDir;
        info.mAsrScene = NORMAL_SCENARIO;
        info.mPhrase = "enrolled";
        ASSERT_TRUE(engine.UpdateLexiconSync(info));
    }

    std::string Enrolment(const char *name) const { return WavSamples(mResources + "/samples/enroll/" + name); }

    // Must stay ahead of the two recordings, because members are initialised in the order of
    // declaration and both use this path.
    const std::string mResources = RepositoryDir() + "/resources";
    const std::string mWord = WavSamples(mResources + "/samples/wakeup_word.wav");
    const std::string mOther = WavSamples(mResources + "/samples/other_phrase.wav");
};

TEST_F(LocalAsrEngineReferenceTest, TheWordLiesWellUnderTheThresholdAndAnotherPhraseWellAbove)
{
    // WavSamples returns an empty string for a missing file, so this stops the test early. At 320
    // bytes per 10 ms, 16000 bytes are half a second.
    ASSERT_GT(mWord.size(), 16000u);
    ASSERT_GT(mOther.size(), 16000u);
    const Json::Value word = Recognise(mResources, mWord);
    EXPECT_EQ(word["result_type"].asString(), "wakeup");
    // score t / (t + d) above 0.6 puts d under two thirds of t.
    EXPECT_GT(word["score"].asFloat(), 0.6f);
    EXPECT_GT(word["word_extra_info"]["word_end_frame"].asInt(), word["word_extra_info"]["word_start_frame"].asInt());
    const Json::Value other = Recognise(mResources, mOther);
    EXPECT_EQ(other["result_type"].asString(), "failure");
    EXPECT_LT(other["score"].asFloat(), 0.4f);  // d above 1.5 t
    // One second of zeros is reported as no speech, not as a failure: nothing was found to compare
    // with the references.
    EXPECT_EQ(Recognise(mResources, std::string(32000, '\0'))["result_type"].asString(), "no_speech");
}

// Enrols the same three recordings twice, once with a cancel, and then compares what a normal
// engine makes of each lexicon. A kept enrolment replaces the references beside the resources, so
// the shipped word stops waking; a cancelled one leaves them in force.
TEST_F(LocalAsrEngineReferenceTest, AnEnrolmentsUtterancesBecomeTheReferencesOfItsWord)
{
    const std::vector<std::string> utterances = {
        Enrolment("enroll_1.wav"), Enrolment("enroll_2.wav"), Enrolment("enroll_3.wav")};
    const std::string fourth = Enrolment("enrolled_word.wav");
    ASSERT_GT(fourth.size(), 16000u);
    WakeupTest::TempDir enrolled;
    Enrol(utterances, enrolled.Path(), false);
    WakeupTest::TempDir cancelled;
    Enrol(utterances, cancelled.Path(), true);
    // A section cut short keeps the recordings before the cut.
    WakeupTest::TempDir cut;
    const std::string graph = ReadFile(enrolled.File("wakeup.fst"));
    // The recordings lie at the end of the graph, so dropping 1000 bytes damages the last one and
    // leaves those before it usable.
    cut.Write("wakeup.fst", graph.substr(0, graph.size() - 1000));
    const struct {
        const char *name;
        std::string lexicon;
        // A reference, so each entry has to name a string that outlives the table; the local
        // recording and the fixture's members do.
        const std::string &audio;
        const char *expected;
    } cases[] = {
        {"the enrolled word's fourth recording", enrolled.Path(), fourth, "wakeup"},
        {"the shipped word after the enrolment", enrolled.Path(), mWord, "failure"},
        {"another phrase after the enrolment", enrolled.Path(), mOther, "failure"},
        {"the enrolled word, with the last recording cut", cut.Path(), fourth, "wakeup"},
        {"the enrolled word, enrolment cancelled", cancelled.Path(), fourth, "failure"},
        {"the shipped word, enrolment cancelled", cancelled.Path(), mWord, "wakeup"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value result = RecogniseAfter(InitText(mResources, NORMAL_SCENARIO, c.lexicon), c.audio);
        EXPECT_EQ(result["result_type"].asString(), c.expected) << result.toStyledString();
    }
    // The marker of the enrolled section must be absent from the cancelled set, not merely ignored
    // when it is loaded.
    EXPECT_EQ(ReadFile(cancelled.File("wakeup.fst")).find("#enrolled"), std::string::npos);
}

TEST_F(LocalAsrEngineReferenceTest, ABadReferenceIsSkippedWithALine)
{
    WakeupTest::TempDir dir;
    // The good references and the threshold are copied along, so the word can still be recognised
    // once the two bad ones are skipped.
    for (const char *name : {"reference_1.raw", "reference_2.raw", "threshold.txt"}) {
        dir.Write(std::string("kws_reference/") + name, ReadFile(mResources + "/kws_reference/" + name));
    }
    // Three bytes are not a whole number of 16-bit samples.
    dir.Write("kws_reference/odd.raw", "abc");
    // A full second long, so it is the lack of any speech and not its length that rules it out.
    dir.Write("kws_reference/silent.raw", std::string(32000, '\0'));
    testing::internal::CaptureStderr();
    // The references are loaded for this engine, so the capture has to surround the whole
    // recognition.
    const Json::Value word = Recognise(dir.Path(), mWord);
    const std::string complaints = testing::internal::GetCapturedStderr();
    EXPECT_NE(complaints.find("odd.raw"), std::string::npos) << complaints;
    EXPECT_NE(complaints.find("silent.raw"), std::string::npos) << complaints;
    EXPECT_EQ(word["result_type"].asString(), "wakeup");
    EXPECT_EQ(Recognise(dir.Path(), mOther)["result_type"].asString(), "failure");
}

// Here the other phrase wakes, although it fails against the references: with nothing to compare,
// any burst of a fitting length is enough.
TEST_F(LocalAsrEngineReferenceTest, WithoutAThresholdOrReferencesTheDetectorAnswersAlone)
{
    WakeupTest::TempDir noThreshold;
    noThreshold.Write("kws_reference/reference_1.raw", ReadFile(mResources + "/kws_reference/reference_1.raw"));
    // A negative value is rejected as a threshold, which makes the reference beside it unusable.
    noThreshold.Write("kws_reference/threshold.txt", "-1");
    WakeupTest::TempDir empty;
    for (const std::string &resPath : {noThreshold.Path(), empty.Path()}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Recognise(resPath, mOther)["result_type"].asString(), "wakeup") << resPath;
        const std::string complaints = testing::internal::GetCapturedStderr();
        // Compares two conditions: the complaint must appear for the bad threshold and must not
        // appear for the empty directory, where having no references is normal.
        EXPECT_EQ(complaints.find("threshold.txt") != std::string::npos, resPath == noThreshold.Path());
    }
}

}  // namespace
