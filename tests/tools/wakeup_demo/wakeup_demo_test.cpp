// The built example host on real samples, on converted copies of them and on broken input;
// the enrolment story on the shipped enrolment set; listening on a stream; and the host built
// from outside against an installed library.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/temp_dir.h"
#include "tools/wakeup_demo/demo_runner.h"

namespace {
using WakeupTest::ReadWhole;
using WakeupTest::RunProgram;
using WakeupTest::RunResult;
using WakeupTest::TempDir;

const std::string RESOURCES = WAKEUP_DEMO_RESOURCES_DIR;
const std::string WORD_WAV = RESOURCES + "/samples/wakeup_word.wav";
const std::string OTHER_WAV = RESOURCES + "/samples/other_phrase.wav";
const std::string ENROLL_DIR = RESOURCES + "/samples/enroll";
const std::string ENROLLED_WORD = "\xE5\xB0\x8F\xE8\x93\x9D\xE5\xB0\x8F\xE8\x93\x9D";

// Parses each line on its own. A line that is no JSON becomes a string value holding its text, so
// a later isObject() check fails and can print the line. Empty text gives an empty vector, on
// which back() must not be called.
std::vector<Json::Value> JsonLines(const std::string &text)
{
    std::vector<Json::Value> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        Json::Value value;
        Json::CharReaderBuilder reader;
        std::istringstream one(line);
        std::string errors;
        if (Json::parseFromStream(reader, one, &value, &errors)) {
            lines.push_back(value);
        } else {
            lines.push_back(Json::Value("not json: " + line));
        }
    }
    return lines;
}

// The 16-bit samples of a WAV file written by the sample script (its "data" chunk).
std::vector<int16_t> WavSamples(const std::string &path)
{
    // Looks for the first "data" tag and skips 8 bytes, the tag and its length field. The length
    // field is not read: the samples run to the end of the file. With a 44-byte header and 32000
    // bytes of sound the tag is at 36, which gives (32044 - 36 - 8) / 2 = 16000 samples.
    const std::string file = ReadWhole(path);
    const size_t data = file.find("data");
    std::vector<int16_t> samples;
    // Without a complete chunk header the result stays empty; the tests catch that by asserting a
    // minimum length.
    if (data != std::string::npos && data + 8 <= file.size()) {
        samples.resize((file.size() - data - 8) / 2);
        std::memcpy(samples.data(), file.data() + data + 8, samples.size() * 2);
    }
    return samples;
}

// Appends the lowest bytes of value, least significant first, as WAV headers need: 44100 is 0xAC44
// and becomes 44 AC in two bytes, or 44 AC 00 00 in four.
void PutLe(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A 16-bit PCM WAV file of interleaved samples.
std::string WavFile(const std::vector<int16_t> &interleaved, uint32_t rate, uint16_t channels)
{
    const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::string out = "RIFF";
    // The RIFF length counts what follows its own field: 4 bytes of "WAVE", 24 of the format chunk
    // and 8 of the data chunk's header make 36, then the samples.
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    // Bytes per second, then bytes per frame of all channels: 44100 Hz stereo gives 176400 and 4.
    PutLe(out, rate * channels * 2, 4);
    PutLe(out, channels * 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    // The samples are copied in the machine's own byte order, which matches the format on a
    // little-endian machine.
    out.append(reinterpret_cast<const char *>(interleaved.data()), dataBytes);
    return out;
}

// The samples at 44.1 kHz (linear interpolation) on two channels.
std::vector<int16_t> StereoAt44100(const std::vector<int16_t> &samples)
{
    std::vector<int16_t> out;
    // The distance between two output samples, measured in input samples at 16 kHz: about 0.363.
    const double step = 16000.0 / 44100.0;
    // The bound keeps samples[i + 1] inside the vector, so fewer than two samples give no output.
    // Three samples let t run from 0 to about 1.814, which makes six frames or twelve values.
    for (double t = 0.0; t + 1.0 < static_cast<double>(samples.size()); t += step) {
        const size_t i = static_cast<size_t>(t);
        const double f = t - static_cast<double>(i);
        const auto value = static_cast<int16_t>(std::lrint(samples[i] * (1.0 - f) + samples[i + 1] * f));
        // Pushed twice, once for each channel of the frame.
        out.push_back(value);
        out.push_back(value);
    }
    return out;
}

// The bare samples without a header, which is the form the tests feed to --raw.
std::string Raw(const std::vector<int16_t> &samples)
{
    return std::string(reinterpret_cast<const char *>(samples.data()), samples.size() * 2);
}

// Every file below a directory with its content, to see that a run changed nothing.
void Snapshot(const std::string &dir, std::string &out)
{
    // The function returns void and fills out because the ASSERT macros leave it with a plain
    // return. A failure inside a nested call is recorded but does not stop the calling level.
    DIR *stream = opendir(dir.c_str());
    ASSERT_NE(stream, nullptr) << dir;
    std::vector<std::string> names;
    for (dirent *entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    // Closed before descending, so a deep tree holds one directory stream open at a time.
    ASSERT_EQ(closedir(stream), 0);
    // readdir gives no fixed order; without sorting, two snapshots of an unchanged tree could
    // differ.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        struct stat info {};
        // lstat does not follow links, so a link to a directory is not descended into and cannot
        // cause an endless loop.
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        out += path + "\n";
        if (S_ISDIR(info.st_mode)) {
            Snapshot(path, out);
        } else {
            out += ReadWhole(path);
        }
    }
}

// Even an empty subdirectory puts its path in the listing, so it counts as something left behind.
// A directory that cannot be opened also lists nothing, but Snapshot has then already failed the
// test.
bool IsEmptyDirectory(const std::string &dir)
{
    std::string listing;
    Snapshot(dir, listing);
    return listing.empty();
}

// Noise of a fixed seed, loud enough to be heard but without a word in it.
std::vector<int16_t> Noise(size_t count, int amplitude)
{
    // The seed starts afresh in each call, so equal arguments give equal samples and the tests are
    // repeatable. The multiplication is meant to wrap in 32 bits.
    std::vector<int16_t> samples(count);
    uint32_t seed = 12345;
    for (int16_t &sample : samples) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper 16 bits of the seed and folds them into -amplitude to amplitude: for 20
        // the remainder of 41 is 0 to 40, and subtracting 20 gives -20 to 20.
        sample = static_cast<int16_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
    }
    return samples;
}

// The summary lines of a run's output; every event comes before the summary it belongs to.
std::vector<Json::Value> Summaries(const std::vector<Json::Value> &lines)
{
    std::vector<Json::Value> summaries;
    for (const Json::Value &line : lines) {
        // The type is checked first because JsonLines can return strings, which have no members.
        // An event line without a "summary" member yields null, which reads as false.
        if (line.isObject() && line["summary"].asBool()) {
            summaries.push_back(line);
        }
    }
    return summaries;
}

// The host's last error line from its standard error.
std::string LastErrorLine(const std::string &err)
{
    // Without the prefix the whole text is returned, so an unexpected message still shows up in
    // the failure output.
    const size_t last = err.rfind("wakeup_demo: ");
    return err.substr(last == std::string::npos ? 0 : last);
}

// Gives each test two fresh directories. Inputs and captured output go to mWork, and the demo's
// own temporary files go to mTmp, so a leftover there can be told from what the test wrote itself.
class WakeupDemoTest : public testing::Test {
protected:
    // Takes the arguments without the program name and puts the binary in front. args is a copy,
    // so the callers' case tables stay as they are. TMPDIR points the child at mTmp.
    RunResult Demo(std::vector<std::string> args, const std::string &stdinPath = "/dev/null")
    {
        args.insert(args.begin(), WAKEUP_DEMO_BINARY);
        return RunProgram(args, mWork.Path(), stdinPath, {"TMPDIR=" + mTmp.Path()});
    }

    TempDir mWork;
    TempDir mTmp;  // the demo's temporary directories go here and must be gone after each run
};

// Feeds the same word in several containers, rates and modes, next to sounds that must not wake,
// and checks that exit code, events and summary agree with each other in each run.
TEST_F(WakeupDemoTest, TheWordWakesAndOtherAudioDoesNot)
{
    const std::vector<int16_t> word = WavSamples(WORD_WAV);
    // More than one second at 16 kHz. This also stops the test when the sample could not be read.
    ASSERT_GT(word.size(), 16000u);
    const std::string stereo = mWork.Write("stereo.wav", WavFile(StereoAt44100(word), 44100, 2));
    const std::string rawWord = mWork.Write("word.raw", Raw(word));
    // 24000 zero samples at 16 kHz are the 1.5 s of silence put before the word.
    std::vector<int16_t> late(24000, 0);
    late.insert(late.end(), word.begin(), word.end());
    const std::string lateWord = mWork.Write("late.raw", Raw(late));
    const std::string silence = mWork.Write("silence.wav", WavFile(std::vector<int16_t>(32000, 0), 16000, 1));
    const std::string noise = mWork.Write("noise.raw", Raw(Noise(32000, 3000)));
    // Exit code 0 stands for a wake-up and 1 for none; the checks in the loop derive most of their
    // expectations from it.
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string stdinPath;
        int exitCode;
        bool reported;  // a report directory comes with the wake-up (not on the whisper road)
    } cases[] = {
        {"word", {WORD_WAV}, "/dev/null", 0, true},
        {"word on the whisper road", {"--engine-type", "3", WORD_WAV}, "/dev/null", 0, false},
        {"44.1 kHz stereo copy", {stereo}, "/dev/null", 0, true},
        {"raw on standard input", {"--raw", "-"}, rawWord, 0, true},
        {"after 1.5 s of silence, waiting for speech", {"--raw", "--wait-for-speech", lateWord}, "/dev/null", 0, true},
        {"other phrase", {OTHER_WAV}, "/dev/null", 1, false},
        {"silence", {silence}, "/dev/null", 1, false},
        {"noise", {"--raw", noise}, "/dev/null", 1, false},
        {"noise, waiting for speech", {"--raw", "--wait-for-speech", noise}, "/dev/null", 1, false},
        {"word in the high-power scene, which announces no report", {"--param", "{\"WakeupScene\":6}", WORD_WAV},
            "/dev/null", 0, false},
    };
    std::string resourcesBefore;
    Snapshot(RESOURCES, resourcesBefore);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Demo(c.args, c.stdinPath);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::vector<Json::Value> lines = JsonLines(run.out);
        ASSERT_FALSE(lines.empty());
        const Json::Value &summary = lines.back();
        EXPECT_TRUE(summary["summary"].asBool()) << run.out;
        EXPECT_EQ(Summaries(lines).size(), 1u);
        EXPECT_EQ(summary["woken"].asBool(), c.exitCode == 0);
        const bool recognised = summary["speechFound"].asBool();
        // A refusal is named only if speech was found and did not wake: silence in which no speech
        // is found has exit code 1 and still an empty refusedBy.
        EXPECT_EQ(summary["refusedBy"].asString(), c.exitCode == 0 || !recognised ? "" : "keyword");
        EXPECT_EQ(run.err, "") << "the library's log lines are hidden";
        int initResults = 0;
        int wakeupResults = 0;
        for (const Json::Value &line : lines) {
            ASSERT_TRUE(line.isObject()) << line.asString();
            initResults += line["event"] == "EVENT_INIT_RESULT" ? 1 : 0;
            if (line["event"] == "EVENT_WAKEUP_RESULT") {
                ++wakeupResults;
                // param1 carries the verdict, 1 for a wake-up and 0 for a refusal, so a refused
                // utterance has a result event too.
                EXPECT_EQ(line["param1"].asInt(), c.exitCode == 0 ? 1 : 0);
                EXPECT_TRUE(line["text"].isString());
            }
        }
        EXPECT_GE(initResults, 2);
        // One result for a run in which speech was found, none for a run without speech.
        EXPECT_EQ(wakeupResults, recognised ? 1 : 0);
        // The directory's name has to be empty exactly in the cases marked as not reported, which
        // include two that wake.
        EXPECT_EQ(summary["reportDir"].asString().empty(), !c.reported) << run.out;
        if (c.reported) {
            EXPECT_GT(summary["score"].asDouble(), 0.5) << "the keyword score of the record";
        }
        EXPECT_TRUE(IsEmptyDirectory(mTmp.Path())) << "a temporary directory was left";
    }
    std::string resourcesAfter;
    Snapshot(RESOURCES, resourcesAfter);
    // Compared as a bool, so a difference does not print both listings, which contain whole sound
    // files.
    EXPECT_TRUE(resourcesAfter == resourcesBefore) << "a run changed resources/";
}

// Each case must end with exit code 2, which sets an error apart from the plain "not woken" of 1,
// and with a single line that names the cause.
TEST_F(WakeupDemoTest, EachErrorExitsWithTwoAndOneLine)
{
    const std::string text = mWork.Write("notes.txt", "this is no sound\n");
    // Three bytes cannot be split into 16-bit samples.
    const std::string odd = mWork.Write("odd.raw", "abc");
    // Three resource directories that fail at different depths: this one lacks nearly everything,
    // the next has its files but a configuration that does not parse, and the third has a real
    // configuration but no keyword references.
    TempDir incomplete;
    incomplete.Write("version.txt", "version : 1\n");
    TempDir broken;
    broken.Write("version.txt", "version : 1\n");
    broken.Write("wakeup_config.json", "not json\n");
    broken.Write("kws_reference/threshold.txt", "1.5\n");
    TempDir unreferenced;
    unreferenced.Write("version.txt", "version : 1\n");
    unreferenced.Write("wakeup_config.json", ReadWhole(RESOURCES + "/wakeup_config.json"));
    // A well-formed header with a data length of 0, so the file opens as sound and the complaint
    // is about the missing samples.
    const std::string empty = mWork.Write("empty.wav", WavFile({}, 16000, 1));
    // Exists but stays empty, unlike the "nowhere" path, so the two cases reach different
    // messages. The enrolments that must fail early use it as well.
    TempDir notEnrolled;
    // A directory of its own, so whatever the timed-out enrolment leaves there cannot affect the
    // cases that expect no enrolment.
    TempDir slow;
    const std::string enroll1 = ENROLL_DIR + "/enroll_1.wav";
    const struct {
        const char *name;
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {"missing file", {mWork.File("none.wav")}, "cannot open"},
        {"not a sound file", {text}, "as a sound file"},
        {"raw input of odd length", {"--raw", odd}, "odd length"},
        {"no resource directory", {"--resources", mWork.File("nowhere"), WORD_WAV}, "does not exist"},
        {"incomplete resources", {"--resources", incomplete.Path(), WORD_WAV}, "incomplete resource directory"},
        {"broken configuration", {"--resources", broken.Path(), WORD_WAV}, "init failed"},
        // An utterance result comes only after the engine's pause at the end of the utterance.
        {"no answer in time", {"enroll", "--timeout", "0.001", "--data", slow.Path(), enroll1, enroll1, enroll1},
            "within the time-out"},
        {"bad option", {"--loud", WORD_WAV}, "unknown option"},
        {"bad option value", {"--engine-type", "x", WORD_WAV}, "bad value"},
        {"no input", {}, "no input"},
        {"empty raw input", {"--raw", "/dev/null"}, "holds no audio samples"},
        {"empty raw stream, listening", {"--raw", "--listen", "-"}, "holds no audio samples"},
        {"WAV without samples", {empty}, "holds no audio samples"},
        {"resources without keyword references", {"--resources", unreferenced.Path(), WORD_WAV},
            "kws_reference/threshold.txt is missing or unreadable (without the keyword stand-in's references"},
        {"no enrolled data directory", {"--data", mWork.File("nowhere"), WORD_WAV}, "does not exist"},
        {"data without an enrolment", {"--data", notEnrolled.Path(), WORD_WAV}, "holds no committed enrolment"},
        {"listening on a sound file", {"--listen", WORD_WAV}, "--listen reads a raw stream"},
        {"enrolment without a data directory", {"enroll", enroll1, enroll1, enroll1}, "enroll needs --data"},
        {"enrolment of two recordings", {"enroll", "--data", notEnrolled.Path(), enroll1, enroll1},
            "three recordings of the word, 2 given"},
        {"enrolment of an empty recording", {"enroll", "--data", notEnrolled.Path(), enroll1, empty, enroll1},
            "holds no audio samples"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Demo(c.args);
        EXPECT_EQ(run.exitCode, 2);
        const std::string last = LastErrorLine(run.err);
        // Equality means nothing came before the host's last line, so library output would fail
        // here. Together with the newline count below it proves that standard error holds one
        // complete line.
        EXPECT_EQ(last, run.err) << "only the host's line";
        EXPECT_NE(last.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
        EXPECT_TRUE(IsEmptyDirectory(mTmp.Path()));
    }
    // Help was asked for and is no error: the text goes to standard output and the exit code is 0.
    const RunResult help = Demo({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: wakeup_demo"), std::string::npos);
}

// Enrols three recordings into a data directory, then starts new processes on that directory. What
// was learnt has to survive on disk, since nothing else links the runs.
TEST_F(WakeupDemoTest, TheEnrolledWordWakesInTheEnrolledVoiceOnly)
{
    TempDir data;
    const RunResult enrolment = Demo({"enroll", "--data", data.Path(), "--phrase", ENROLLED_WORD,
        ENROLL_DIR + "/enroll_1.wav", ENROLL_DIR + "/enroll_2.wav", ENROLL_DIR + "/enroll_3.wav"});
    // The recognitions below read what this run installed, so going on after a failure would give
    // only follow-up errors.
    ASSERT_EQ(enrolment.exitCode, 0) << enrolment.out << enrolment.err;
    EXPECT_EQ(enrolment.err, "");
    const std::vector<Json::Value> enrolLines = JsonLines(enrolment.out);
    ASSERT_FALSE(enrolLines.empty());
    const Json::Value &enrolled = enrolLines.back();
    EXPECT_TRUE(enrolled["committed"].asBool()) << enrolment.out;
    EXPECT_EQ(enrolled["refusedBy"].asString(), "");
    ASSERT_EQ(enrolled["utterances"].size(), 3u);
    for (const Json::Value &utterance : enrolled["utterances"]) {
        EXPECT_TRUE(utterance["accepted"].asBool()) << utterance.toStyledString();
    }
    // The names are joined with a newline after each. A search text ending in a newline therefore
    // has to match the end of a path, while "vpr_data/" matches any file below that directory.
    std::string installed;
    for (const Json::Value &file : enrolled["installed"]) {
        installed += file.asString() + "\n";
    }
    for (const char *file : {"lexicon/wakeup.fst\n", "backup/enroll_phrase.txt\n", "vpr_data/", "phrase.txt\n"}) {
        EXPECT_NE(installed.find(file), std::string::npos) << file << " in\n" << installed;
    }
    // One result event for each of the three recordings.
    EXPECT_EQ(std::count_if(enrolLines.begin(), enrolLines.end(),
                  [](const Json::Value &line) { return line["event"] == "ENROLL_EVENT_UTTERANCE_RESULT"; }),
        3);

    // The cases stop at different stages: the first passes the keyword and the voice print, the
    // second passes the keyword and fails the voice print, and the third fails at the keyword, so
    // its voice print is not checked.
    const struct {
        const char *name;
        std::string input;
        int exitCode;
        const char *refusedBy;
        const char *voicePrint;
        bool reported;  // a word the keyword pass found is reported, also when the voice refused it
    } cases[] = {
        {"its fourth recording", ENROLL_DIR + "/enrolled_word.wav", 0, "", "verified", true},
        {"the word in another voice", ENROLL_DIR + "/other_voice.wav", 1, "voice print", "rejected", true},
        {"another phrase", OTHER_WAV, 1, "keyword", "not checked", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Demo({"--data", data.Path(), c.input});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<Json::Value> lines = JsonLines(run.out);
        ASSERT_FALSE(lines.empty());
        const Json::Value &summary = lines.back();
        EXPECT_TRUE(summary["summary"].asBool()) << run.out;
        EXPECT_EQ(summary["refusedBy"].asString(), c.refusedBy) << run.out;
        EXPECT_EQ(summary["voicePrint"].asString(), c.voicePrint);
        EXPECT_EQ(summary["reportDir"].asString().empty(), !c.reported) << run.out;
    }

    // A recording the checks refuse ends the enrolment uncommitted and says which check.
    TempDir refusedData;
    // Two seconds at an amplitude of 20, far below the 3000 used for audible noise.
    const std::string quiet = mWork.Write("quiet.wav", WavFile(Noise(32000, 20), 16000, 1));
    const RunResult refused = Demo({"enroll", "--data", refusedData.Path(), "--phrase", ENROLLED_WORD,
        ENROLL_DIR + "/enroll_1.wav", quiet, ENROLL_DIR + "/enroll_3.wav"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    const Json::Value verdict = JsonLines(refused.out).back();
    EXPECT_FALSE(verdict["committed"].asBool());
    // rfind with position 0 looks at the start of the text only, so this tests a prefix.
    // Utterances are counted from 1, and the quiet file is the second.
    EXPECT_EQ(verdict["refusedBy"].asString().rfind("utterance 2 (" + quiet + "): keyword", 0), 0u) << refused.out;
    // The enrolment ended at the refused recording, so the third one has no entry although it was
    // given.
    EXPECT_EQ(verdict["utterances"].size(), 2u);
    // Exit code 2 is the error for a directory without a committed enrolment. A partly stored
    // enrolment that could be used would give 0 or 1 here.
    EXPECT_EQ(Demo({"--data", refusedData.Path(), WORD_WAV}).exitCode, 2) << "nothing committed";
    EXPECT_TRUE(IsEmptyDirectory(mTmp.Path()));
}

// Sends one continuous stream with the word in it twice, and one with near-silence, and checks
// that each utterance gives its own result and summary and that the end of input ends the run.
TEST_F(WakeupDemoTest, ListeningRunsOneRecognitionPerUtteranceUntilTheStreamEnds)
{
    const std::vector<int16_t> word = WavSamples(WORD_WAV);
    ASSERT_GT(word.size(), 16000u);
    // One second of near-silence leads in, and 40000 samples, or 2.5 s, follow each word. The
    // pause separates the two utterances; without it they could run together into one.
    std::vector<int16_t> stream = Noise(16000, 20);
    for (int utterance = 0; utterance < 2; ++utterance) {
        stream.insert(stream.end(), word.begin(), word.end());
        const std::vector<int16_t> pause = Noise(40000, 20);
        stream.insert(stream.end(), pause.begin(), pause.end());
    }
    const std::string twoWords = mWork.Write("two_words.raw", Raw(stream));
    // Three seconds in which no recognition should start, so the run gives no summary at all and
    // exits with 1.
    const std::string quiet = mWork.Write("quiet.raw", Raw(Noise(48000, 20)));
    const struct {
        const char *name;
        std::string stdinPath;
        int exitCode;
        size_t recognitions;
    } cases[] = {
        {"two words apart", twoWords, 0, 2},
        {"quiet only", quiet, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Standard input is a file here, so the stream ends when the file has been read.
        const RunResult run = Demo({"--raw", "--listen", "-"}, c.stdinPath);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err, "");
        const std::vector<Json::Value> lines = JsonLines(run.out);
        const std::vector<Json::Value> summaries = Summaries(lines);
        ASSERT_EQ(summaries.size(), c.recognitions) << run.out;
        // Counts the results seen so far, to check the order of the lines as well as their number.
        int results = 0;
        for (const Json::Value &line : lines) {
            ASSERT_TRUE(line.isObject()) << line.asString();
            if (line["event"] == "EVENT_WAKEUP_RESULT") {
                EXPECT_EQ(line["param1"].asInt(), 1);
                ++results;
            } else if (line["summary"].asBool()) {
                EXPECT_TRUE(line["woken"].asBool());
                // The order result, summary, result, summary gives 1 and then 2, as expected. If
                // both results came first, the counter would already be 2 at the first summary,
                // whose recognition is 1.
                EXPECT_EQ(line["recognition"].asInt(), results) << "its own result came before it";
                EXPECT_FALSE(line["reportDir"].asString().empty());
            }
        }
        EXPECT_EQ(results, static_cast<int>(c.recognitions));
        // With no recognition there is no summary to be the last line, and lines itself may be
        // empty.
        if (!summaries.empty()) {
            EXPECT_TRUE(lines.back()["summary"].asBool()) << "no event after the last summary";
        }
        EXPECT_TRUE(IsEmptyDirectory(mTmp.Path()));
    }
}

// Covers two options that change what a run leaves behind: --keep-reports moves the reports out of
// the temporary directory, and --verbose lets the library's lines through to standard error.
TEST_F(WakeupDemoTest, ReportsAreKeptWhereAskedAndLibraryLinesShownWhenVerbose)
{
    TempDir reports;
    const RunResult kept = Demo({"--keep-reports", reports.Path(), WORD_WAV});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    const std::string reportDir = JsonLines(kept.out).back()["reportDir"].asString();
    // A prefix test: the report has to lie below the directory that was asked for.
    EXPECT_EQ(reportDir.rfind(reports.Path(), 0), 0u) << reportDir;
    // Read after the process has ended. A missing file also reads as empty, so this checks that
    // the report exists and has content.
    EXPECT_FALSE(ReadWhole(reportDir + "/wakeup.json").empty()) << "the report outlives the run";
    EXPECT_TRUE(IsEmptyDirectory(mTmp.Path()));

    // A reference the keyword stand-in skips, with a line on standard error.
    TempDir resources;
    // A reduced copy of the resources with a single keyword reference, which must be enough for
    // the word to wake. The copy leaves room for a bad file without touching the shared directory.
    for (const char *name : {"wakeup_config.json", "version.txt", "kws_reference/threshold.txt",
             "kws_reference/reference_1.raw"}) {
        resources.Write(name, ReadWhole(RESOURCES + "/" + name));
    }
    // Three bytes again, no whole number of 16-bit samples. The file must not stop the wake-up in
    // either case.
    resources.Write("kws_reference/odd.raw", "abc");
    const struct {
        const char *name;
        std::vector<std::string> args;
        bool shown;
    } cases[] = {
        {"quiet", {"--resources", resources.Path(), WORD_WAV}, false},
        {"verbose", {"--verbose", "--resources", resources.Path(), WORD_WAV}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Demo(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The same run differs only in --verbose: the skipped file is named with it, and standard
        // error is completely empty without it.
        EXPECT_EQ(run.err.find("odd.raw") != std::string::npos, c.shown) << run.err;
        EXPECT_EQ(run.err.empty(), !c.shown) << run.err;
    }
}

// Installs the library to a temporary prefix, then configures, builds and runs the demo as a
// separate project against it. Each step needs the one before, hence the ASSERT after each; a
// header or library left out of the installation shows up here.
TEST_F(WakeupDemoTest, AHostProjectBuildsTheDemoAgainstTheInstalledLibrary)
{
    if (WAKEUP_SANITIZED) {
        GTEST_SKIP() << "an outside build does not carry the sanitizer runtime";
    }
    TempDir prefix;
    TempDir build;
    const std::string cmake = WAKEUP_CMAKE_COMMAND;
    // Calls RunProgram directly, since Demo would put the demo binary in front of the command.
    RunResult step = RunProgram({cmake, "--install", WAKEUP_BUILD_DIR, "--prefix", prefix.Path()}, mWork.Path());
    ASSERT_EQ(step.exitCode, 0) << step.out << step.err;
    step = RunProgram({cmake, "-S", WAKEUP_DEMO_SOURCE_DIR, "-B", build.Path(), "-DCMAKE_PREFIX_PATH=" + prefix.Path(),
                          "-DWAKEUP_DEMO_RESOURCES_DIR=" + RESOURCES},
        mWork.Path());
    ASSERT_EQ(step.exitCode, 0) << step.out << step.err;
    step = RunProgram({cmake, "--build", build.Path(), "-j", "2"}, mWork.Path());
    ASSERT_EQ(step.exitCode, 0) << step.out << step.err;
    // The binary just built is run, not the one Demo uses. It gets the same TMPDIR, so its
    // temporary files stay within the fixture.
    const RunResult run = RunProgram({build.Path() + "/wakeup_demo", WORD_WAV}, mWork.Path(), "/dev/null",
        {"TMPDIR=" + mTmp.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // The pkg-config file names the same headers and library.
    const std::string host = mWork.Write("host.cpp",
        "#include \"wakeup_engine_manager.h\"\n"
        "int main() { AudioEngine::Wakeup::WakeupEngineManager manager; return manager.Start() == 0 ? 1 : 0; }\n");
    // A shell is needed to expand $(pkg-config ...) and to find the compiler in PATH, neither of
    // which posix_spawn does.
    step = RunProgram({"/bin/sh", "-c",
                          "c++ -std=c++17 " + host + " -o " + mWork.File("host") +
                              " $(pkg-config --cflags --libs wakeup_engine)"},
        mWork.Path(), "/dev/null", {"PKG_CONFIG_PATH=" + prefix.Path() + "/lib/pkgconfig"});
    EXPECT_EQ(step.exitCode, 0) << step.out << step.err;
}

}  // namespace
