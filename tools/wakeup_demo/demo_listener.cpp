/*
 * Turns the engines' callbacks into JSON lines and into state that the driving code can wait on.
 * Each callback builds its line and hands it to Record together with a small function that updates
 * the state; calls that matter only as output pass an empty one. Results are counted as well as
 * stored, which lets a waiter such as EnrollRun::Utterance tell a new result from an old one.
 * Exceptions derived from std::exception end inside the callback.
 */
#include "demo_listener.h"

#include <json/json.h>

#include <utility>

#include "wakeup_engine_types.h"

namespace WakeupDemo {

using namespace AudioEngine::Wakeup;

std::string JsonLine(const Json::Value &value)
{
    Json::StreamWriterBuilder writer;
    // An empty indentation puts the whole value on one line, so that one event is one line of
    // output.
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
        // An event without a case still gets a distinct name made from its number.
        default: return "EVENT_" + std::to_string(event);
    }
}

std::string EnrollEventName(int event)
{
    switch (event) {
        case ENROLL_EVENT_INIT_RESULT: return "ENROLL_EVENT_INIT_RESULT";
        case ENROLL_EVENT_KWS2_PASS_3: return "ENROLL_EVENT_KWS2_PASS_3";
        case ENROLL_EVENT_KWS2_PASS_6: return "ENROLL_EVENT_KWS2_PASS_6";
        case ENROLL_EVENT_COMMIT_RESULT: return "ENROLL_EVENT_COMMIT_RESULT";
        case ENROLL_EVENT_UTTERANCE_RESULT: return "ENROLL_EVENT_UTTERANCE_RESULT";
        case ENROLL_EVENT_PRUNE_FAILED: return "ENROLL_EVENT_PRUNE_FAILED";
        case ENROLL_EVENT_REPORT_DIR: return "ENROLL_EVENT_REPORT_DIR";
        case ENROLL_EVENT_KWS2_PASS_12: return "ENROLL_EVENT_KWS2_PASS_12";
        default: return "ENROLL_EVENT_" + std::to_string(event);
    }
}

Json::Value EventJson(const std::string &name, int event, int param1, int param2, const char *text, float value)
{
    Json::Value line;
    line["event"] = name;
    line["id"] = event;
    line["param1"] = param1;
    line["param2"] = param2;
    // A missing text becomes a JSON null, which keeps it apart from an empty one; a Json::Value
    // must not be built from a null char pointer.
    line["text"] = text != nullptr ? Json::Value(text) : Json::Value();
    // The float is widened to double, so 0.1f may print as 0.10000000149011612.
    line["value"] = value;
    return line;
}

void PrintingListener::OnEvent(int event, int param1, int param2, const char *text, float value)
{
    try {
        // The function captures the parameters by reference, so it has to run before OnEvent
        // returns.
        Record(EventJson(EventName(event), event, param1, param2, text, value), [&](ListenerState &state) {
            if (event == EVENT_INIT_RESULT) {
                ++state.initResults;
                // For the init result param1 is 1 on success, and otherwise param2 holds the
                // reason. The reason is stored only on failure, so a later success does not wipe
                // it.
                if (param1 != 1) {
                    ++state.initFailures;
                    state.initFailureReason = param2;
                }
            } else if (event == EVENT_WAKEUP_RESULT) {
                ++state.results;
                state.woken = param1 == 1;
                state.reason = param2;
                // A std::string cannot be made from a null pointer, so a missing text is stored as
                // empty.
                state.resultText = text != nullptr ? text : "";
            } else if (event == EVENT_REPORT_DIR && text != nullptr) {
                ++state.reportDirs;
                // An event without text is printed but leaves the last known directory in place.
                state.reportDir = text;
            } else if (event == EVENT_VPR_FINAL_RESULT) {
                ++state.voicePrintResults;
            }
        });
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
        // Only printed: nothing in the state depends on it.
        Record(line, [](ListenerState &) {});
    } catch (const std::exception &) {
    }
}

// Prints what describes the audio, not the audio itself; the buffer parameter stays unnamed
// because it is not used.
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
        Record(line, [](ListenerState &) {});
    } catch (const std::exception &) {
    }
}

void EnrollPrintingListener::OnEvent(int event, int param1, int param2, const char *text, float value)
{
    try {
        Record(EventJson(EnrollEventName(event), event, param1, param2, text, value), [&](EnrollState &state) {
            if (event == ENROLL_EVENT_INIT_RESULT) {
                ++state.initResults;
                // Unlike the wake-up listener, this one stores success and reason from every init
                // result; EnrollRun::Open reads them once initResults is above zero.
                state.initOk = param1 == 1;
                state.initFailureReason = param2;
            } else if (event == ENROLL_EVENT_UTTERANCE_RESULT) {
                // Goes up by one per utterance, which is what EnrollRun::Utterance compares with
                // its earlier snapshot.
                ++state.utteranceResults;
                state.lastUtterance = {param1 == 1, param2};
            } else if (event == ENROLL_EVENT_COMMIT_RESULT) {
                ++state.commitResults;
                state.committed = param1 == 1;
            } else if (event == ENROLL_EVENT_PRUNE_FAILED) {
                // Stays set once raised. It does not count as a commit result, so
                // EnrollRun::Commit keeps waiting and uses it only to word the refusal.
                state.pruneFailed = true;
            } else if (event == ENROLL_EVENT_REPORT_DIR && text != nullptr) {
                state.reportDir = text;
            }
        });
    } catch (const std::exception &) {
    }
}

}  // namespace WakeupDemo
