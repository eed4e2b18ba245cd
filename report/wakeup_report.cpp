/*
 * Builds the JSON record of one wake-up and returns it as indented text. Init lays down
 * placeholders, the fill and update methods put measured levels and frame borders over them, and
 * HandleWakeupResult adds the verdict, the clone data and the voice print engine's own data before
 * it serialises. The record belongs to the caller and travels by reference from step to step. Init
 * replaces the whole object, so it has to come first. JSON errors are caught within each step,
 * which lets the following steps still run.
 */
#include "wakeup_report.h"

#include <exception>

#include "config/clone_info.h"
#include "config/constants/option_words.h"
#include "config/vpr_info.h"
#include "report/cloud_reporter_base.h"
#include "report/wakeup_result_info.h"
#include "time_util.h"
#include "utils/string_util.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Wakeup {
namespace {
constexpr const char *LOG_TAG = "VQX WakeupReport";
constexpr int FLOAT_DECIMALS = 2;
constexpr size_t MAX_LABELS_LENGTH = 1024;
constexpr size_t MAX_VEX_EVENT_LENGTH = 1024;
const char *const NOT_AVAILABLE = "N/A";
const std::string VPR_MAINTENANCE_INFO = "vpr_maintenance_info";
const std::string AUTOLEARN_MAINTENANCE_INFO = "autolearn_maintenance_info";
const std::string TIME_STAMP = "TimeStamp";

// Indexed by [voice print passed][keyword passed].
constexpr int32_t RECOGNITION_RESULT[2][2] = {{3, 1}, {2, 0}};
// A failed keyword gives 0 whatever the voice print says; the keyword alone gives 1 and both
// together give 2.
constexpr int32_t CLOUD_CHECK_LEVELS[2][2] = {{0, 1}, {0, 2}};

using Speech::Utils::StringUtil;

// The members a border or level update writes in both sections of the record.
void SetInBoth(Json::Value &record, const char *key, const Json::Value &value)
{
    // A section that is absent is created here, so the update does not depend on Init having made
    // it.
    record[VPR_INFO][key] = value;
    record[VEX_EVENT_WAKEUP_INFO][key] = value;
}

Json::Value LabelsOf(const Json::Value &record)
{
    // Read through const references, so a member the record lacks appears as null in the labels
    // and is not added to the record.
    const Json::Value &wakeupInfo = record[VEX_EVENT_WAKEUP_INFO];
    Json::Value labels(Json::objectValue);
    labels[VPR_INFO] = record[VEX_EVENT_VPR_INFO];
    for (const char *key : {"Energy", "SNR", "BeginFrame", "EndFrame"}) {
        labels[key] = wakeupInfo[key];
    }
    labels[SIGNAL_ANGLE] = wakeupInfo[SIGNAL_ANGLE];
    labels[ECHO_SIGNAL_ENERGY] = wakeupInfo[ECHO_SIGNAL_ENERGY];
    return labels;
}

std::string CompactText(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

unsigned int StyledLength(const Json::Value &value)
{
    // Counts the bytes of the indented form with its line breaks, which is more than the same
    // value takes as compact text.
    return static_cast<unsigned int>(value.toStyledString().size());
}

// The record is the caller's: one that is no object, or whose sections are none, makes the JSON
// library throw.
template <typename Write>
void WriteRecord(Write write)
{
    // Members written before an exception stay in the record; only the rest of that one step is
    // lost.
    try {
        write();
    } catch (const std::exception &) {
        LOGE("report record cannot be written");
    }
}
}  // namespace

WakeupReport::WakeupReport() : mEngine(nullptr) {}

WakeupReport::~WakeupReport()
{
    mEngine = nullptr;
}

void WakeupReport::SetEngine(WakeupEngine *engine)
{
    // The engine is borrowed: the destructor clears the pointer and deletes nothing, so its owner
    // has to release it.
    mEngine = engine;
}

void WakeupReport::Init(Json::Value &record)
{
    try {
        // Starting from a new object drops every member of an earlier wake-up, including those
        // that are set only under a condition.
        record = Json::Value(Json::objectValue);
        record["CmdWords"] = "";
        record["KeyWords"] = NOT_AVAILABLE;
        // The reference stays valid while further members are added to the record, because the
        // library keeps them in a map whose elements do not move.
        Json::Value &vprInfo = record[VPR_INFO];
        vprInfo["BeginFrame"] = 0;
        vprInfo["EndFrame"] = 0;
        vprInfo["Energy"] = NOT_AVAILABLE;
        vprInfo["SNR"] = NOT_AVAILABLE;
        // Each missing level of the path is created as an object on the way down.
        vprInfo["VerifyInfo"]["AlgType_1"]["LearnModelScore"] = NOT_AVAILABLE;
        Json::Value &wakeupInfo = record[VEX_EVENT_WAKEUP_INFO];
        wakeupInfo["CmdWords"] = "";
        wakeupInfo["KeyWords"] = NOT_AVAILABLE;
        wakeupInfo["Result"] = 0;
        wakeupInfo["Scene"] = 0;
        wakeupInfo["AsrErrCode"] = 0;
        wakeupInfo[ASR_SCORE_INFO] = NOT_AVAILABLE;
        wakeupInfo["BeginFrame"] = 0;
        wakeupInfo["EndFrame"] = 0;
        wakeupInfo["Energy"] = NOT_AVAILABLE;
        wakeupInfo["SNR"] = NOT_AVAILABLE;
        wakeupInfo[SIGNAL_ANGLE] = 0;
        wakeupInfo[ECHO_SIGNAL_ENERGY] = 0;
        wakeupInfo["EnrollWithCloned"] = 0;
        for (const char *key : {"SrcDevice", "SrcVersion", "DstDevice", "DstVersion", "E2EScore"}) {
            wakeupInfo[key] = NOT_AVAILABLE;
        }
        // These two start as plain text and become objects only when the engine supplies data for
        // them.
        record[VEX_EVENT_VPR_INFO] = NOT_AVAILABLE;
        record[VEX_EVENT_LEARN_INFO] = NOT_AVAILABLE;
    } catch (const std::exception &) {
        LOGE("init debug info error");
    }
}

void WakeupReport::FillVprInfo(Json::Value &record, float energy, float snr, const VprInfo &info)
{
    WriteRecord([&] {
        SetInBoth(record, "Energy", StringUtil::Float2String(energy, FLOAT_DECIMALS));
        SetInBoth(record, "SNR", StringUtil::Float2String(snr, FLOAT_DECIMALS));
    });
    // A separate step with its own catch, so the borders are still tried when the levels could not
    // be written.
    UpdateVprBorder(record, info.mBeginFrame, info.mEndFrame);
}

void WakeupReport::UpdateVprBorder(Json::Value &record, int begin, int end)
{
    WriteRecord([&] {
        SetInBoth(record, "BeginFrame", begin);
        SetInBoth(record, "EndFrame", end);
    });
}

void WakeupReport::SetConfidenceGrade(Json::Value &record, int grade)
{
    WriteRecord([&] { record[VPR_INFO]["VprConfidence"] = grade; });
}

void WakeupReport::UpdateDspInfo(Json::Value &record, unsigned char *head) const
{
    (void)record;
    (void)head;
}

std::string WakeupReport::HandleWakeupResult(Json::Value &record, const WakeupResultInfo &info,
    std::shared_ptr<CloudReporterBase> reporter, const Vpr::IVprEngine *vpr)
{
    WriteRecord([&] {
        Json::Value &wakeupInfo = record[VEX_EVENT_WAKEUP_INFO];
        // Taken from the table by both outcomes: both passed gives 0, only the keyword 1, only the
        // voice print 2, neither 3.
        wakeupInfo["Result"] = GetRecognitionResult(info.mVprPass, info.mKws2Success);
        record["KeyWords"] = info.mKeyWords;
        wakeupInfo["KeyWords"] = info.mKeyWords;
        // An echo-cancelled wake-up in the normal scene counts as its own scene.
        wakeupInfo["Scene"] = (info.mWakeupSource == 1 && info.mScene == 0) ? 3 : info.mScene;
        // Without the cloud check the member is left out rather than set to 0, since 0 is a level
        // of its own.
        if (info.mCloudEnable) {
            wakeupInfo[CLOUD_CHECK_LEVEL] = GetCloudCheckLevel(info.mVprPass, info.mKws2Success);
        }
    });
    FillCloneInfo(record, info.mCloneInfo);
    // Has to follow the verdict, because it hands the Scene written above to the reporter, and has
    // to precede the size check, which measures the finished sections.
    FillVprInternalInfo(record, info.mNoVpr, reporter, vpr);
    CheckVexEventDataSize(record);
    // Stays empty if serialising throws, so an empty result tells the caller that there is no
    // report.
    std::string text;
    WriteRecord([&] { text = record.toStyledString(); });
    return text;
}

int WakeupReport::GetRecognitionResult(bool vprPass, bool kws2Success) const
{
    return RECOGNITION_RESULT[vprPass ? 1 : 0][kws2Success ? 1 : 0];
}

int WakeupReport::GetCloudCheckLevel(bool vprPass, bool kws2Success) const
{
    return CLOUD_CHECK_LEVELS[vprPass ? 1 : 0][kws2Success ? 1 : 0];
}

void WakeupReport::FillCloneInfo(Json::Value &record, CloneInfo info)
{
    // For an enrolment that was not cloned the placeholders from Init remain: 0 for the flag and
    // "N/A" for devices and versions.
    if (!info.mEnrollWithCloned) {
        return;
    }
    WriteRecord([&] {
        Json::Value &wakeupInfo = record[VEX_EVENT_WAKEUP_INFO];
        wakeupInfo["EnrollWithCloned"] = 1;
        wakeupInfo["SrcDevice"] = info.mSrcDevice;
        wakeupInfo["SrcVersion"] = info.mSrcVersion;
        wakeupInfo["DstDevice"] = info.mDstDevice;
        wakeupInfo["DstVersion"] = info.mDstVersion;
    });
}

void WakeupReport::FillVprInternalInfo(Json::Value &record, bool noVpr, std::shared_ptr<CloudReporterBase> reporter,
    const Vpr::IVprEngine *vpr)
{
    // Leaving here also skips the wake-up time stamp and the labels and scene for the reporter,
    // not just the engine's data.
    if (noVpr) {
        return;
    }
    try {
        // Taken once, so the sections stamped below carry the same value and can be matched with
        // each other.
        const std::string timeStamp = Speech::Utils::TimeUtil::GetCurrTimeUs();
        Json::Value maintenance = VprGetMaintainInfo(vpr, VPR_MAINTENANCE_INFO);
        // A missing engine and an empty parameter text both give an empty value, and the
        // placeholder then stays.
        if (!maintenance.empty()) {
            Json::Value &vprEvent = record[VEX_EVENT_VPR_INFO];
            // The whole value is replaced before the stamp is added: the section still holds the
            // text from Init, and setting a member on text would throw.
            vprEvent = maintenance;
            vprEvent[TIME_STAMP] = timeStamp;
            // If the engine's data has no such score, the lookup creates it as null, and null then
            // replaces the placeholder.
            record[VPR_INFO]["VerifyInfo"]["AlgType_1"]["LearnModelScore"] = vprEvent["AlgType_1"]["LearnModelScore"];
        }
        maintenance = VprGetMaintainInfo(vpr, AUTOLEARN_MAINTENANCE_INFO);
        if (!maintenance.empty()) {
            Json::Value &learnEvent = record[VEX_EVENT_LEARN_INFO];
            learnEvent = maintenance;
            learnEvent[TIME_STAMP] = timeStamp;
        }
        record[VEX_EVENT_WAKEUP_INFO][TIME_STAMP] = timeStamp;
        std::string labels = CompactText(LabelsOf(record));
        // The limit applies to the bytes of the finished text: 1100 bytes are cut to the first
        // 1024, wherever that falls in the JSON.
        if (labels.size() > MAX_LABELS_LENGTH) {
            labels.resize(MAX_LABELS_LENGTH);
        }
        // The reporter is optional; the record is filled in the same way without one.
        if (reporter != nullptr) {
            reporter->SetInfo("labels", labels);
            reporter->SetInfo("scene", record[VEX_EVENT_WAKEUP_INFO]["Scene"]);
        }
    } catch (const std::exception &) {
        LOGE("fill vpr info error");
    }
}

Json::Value WakeupReport::VprGetMaintainInfo(const Vpr::IVprEngine *vpr, const std::string &key)
{
    // Starts as JSON null, which counts as empty, so the early returns below tell the caller that
    // there is nothing to copy.
    Json::Value value;
    if (vpr == nullptr) {
        return value;
    }
    const std::string text = vpr->GetParameter(key);
    if (text.empty()) {
        return value;
    }
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader == nullptr) {
        LOGE("New json CharReader result is nullptr");
        return value;
    }
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors) || !errors.empty()) {
        LOGE("parse json error");
    }
    return value;
}

void WakeupReport::CheckVexEventDataSize(Json::Value &record)
{
    WriteRecord([&] {
        const unsigned int vprLength = StyledLength(record[VEX_EVENT_VPR_INFO]);
        const unsigned int learnLength = StyledLength(record[VEX_EVENT_LEARN_INFO]);
        const unsigned int wakeupLength = StyledLength(record[VEX_EVENT_WAKEUP_INFO]);
        // Only a warning: a section over the limit stays in the record at full length. Exactly
        // 1024 bytes still passes, 1025 does not.
        if (vprLength > MAX_VEX_EVENT_LENGTH || learnLength > MAX_VEX_EVENT_LENGTH ||
            wakeupLength > MAX_VEX_EVENT_LENGTH) {
            LOGW("VexEvent data len is too big, vpr info len is %{public}u, learn info len is %{public}u, wakeup "
                 "info len is %{public}u", vprLength, learnLength, wakeupLength);
        }
    });
}

}  // namespace Wakeup
}  // namespace AudioEngine
