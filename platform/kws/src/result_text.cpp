/*
 * Builds the answer to one recognition as a single line of JSON. MakeResultText fills the common
 * fields; for an enrolment AddEnrolmentFields then replaces the empty pinyin and fills the two
 * empty lists. Pinyin and phones are computed from the phrase's code points without a dictionary,
 * so the same phrase gives the same values each time.
 */
#include "result_text.h"

#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr float HALF_SCORE_SNR_DB = 10.0f;  // the score is 0.5 at this ratio and tends to 1
// Phone ids start above the ids of silence and filler units.
constexpr uint32_t FIRST_PHONE_ID = 10;
constexpr uint32_t PHONE_ID_RANGE = 400;
constexpr size_t MIN_PHONES = 2;

// Code points of a UTF-8 text; a malformed byte counts as one code point of its own value.
std::vector<uint32_t> CodePoints(const std::string &text)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: 0xE4 starts three bytes, while a stray
        // 0x80 matches no pattern and stands alone.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + length > text.size()) {
            length = 1;
        }
        // The shift leaves the payload bits of the lead byte. For E4 BD A0 the mask is 0x0F,
        // giving 4, then 0x13D, then 0x4F60.
        uint32_t point = length == 1 ? lead : (lead & (0x7F >> length));
        for (size_t k = 1; k < length; ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

std::string PinyinOf(const std::vector<uint32_t> &points)
{
    std::string pinyin;
    for (uint32_t point : points) {
        char syllable[16];
        // 0x4F60 becomes "u4f601". Even eight hex digits need only 11 bytes with the terminator,
        // so the buffer suffices.
        std::snprintf(syllable, sizeof(syllable), "u%x1", point);
        pinyin += (pinyin.empty() ? "" : " ") + std::string(syllable);
    }
    return pinyin;
}

std::vector<int> PhonesOf(const std::vector<uint32_t> &points)
{
    std::vector<int> phones;
    for (uint32_t point : points) {
        // Ids run from 10 to 409: 0x4F60 is 20320, which leaves 320 and gives 330. Different
        // characters can share an id.
        phones.push_back(static_cast<int>(FIRST_PHONE_ID + point % PHONE_ID_RANGE));
    }
    // The padding also covers an empty phrase, so AddEnrolmentFields never divides by zero.
    while (phones.size() < MIN_PHONES) {
        phones.push_back(static_cast<int>(FIRST_PHONE_ID));
    }
    return phones;
}

void AddEnrolmentFields(Json::Value &result, const SpeechSegment &segment, const std::string &phrase)
{
    std::vector<uint32_t> points = CodePoints(phrase);
    std::vector<int> phones = PhonesOf(points);
    // The segment is shared out evenly and a remainder is dropped: frames 20 to 79 over three
    // phones give 20 each.
    int frames = (segment.endFrame - segment.beginFrame + 1) / static_cast<int>(phones.size());
    Json::Value &extra = result["word_extra_info"];
    for (int phone : phones) {
        extra["word_phone_list"].append(phone);
        extra["word_score_list"].append(std::to_string(phone) + "," + std::to_string(frames) + ",0");
    }
    result["pinyin"] = PinyinOf(points);
}
}  // namespace

std::string MakeResultText(const SpeechSegment &segment, const std::string &phrase, bool enrolment)
{
    Json::Value result(Json::objectValue);
    result["channel"] = 0;
    if (!segment.found) {
        result["result_type"] = "no_speech";
        result["score"] = 0.0;
    } else {
        result["result_type"] = "wakeup";
        result["word"] = phrase;
        result["pinyin"] = "";
        // A ratio of 30 dB scores 0.75 and 0 dB scores 0. FindSegment never reports a negative
        // ratio, which keeps the divisor at 10 or more.
        result["score"] = segment.snrDb / (segment.snrDb + HALF_SCORE_SNR_DB);
        Json::Value extra(Json::objectValue);
        extra["word_start_frame"] = segment.beginFrame;
        extra["word_end_frame"] = segment.endFrame;
        extra["word_phone_list"] = Json::Value(Json::arrayValue);
        extra["word_score_list"] = Json::Value(Json::arrayValue);
        result["word_extra_info"] = extra;
        if (enrolment) {
            AddEnrolmentFields(result, segment, phrase);
        }
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, result);
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
