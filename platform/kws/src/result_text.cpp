#include "result_text.h"

#include <json/json.h>

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr float HALF_SCORE_SNR_DB = 10.0f;  // the score is 0.5 at this ratio and tends to 1
}

std::string MakeResultText(const SpeechSegment &segment, const std::string &phrase)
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
        result["score"] = segment.snrDb / (segment.snrDb + HALF_SCORE_SNR_DB);
        Json::Value extra(Json::objectValue);
        extra["word_start_frame"] = segment.beginFrame;
        extra["word_end_frame"] = segment.endFrame;
        extra["word_phone_list"] = Json::Value(Json::arrayValue);
        extra["word_score_list"] = Json::Value(Json::arrayValue);
        result["word_extra_info"] = extra;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, result);
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
