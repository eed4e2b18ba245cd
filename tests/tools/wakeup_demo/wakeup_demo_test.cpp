// The built example host on real samples, on converted copies of them and on broken input;
// and the host built from outside against an installed library.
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
using WakeupTest::BuiltProgramCommand;
using WakeupTest::ReadWhole;
using WakeupTest::RunProgram;
using WakeupTest::RunResult;
using WakeupTest::TempDir;

const std::string RESOURCES = WAKEUP_DEMO_RESOURCES_DIR;
const std::string WORD_WAV = RESOURCES + "/samples/wakeup_word.wav";
const std::string OTHER_WAV = RESOURCES + "/samples/other_phrase.wav";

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
    const std::string file = ReadWhole(path);
    const size_t data = file.find("data");
    std::vector<int16_t> samples;
    if (data != std::string::npos && data + 8 <= file.size()) {
        samples.resize((file.size() - data - 8) / 2);
        std::memcpy(samples.data(), file.data() + data + 8, samples.size() * 2);
    }
    return samples;
}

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
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * channels * 2, 4);
    PutLe(out, channels * 2, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    out.append(reinterpret_cast<const char *>(interleaved.data()), dataBytes);
    return out;
}

// The samples at 44.1 kHz (linear interpolation) on two channels.
std::vector<int16_t> StereoAt44100(const std::vector<int16_t> &samples)
{
    std::vector<int16_t> out;
    const double step = 16000.0 / 44100.0;
    for (double t = 0.0; t + 1.0 < static_cast<double>(samples.size()); t += step) {
        const size_t i = static_cast<size_t>(t);
        const double f = t - static_cast<double>(i);
        const auto value = static_cast<int16_t>(std::lrint(samples[i] * (1.0 - f) + samples[i + 1] * f));
        out.push_back(value);
        out.push_back(value);
    }
    return out;
}

std::string Raw(const std::vector<int16_t> &samples)
{
    return std::string(reinterpret_cast<const char *>(samples.data()), samples.size() * 2);
}

// Every file below a directory with its content, to see that a run changed nothing.
void Snapshot(const std::string &dir, std::string &out)
{
    DIR *stream = opendir(dir.c_str());
    ASSERT_NE(stream, nullptr) << dir;
    std::vector<std::string> names;
    for (dirent *entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    ASSERT_EQ(closedir(stream), 0);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        out += path + "\n";
        if (S_ISDIR(info.st_mode)) {
            Snapshot(path, out);
        } else {
            out += ReadWhole(path);
        }
    }
}

bool IsEmptyDirectory(const std::string &dir)
{
    std::string listing;
    Snapshot(dir, listing);
    return listing.empty();
}

class WakeupDemoTest : public testing::Test {
protected:
    RunResult Demo(std::vector<std::string> args, const std::string &stdinPath = "/dev/null")
    {
        args.insert(args.begin(), WAKEUP_DEMO_BINARY);
        return RunProgram(BuiltProgramCommand(args), mWork.Path(), stdinPath, {"TMPDIR=" + mTmp.Path()});
    }

    TempDir mWork;
    TempDir mTmp;  // the demo's temporary directories go here and must be gone after each run
};

TEST_F(WakeupDemoTest, TheWordWakesAndOtherAudioDoesNot)
{
    const std::vector<int16_t> word = WavSamples(WORD_WAV);
    ASSERT_GT(word.size(), 16000u);
    const std::string stereo = mWork.Write("stereo.wav", WavFile(StereoAt44100(word), 44100, 2));
    const std::string rawWord = mWork.Write("word.raw", Raw(word));
    std::vector<int16_t> late(24000, 0);
    late.insert(late.end(), word.begin(), word.end());
    const std::string lateWord = mWork.Write("late.raw", Raw(late));
    const std::string silence = mWork.Write("silence.wav", WavFile(std::vector<int16_t>(32000, 0), 16000, 1));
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
        EXPECT_EQ(summary["woken"].asBool(), c.exitCode == 0);
        int initResults = 0;
        int wakeupResults = 0;
        for (const Json::Value &line : lines) {
            ASSERT_TRUE(line.isObject()) << line.asString();
            initResults += line["event"] == "EVENT_INIT_RESULT" ? 1 : 0;
            if (line["event"] == "EVENT_WAKEUP_RESULT") {
                ++wakeupResults;
                EXPECT_EQ(line["param1"].asInt(), c.exitCode == 0 ? 1 : 0);
                EXPECT_TRUE(line["text"].isString());
            }
        }
        EXPECT_GE(initResults, 2);
        EXPECT_EQ(wakeupResults, 1);
        EXPECT_EQ(summary["reportDir"].asString().empty(), !c.reported) << run.out;
        if (c.reported) {
            EXPECT_GT(summary["score"].asDouble(), 0.5) << "the keyword score of the record";
        }
        EXPECT_TRUE(IsEmptyDirectory(mTmp.Path())) << "a temporary directory was left";
    }
    std::string resourcesAfter;
    Snapshot(RESOURCES, resourcesAfter);
    EXPECT_TRUE(resourcesAfter == resourcesBefore) << "a run changed resources/";
}

TEST_F(WakeupDemoTest, EachErrorExitsWithTwoAndOneLine)
{
    const std::string text = mWork.Write("notes.txt", "this is no sound\n");
    const std::string odd = mWork.Write("odd.raw", "abc");
    TempDir incomplete;
    incomplete.Write("version.txt", "version : 1\n");
    TempDir broken;
    broken.Write("version.txt", "version : 1\n");
    broken.Write("wakeup_config.json", "not json\n");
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
        {"no answer in time", {"--timeout", "0.001", WORD_WAV}, "within the time-out"},
        {"bad option", {"--loud", WORD_WAV}, "unknown option"},
        {"bad option value", {"--engine-type", "x", WORD_WAV}, "bad value"},
        {"no input", {}, "no input"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = Demo(c.args);
        EXPECT_EQ(run.exitCode, 2);
        const std::string last = run.err.substr(run.err.rfind("wakeup_demo: ") == std::string::npos ? 0 : run.err.rfind("wakeup_demo: "));
        EXPECT_NE(last.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << last;
        EXPECT_TRUE(IsEmptyDirectory(mTmp.Path()));
    }
    const RunResult help = Demo({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: wakeup_demo"), std::string::npos);
}

TEST_F(WakeupDemoTest, AHostProjectBuildsTheDemoAgainstTheInstalledLibrary)
{
    if (WAKEUP_SANITIZED) {
        GTEST_SKIP() << "an outside build does not carry the sanitizer runtime";
    }
    TempDir prefix;
    TempDir build;
    const std::string cmake = WAKEUP_CMAKE_COMMAND;
    RunResult step = RunProgram({cmake, "--install", WAKEUP_BUILD_DIR, "--prefix", prefix.Path()}, mWork.Path());
    ASSERT_EQ(step.exitCode, 0) << step.out << step.err;
    // Built for the same target: a cross build's toolchain file, compiler and packages.
    std::vector<std::string> configure = {cmake, "-S", WAKEUP_DEMO_SOURCE_DIR, "-B", build.Path(),
        "-DCMAKE_PREFIX_PATH=" + prefix.Path(), "-DWAKEUP_DEMO_RESOURCES_DIR=" + RESOURCES};
    const std::string toolchain = WAKEUP_TOOLCHAIN_FILE;
    if (!toolchain.empty()) {
        configure.push_back("-DCMAKE_TOOLCHAIN_FILE=" + toolchain);
    }
    step = RunProgram(configure, mWork.Path());
    ASSERT_EQ(step.exitCode, 0) << step.out << step.err;
    step = RunProgram({cmake, "--build", build.Path(), "-j", "2"}, mWork.Path());
    ASSERT_EQ(step.exitCode, 0) << step.out << step.err;
    const RunResult run = RunProgram(BuiltProgramCommand({build.Path() + "/wakeup_demo", WORD_WAV}), mWork.Path(),
        "/dev/null", {"TMPDIR=" + mTmp.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // The pkg-config file names the same headers and library.
    const std::string host = mWork.Write("host.cpp",
        "#include \"wakeup_engine_manager.h\"\n"
        "int main() { AudioEngine::Wakeup::WakeupEngineManager manager; return manager.Start() == 0 ? 1 : 0; }\n");
    std::vector<std::string> pkgConfigEnvironment = {"PKG_CONFIG_PATH=" + prefix.Path() + "/lib/pkgconfig"};
    const std::string pkgConfigLibdir = WAKEUP_PKG_CONFIG_LIBDIR;
    if (!pkgConfigLibdir.empty()) {
        pkgConfigEnvironment.push_back("PKG_CONFIG_LIBDIR=" + pkgConfigLibdir);
    }
    step = RunProgram({"/bin/sh", "-c",
                          std::string(WAKEUP_CXX_COMPILER) + " -std=c++17 " + host + " -o " + mWork.File("host") +
                              " $(pkg-config --cflags --libs wakeup_engine)"},
        mWork.Path(), "/dev/null", pkgConfigEnvironment);
    EXPECT_EQ(step.exitCode, 0) << step.out << step.err;
}

}  // namespace
