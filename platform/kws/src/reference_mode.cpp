/*
 * Judges a detected word against stored recordings and, in an enrolment engine, collects new ones.
 * Load fills mReferences from the enrolled graph or else from the raw files of the resource
 * directory, and reads the threshold. Feed then gathers the first channel of one recognition in
 * mSamples, and Judge or KeepUtterance uses that audio before Reset clears it. When references,
 * memory or audio are lacking, the detector's own text stands.
 */
#include "reference_mode.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <locale>
#include <sstream>

#include <json/json.h>

#include "reference_set_file.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr size_t SAMPLES_PER_FRAME = 160;
constexpr size_t MAX_SAMPLES = 16000 * 60;
constexpr size_t MAX_REFERENCE_BYTES = 16000 * 2 * 10;  // ten seconds
constexpr int MAX_CHANNELS = 6;
constexpr size_t MAX_KEPT_UTTERANCES = 10;
const char *const REFERENCE_DIR = "/kws_reference/";
const char *const THRESHOLD_FILE = "threshold.txt";

void Complain(const std::string &path, const char *why)
{
    std::fprintf(stderr, "kws reference %s skipped: %s\n", path.c_str(), why);
}

// The whole file when it has at most limit bytes.
std::optional<std::string> ReadSmallFile(const std::string &path, size_t limit)
{
    std::FILE *file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return std::nullopt;
    }
    // One byte more than the limit is asked for, so that a file that is too long shows: with limit
    // 64, reading 65 bytes means refusal.
    std::string content(limit + 1, '\0');
    const size_t got = std::fread(&content[0], 1, content.size(), file);
    const bool readOk = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !readOk || got > limit) {
        return std::nullopt;
    }
    content.resize(got);
    return content;
}

std::vector<std::string> RawFilesOf(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *stream = opendir(dir.c_str());
    if (stream == nullptr) {
        return names;
    }
    for (dirent *entry = readdir(stream); entry != nullptr; entry = readdir(stream)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".raw") == 0) {
            names.push_back(name);
        }
    }
    if (closedir(stream) != 0) {
        Complain(dir, "listing not closed");
    }
    // Directory order is not defined, so sorting keeps the order of the references stable between
    // runs.
    std::sort(names.begin(), names.end());
    return names;
}

// The features of the one speech segment of a reference recording, named for complaints.
std::optional<WordFeatures> RecordingFeatures(const std::string &bytes, const std::string &name)
{
    VoiceActivityDetector detector;
    detector.Feed(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    const SpeechSegment segment = detector.FindSegment();
    if (!segment.found) {
        Complain(name, "no single word in it");
        return std::nullopt;
    }
    // Copied instead of cast, because the bytes of a string need not be aligned for int16_t.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // endFrame belongs to the segment, hence the + 1: frames 10 to 59 are samples 1600 up to 9600.
    // The min covers a last frame that the recording does not fill.
    const size_t begin = static_cast<size_t>(segment.beginFrame) * SAMPLES_PER_FRAME;
    const size_t end = std::min(samples.size(), static_cast<size_t>(segment.endFrame + 1) * SAMPLES_PER_FRAME);
    return ComputeWordFeatures(samples.data() + begin, end - begin);
}

std::optional<WordFeatures> ReferenceFeatures(const std::string &path)
{
    const std::optional<std::string> bytes = ReadSmallFile(path, MAX_REFERENCE_BYTES);
    if (!bytes || bytes->empty() || bytes->size() % 2 != 0) {
        Complain(path, "not 16-bit audio of at most ten seconds");
        return std::nullopt;
    }
    return RecordingFeatures(*bytes, path);
}

std::optional<float> ReadThreshold(const std::string &path)
{
    const std::optional<std::string> text = ReadSmallFile(path, 64);
    if (!text) {
        return std::nullopt;
    }
    std::istringstream stream(*text);
    // The classic locale reads 0.5 with a point whatever the global locale is.
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    if (!(stream >> value) || !std::isfinite(value) || value <= 0.0f) {
        return std::nullopt;
    }
    return value;
}
}  // namespace

void ReferenceMode::Load(const std::string &resPath, const std::string &enrolledGraph, int channels, bool enrolling)
{
    mReferences.clear();
    mKept.clear();
    mEnrolling = enrolling;
    // A count outside 1 to 6 is treated as one channel.
    mChannels = channels >= 1 && channels <= MAX_CHANNELS ? static_cast<size_t>(channels) : 1;
    Reset();
    try {
        LoadReferences(resPath + REFERENCE_DIR, enrolledGraph);
    } catch (const std::exception &) {
        mReferences.clear();  // out of memory: the detector answers alone
    }
}

void ReferenceMode::LoadReferences(const std::string &dir, const std::string &enrolledGraph)
{
    // Enrolled recordings replace the raw files rather than join them; the directory is listed
    // only when the graph yields none. The threshold comes from dir in both cases.
    const std::vector<std::string> enrolled =
        enrolledGraph.empty() ? std::vector<std::string>() : ReadEnrolledRecordings(enrolledGraph, MAX_REFERENCE_BYTES);
    const std::vector<std::string> names = enrolled.empty() ? RawFilesOf(dir) : std::vector<std::string>();
    // Having nothing to compare with is an ordinary state, so it ends here, before a missing
    // threshold would be complained about.
    if (enrolled.empty() && names.empty()) {
        return;
    }
    const std::optional<float> threshold = ReadThreshold(dir + THRESHOLD_FILE);
    if (!threshold) {
        Complain(dir + THRESHOLD_FILE, "no positive number in it; every reference is left out");
        return;
    }
    mThreshold = *threshold;
    std::vector<std::optional<WordFeatures>> loaded;
    for (size_t i = 0; i < enrolled.size(); ++i) {
        loaded.push_back(RecordingFeatures(enrolled[i], enrolledGraph + " recording " + std::to_string(i + 1)));
    }
    for (const std::string &name : names) {
        loaded.push_back(ReferenceFeatures(dir + name));
    }
    for (std::optional<WordFeatures> &features : loaded) {
        if (features && !features->empty()) {
            mReferences.push_back(std::move(*features));
        }
    }
}

void ReferenceMode::Reset()
{
    mPartialSample.clear();
    mSamples.clear();
}

// Keeps the audio from the start of the recognition, not just the segment; RecordingFeatures looks
// for the word again when the recordings are loaded. Twelve seconds, 384000 bytes, are cut to the
// first 320000. Once ten utterances are held, the oldest makes room.
void ReferenceMode::KeepUtterance(const SpeechSegment &segment)
{
    if (!mEnrolling || !segment.found || mSamples.empty()) {
        return;
    }
    try {
        const size_t bytes = std::min(mSamples.size() * 2, MAX_REFERENCE_BYTES);
        std::string recording(bytes, '\0');
        std::memcpy(&recording[0], mSamples.data(), bytes);
        if (mKept.size() == MAX_KEPT_UTTERANCES) {
            mKept.erase(mKept.begin());
        }
        mKept.push_back(std::move(recording));
    } catch (const std::exception &) {
        // out of memory: this utterance is left out of the references
    }
}

// Gives the text that the lexicon build appends to the graph file. Running out of memory gives an
// empty tail, so the build goes on without the recordings.
std::string ReferenceMode::KeptSection() const
{
    try {
        return EnrolledSection(mKept);
    } catch (const std::exception &) {
        return "";
    }
}

void ReferenceMode::Feed(const uint8_t *bytes, size_t count)
{
    if (!Active() && !mEnrolling) {
        return;
    }
    // One sample of every channel: with 2 channels, 4 bytes are collected and the first 2 kept.
    // mPartialSample carries a remainder into the next call, so a chunk may end inside a sample.
    const size_t sampleBytes = 2 * mChannels;
    try {
        // Audio past MAX_SAMPLES is dropped; Distance then gives no value for a segment that
        // reaches beyond it.
        for (size_t i = 0; i < count && mSamples.size() < MAX_SAMPLES; ++i) {
            mPartialSample.push_back(bytes[i]);
            if (mPartialSample.size() == sampleBytes) {
                int16_t sample = 0;
                std::memcpy(&sample, mPartialSample.data(), sizeof(sample));
                mSamples.push_back(sample);
                mPartialSample.clear();
            }
        }
    } catch (const std::exception &) {
        Reset();  // out of memory: this recognition is judged without its audio
    }
}

// No value means the references have no say; infinity means they were asked and none could be
// compared. The samples must cover the whole segment: frames 20 to 69 need 11200 of them.
std::optional<float> ReferenceMode::Distance(const SpeechSegment &segment) const
{
    if (!Active() || !segment.found || segment.beginFrame < 0 || segment.endFrame < segment.beginFrame) {
        return std::nullopt;
    }
    const size_t begin = static_cast<size_t>(segment.beginFrame) * SAMPLES_PER_FRAME;
    const size_t end = static_cast<size_t>(segment.endFrame + 1) * SAMPLES_PER_FRAME;
    if (end > mSamples.size()) {
        return std::nullopt;
    }
    const WordFeatures word = ComputeWordFeatures(mSamples.data() + begin, end - begin);
    float best = std::numeric_limits<float>::infinity();
    for (const WordFeatures &reference : mReferences) {
        best = std::min(best, WordDistance(word, reference));
    }
    return best;
}

std::string ReferenceMode::Judge(const SpeechSegment &segment, const std::string &detectorText) const
{
    try {
        const std::optional<float> distance = Distance(segment);
        if (!distance) {
            return detectorText;
        }
        Json::Value result;
        Json::CharReaderBuilder reader;
        std::istringstream stream(detectorText);
        std::string errors;
        if (!Json::parseFromStream(reader, stream, &result, &errors) || !result.isObject()) {
            return detectorText;
        }
        // The test is strict and the score follows it: with threshold 2, distance 1 gives wakeup
        // and about 0.67, while distance 2 gives failure and 0.5. An infinite distance scores 0.
        const bool matched = *distance < mThreshold;
        result["result_type"] = matched ? "wakeup" : "failure";
        result["score"] = std::isfinite(*distance) ? mThreshold / (mThreshold + *distance) : 0.0f;
        // Writes one line with the phrase in plain UTF-8 instead of escapes; the other members of
        // the detector's text keep their values.
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        writer["emitUTF8"] = true;
        return Json::writeString(writer, result);
    } catch (const std::exception &) {
        return detectorText;
    }
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
