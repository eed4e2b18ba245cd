#include "demo_listener.h"

#include <json/json.h>

#include <utility>

#include "wakeup_engine_types.h"

namespace WakeupDemo {

using namespace AudioEngine::Wakeup;

std::string JsonLine(const Json::Value &value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, value);
}

std::string EventName(int event)
{
    switch (event) {
        case EVENT_INIT_RESULT: return "EVENT_INIT_RESULT";
        case EVENT_KWS2_PASS_3: return "EVENT_KWS2_PASS_3";
        case EVENT_KWS2_PASS_6: return "EVENT_KWS2_PASS_6";
        case EVENT_WAKEUP_RESULT: return "EVENT_WAKEUP_RESULT";
        case EVENT_KWS2_PASS_12: return "EVENT_KWS2_PASS_12";
        case EVENT_REPORT_DIR: return "EVENT_REPORT_DIR";
        case EVENT_VPR_FINAL_RESULT: return "EVENT_VPR_FINAL_RESULT";
        case EVENT_BEST_CHANNEL: return "EVENT_BEST_CHANNEL";
        case EVENT_LOW_THRES_REPORT: return "EVENT_LOW_THRES_REPORT";
        case EVENT_CLOUD_REPORT_PCM: return "EVENT_CLOUD_REPORT_PCM";
        case EVENT_PRE_WAKEUP: return "EVENT_PRE_WAKEUP";
        default: return "EVENT_" + std::to_string(event);
    }
}

void PrintingListener::PrintLine(const std::string &line)
{
    // One write of the whole line; the caller holds mLock, so lines never interleave.
    const std::string whole = line + "\n";
    if (std::fwrite(whole.data(), 1, whole.size(), mOut) != whole.size() || std::fflush(mOut) != 0) {
        std::clearerr(mOut);  // a closed output loses the line; the run goes on
    }
}

void PrintingListener::OnEvent(int event, int param1, int param2, const char *text, float value)
{
    try {
        Json::Value line;
        line["event"] = EventName(event);
        line["id"] = event;
        line["param1"] = param1;
        line["param2"] = param2;
        line["text"] = text != nullptr ? Json::Value(text) : Json::Value();
        line["value"] = value;
        std::lock_guard<std::mutex> guard(mLock);
        PrintLine(JsonLine(line));
        if (event == EVENT_INIT_RESULT) {
            ++mState.initResults;
            if (param1 != 1) {
                ++mState.initFailures;
                mState.initFailureReason = param2;
            }
        } else if (event == EVENT_WAKEUP_RESULT) {
            ++mState.results;
            mState.woken = param1 == 1;
            mState.resultText = text != nullptr ? text : "";
        } else if (event == EVENT_REPORT_DIR && text != nullptr) {
            ++mState.reportDirs;
            mState.reportDir = text;
        }
        mCond.notify_all();
    } catch (const std::exception &) {
        // an event the demo cannot print is dropped; the library's thread must not see it
    }
}

void PrintingListener::SetAcceleration(bool on)
{
    try {
        Json::Value line;
        line["event"] = "SetAcceleration";
        line["on"] = on;
        std::lock_guard<std::mutex> guard(mLock);
        PrintLine(JsonLine(line));
    } catch (const std::exception &) {
    }
}

void PrintingListener::OnReportPcm(int type, const std::string &path, std::shared_ptr<unsigned char>, int length,
    const ReportPcmInfo &info)
{
    try {
        Json::Value line;
        line["event"] = "OnReportPcm";
        line["type"] = type;
        line["path"] = path;
        line["length"] = length;
        line["score"] = info.mScore;
        line["reportType"] = info.mReportType;
        std::lock_guard<std::mutex> guard(mLock);
        PrintLine(JsonLine(line));
    } catch (const std::exception &) {
    }
}

ListenerState PrintingListener::State()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mState;
}

}  // namespace WakeupDemo
