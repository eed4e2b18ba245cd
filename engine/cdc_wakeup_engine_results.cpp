// The in-car engine's output side: keyword results turned into host events, and the
// continuous cloud report with the parameters that steer it.
#include "cdc_wakeup_engine.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "config/constants/kws_vocabulary.h"
#include "config/constants/option_words.h"
#include "config/multi_scene_type.h"
#include "engine/cdc_wakeup_engine_keys.h"
#include "engine/cdc_wakeup_engine_log.h"
#include "engine/json_params.h"
#include "engine/report_fields.h"
#include "json_utils.h"
#include "report/cloud_reporter_base.h"
#include "time_util.h"
#include "utils/no_throw_call.h"
#include "utils/file_util.h"
#include "utils/string_util.h"

namespace AudioEngine {
namespace Wakeup {
using Speech::Utils::FileUtil;
using Speech::Utils::Message;
using Speech::Utils::StringUtil;
using Speech::Utils::TimeUtil;

namespace {
constexpr double SCORE_SCALE = 32767.0;
// Marks a location that is not armed. It equals -1 cast to uint32_t, so a host that sends -1
// disarms all three decoders.
constexpr uint32_t NO_SOUND_LOCATION = 0xFFFFFFFF;
constexpr int DECODER_TYPE_FIRST = 0;
constexpr int DECODER_TYPE_SECOND = 4;
constexpr uint32_t REPORT_NUM_COUNT = 2;
// The channel of a result that detected nothing.
constexpr int32_t NO_CHANNEL = -1;

// The score scaled to the 16-bit range, clamped into int32 (NaN gives 0), then truncated.
int32_t ScaledScore(float score)
{
    const double scaled = static_cast<double>(score) * SCORE_SCALE;
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // where its result is undefined.
    if (std::isnan(scaled)) {
        return 0;
    }
    // Casting a double outside the int32 range is undefined, so both ends are clamped before the
    // cast.
    if (scaled >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (scaled <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    // A score of 0.5 gives 16383.5 and returns 16383; a score of 1.0 returns 32767.
    return static_cast<int32_t>(scaled);
}

// A number or a text as the JSON library writes it; anything else counts as missing.
std::string ScoreText(const Json::Value &root)
{
    Json::Value score = ObjectMember(root, KWS_SCORE);
    // Arrays and objects are kept away from asString, which throws on them.
    return score.isString() || score.isNumeric() || score.isBool() ? score.asString() : std::string();
}
}  // namespace

void CdcWakeupEngine::HandleKws2JsonResult(const std::string &text)
{
    // Each result stands for itself: no kind is carried over to the next one.
    mPreWakeup = false;
    mLowThresReport = false;
    // Only the kind flags and the text are cleared. Channel, score, energy and info keep the
    // values of the last wake-up, so readers have to check the flags before using them.
    mWakeupResult = false;
    mResultText.clear();
    Json::Value root;
    if (!StringUtil::ParseJsonStr(text, root)) {
        mKws2Success = false;
        // With the text already cleared, a later non-detection event carries no text for a result
        // that could not be parsed.
        mKws2ResultType = KWS_RESULT_FAILURE;
        LOGI("kws2 result parse failed");
        return;
    }
    // Kept unparsed, because the host receives this same text when the result turns out to be a
    // non-detection.
    mResultText = text;
    const std::string resultType = StringMember(root, KWS_RESULT_TYPE);
    if (resultType == KWS_RESULT_WAKEUP) {
        mKws2Success = true;
        mWakeupResult = true;
        mKws2ResultType = StringMember(root, KWS_PINYIN);
        mKws2Word = StringMember(root, CDC_RESULT_WORD);
        mResultScore = FloatMember(root, KWS_SCORE);
        mResultEnergy = FloatMember(root, KWS_ENERGY);
        mResultChannel = IntMember(root, KWS_CHANNEL);
        mKws2Channel = mResultChannel;
        mKws2Score = mResultScore;
        mResultInfo = ObjectMember(root, KWS_RESULT_INFO).toStyledString();
        LOGI("kws2 success");
    } else if (resultType == KWS_RESULT_LOW_THRES_REPORT) {
        // A low-threshold report does not count as a success; it has its own flag and text, and
        // mKws2ResultType keeps its earlier value.
        mKws2Success = false;
        mLowThresReport = true;
        mLowThresResult = text;
        LOGI("kws2 low thres report success");
    } else if (resultType == KWS_RESULT_PRE_WAKEUP) {
        // Counts as a success, yet fills in no channel, score or word: the host only gets the
        // event.
        mKws2Success = true;
        mPreWakeup = true;
        LOGI("receive pre wakeup");
    } else {
        mKws2Success = false;
        mKws2ResultType = resultType;
        LOGI("kws2 failed: %{public}s", resultType.c_str());
    }
}

void CdcWakeupEngine::HandleVprKws2Result(MsgInfo &info)
{
    // Starts from an empty answer so that nothing the caller left in info reaches the host. In a
    // continuous scene a non-detection leaves it empty.
    info = MsgInfo();
    // HandleKws2JsonResult sets at most one of these three flags for a result, so the order of the
    // tests does not change the outcome.
    if (mLowThresReport) {
        info.mEvent = EVENT_LOW_THRES_REPORT;
        info.mStrArg = mLowThresResult;
    } else if (mPreWakeup) {
        info.mEvent = EVENT_PRE_WAKEUP;
    } else if (mWakeupResult) {
        info.mEvent = EVENT_WAKEUP_RESULT;
        info.mArg1 = mResultChannel;
        // The score travels as a scaled integer, while the energy keeps its floating-point value.
        info.mArg2 = ScaledScore(mResultScore);
        info.mFloatArg = mResultEnergy;
        info.mStrArg = mResultInfo;
    } else if (!InContinuousScene()) {
        // The host waits for the end of this recognition: a non-detection ends it too.
        info.mEvent = EVENT_WAKEUP_RESULT;
        info.mArg1 = NO_CHANNEL;
        info.mStrArg = mResultText;
    }
    if (!InContinuousScene() && HasState(STATE_KWS2_DONE)) {
        // The decision ends the recognition in one state, whatever the voice print left, and
        // a verification still running can no longer decide it a second time.
        SetState(STATE_KWS2_DONE);
    }
}

void CdcWakeupEngine::HandleCustomKws2Events(std::shared_ptr<Message> msg, MsgInfo &info)
{
    (void)info;
    if (msg->mWhat == KWS2_NOTIFY_CLOUD_REPORT) {
        HandleContinousCloudReport(std::move(msg));
    }
}

void CdcWakeupEngine::HandleContinousCloudReport(std::shared_ptr<Message> msg)
{
    LOGI("HandleContinousCloudReport enter");
    // Narrower than InContinuousScene: of the three continuous scenes only the high-power one
    // reports to the cloud, and only while the host has switched reporting on.
    if (mScene != MULTI_SCENE_HIGH_POWER || !mReportSwitch || mCloudReporter == nullptr) {
        return;
    }
    Json::Value root;
    // Parsed before the reporter is touched, so a broken message starts no record.
    if (!StringUtil::ParseJsonStr(msg->mStrArg, root)) {
        LOGE("report result parse failed");
        return;
    }
    mCloudReporter->Init("", 0);
    mCloudReporter->SetInfo(CDC_RECORD_CMD_WORDS, StringMember(root, CDC_RESULT_WORD));
    mCloudReporter->SetInfo(CDC_RECORD_CHANNEL, IntMember(root, KWS_CHANNEL));
    mCloudReporter->SetInfo(CDC_RECORD_SCORE, ScoreText(root));
    mCloudReporter->SetInfo(CDC_RECORD_TIME, TimeUtil::GetCurrTime(Speech::Utils::TIME_FORMAT_READABLE));
    mCloudReporter->SetInfo(CDC_RECORD_DEVICE_NAME, mReportDeviceId);
    mCloudReporter->SetInfo(CDC_RECORD_ROM_VERSION, mReportRomVersion);

    CloudReportOpts opts;
    Json::Value decoderId = ObjectMember(root, KWS_DECODER_ID);
    // A negative number or a text is not an unsigned integer and counts as missing. The report
    // still goes on, with the decoder id that CloudReportOpts starts with.
    if (decoderId.isUInt()) {
        opts.mDecoderId = decoderId.asUInt();
    } else {
        LOGE("handle continous cloud report, decoder id not exist");
    }
    // Logged only; the type is read below in either case and then just selects the directory
    // suffix.
    if (!ObjectMember(root, KWS_DECODER_TYPE_ID).isInt()) {
        LOGE("handle continous cloud report, decoder type not exist");
    }
    opts.mDecoderType = IntMember(root, KWS_DECODER_TYPE_ID);
    opts.mChannel = IntMember(root, KWS_CHANNEL);
    opts.mReportWithWakeup = BoolMember(root, KWS_REPORT_WITH_WAKEUP);
    opts.mReportType = StringMember(root, KWS_REPORT_TYPE);
    opts.mScore = ScoreText(root);
    HandleContinousReportPcm(opts);
}

void CdcWakeupEngine::HandleContinousReportPcm(const CloudReportOpts &opts)
{
    if (mScene != MULTI_SCENE_HIGH_POWER || mCloudReporter == nullptr) {
        return;
    }
    int len = 0;
    // The audio is fetched before the directory is created, so a report without audio leaves no
    // directory behind.
    std::shared_ptr<uint8_t> data = mKws2Manager.GetCloudReportData(opts.mDecoderId, opts.mChannel, len);
    if (data == nullptr || len <= 0) {
        LOGW("fail to get cloud data, %{public}d", opts.mChannel);
        return;
    }
    if (!mCloudReporter->CreateReportDir(GetReportExtraInfo(opts.mDecoderType))) {
        return;
    }
    // Taking the location disarms it, so this waits until there is audio and a directory; an
    // earlier failure keeps it for a later report. It has to be set before SetReportInfo handles
    // the record.
    mCloudReporter->SetInfo(CDC_RECORD_SOUND_LOCATION, TakeSoundLocation(opts));
    if (!mCloudReporter->SetReportInfo(true)) {
        return;
    }
    const std::string path = mCloudReporter->GetDir() + WAKEUP_PCM_FILE;
    mReportDir = mCloudReporter->GetDir();
    // The audio is not written here: the listener gets the target path together with the shared
    // data and its length.
    if (mListener != nullptr) {
        mListener->OnReportPcm(EVENT_CLOUD_REPORT_PCM, path, data, len, ReportPcmInfo {opts.mScore, opts.mReportType});
    }
}

// The host's location for the report's decoder, once: reporting it disarms it.
Json::Value CdcWakeupEngine::TakeSoundLocation(const CloudReportOpts &opts)
{
    // Points at the field of the matching decoder, so the test, the read and the disarming below
    // are written once for all three.
    uint32_t *location = nullptr;
    if (opts.mReportType == KWS_DECODER_TDNN) {
        location = &mTdnnSoundLocation;
    } else if (opts.mReportType == KWS_DECODER_E2E) {
        location = &mE2ESoundLocation;
    } else if (opts.mReportType == KWS_DECODER_CONFORMER) {
        location = &mConformerSoundLocation;
    }
    // A report without a wake-up leaves the location armed for the report that comes with one.
    if (!opts.mReportWithWakeup || location == nullptr || *location == NO_SOUND_LOCATION) {
        return Json::Value("");
    }
    // Copies the number out before the next line overwrites the field.
    Json::Value value(*location);
    *location = NO_SOUND_LOCATION;
    return value;
}

std::string CdcWakeupEngine::GetReportExtraInfo(int decoderType)
{
    // Type 0 gives "_0", type 4 gives "_1", and other types, such as 1, share "_2".
    if (decoderType == DECODER_TYPE_FIRST) {
        return "_0";
    }
    return decoderType == DECODER_TYPE_SECOND ? "_1" : "_2";
}

void CdcWakeupEngine::SetReportSwitch(const Json::Value &json)
{
    Json::Value value;
    if (mCloudReporter == nullptr || mParams == nullptr ||
        !ReadParamKey(json, REPORT_SWITCH, Json::intValue, value)) {
        return;
    }
    // Only 1 switches reporting on; 0, 2 or a negative number switches it off.
    mReportSwitch = value.asInt() == 1;
    LOGI("set report switch: %{public}d", mReportSwitch ? 1 : 0);
    const std::string &work = mParams->mWorkPath;
    const size_t tmp = work.rfind(CDC_WORK_TMP_DIR);
    // The last "tmp/" and what follows are cut off: "/data/a/tmp/" becomes "/data/a/", and reports
    // go to "/data/a/report/". A work path without it is used whole.
    const std::string base = tmp == std::string::npos ? work : work.substr(0, tmp);
    // The base has to resolve to a real path before a directory under it is set or deleted.
    if (FileUtil::GetRealPath(base).empty()) {
        LOGE("data path error");
        return;
    }
    const std::string dir = base + CDC_REPORT_DIR;
    if (mReportSwitch) {
        mCloudReporter->SetPath(dir);
    } else {
        // Switching off also removes the reports stored so far. A failed deletion is logged and
        // does not stop the switch.
        if (FileUtil::FileExist(dir.c_str()) && !FileUtil::DeleteDir(dir.c_str(), 0)) {
            LOGW("delete report dir failed");
        }
        mCloudReporter->SetPath("");
    }
    mKws2Manager.SetCloudSwitch(mReportSwitch);
}

void CdcWakeupEngine::SetCarReportInfo(const Json::Value &json)
{
    Json::Value value;
    // Each value is taken on its own: one that is missing or of another type keeps what an earlier
    // call stored.
    if (ReadParamKey(json, REPORT_DEVICE_ID, Json::stringValue, value)) {
        mReportDeviceId = value.asString();
    }
    if (ReadParamKey(json, REPORT_ROM_VERSION, Json::stringValue, value)) {
        mReportRomVersion = value.asString();
    }
    if (ReadParamKey(json, SOUND_LOCATION, Json::intValue, value)) {
        const auto location = static_cast<uint32_t>(value.asInt());
        // One value arms all three decoders, and each uses up its own copy. After a location of 3,
        // a report from one decoder leaves 3 in place for the other two.
        mTdnnSoundLocation = location;
        mE2ESoundLocation = location;
        mConformerSoundLocation = location;
    }
}

void CdcWakeupEngine::GetReportNum(uint32_t &first, uint32_t &second)
{
    // Both numbers stay as the caller set them unless the configuration holds an array of exactly
    // two entries, so the caller has to give them defaults first. An array of one or three is
    // ignored as a whole.
    CallNoThrow(LOG_TAG, __func__, [&] {
        Json::Value root;
        if (mParams == nullptr || !StringUtil::ParseJsonFile(mParams->mResPath + WAKEUP_CONFIG_FILE, root) ||
            !root.isObject() || !root.isMember(CDC_REPORT_NUM)) {
            return;
        }
        const Json::Value &counts = root[CDC_REPORT_NUM];
        if (!counts.isArray() || counts.size() != REPORT_NUM_COUNT) {
            return;
        }
        Speech::Utils::JsonUtils::LoadVectorIndex(counts, 0, first);
        Speech::Utils::JsonUtils::LoadVectorIndex(counts, 1, second);
    });
}

}  // namespace Wakeup
}  // namespace AudioEngine
