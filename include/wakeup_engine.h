#ifndef WAKEUP_ENGINE_H
#define WAKEUP_ENGINE_H

#include <json/json.h>
#include <pthread.h>

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include "auto_lock.h"
#include "auto_timer.h"
#include "config/clone_info.h"
#include "config/engine_conf_info.h"
#include "config/vpr_info.h"
#include "engine/wakeup_engine_vpr_gate.h"
#include "features_controller.h"
#include "iir_filter.h"
#include "kws/wakeup_kws2_manager.h"
#include "message_queue.h"
#include "signal/snr_info.h"
#include "wakeup_debug.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"
#include "wakeup_engine_types.h"
#include "wakeup_export.h"
#include "wakeup_report.h"

namespace AudioEngine {
namespace Vpr {
class IVprEngine;
struct VprPcmBuffer;
}  // namespace Vpr

namespace Wakeup {
class CloudReporterBase;

// What a message handler hands back to the worker loop: the listener event to deliver, if any.
struct MsgInfo {
    int32_t mEvent = 0;
    int32_t mArg1 = 0;
    int32_t mArg2 = 0;
    float mFloatArg = 0.0f;
    std::string mStrArg;
};

// The main wake-up engine. Host calls run under mEngineLock on the caller's thread; keyword,
// voice-print and own messages are handled one at a time, under the same lock, by the worker
// "WakeupEngThread", which then calls the listener without the lock. Derived engines override
// the virtual operations below; their order is part of the interface.
class WAKEUP_EXPORT WakeupEngine {
public:
    WakeupEngine();
    virtual ~WakeupEngine();
    WakeupEngine(const WakeupEngine &) = delete;
    WakeupEngine &operator=(const WakeupEngine &) = delete;

    virtual int Init(WakeupEngineParams *params);
    virtual int SetListener(std::shared_ptr<WakeupEngineListener> listener);
    virtual void SetParameter(const std::string &text);
    virtual int WritePCM(uint8_t *data, uint32_t len);
    virtual int Start();
    virtual void Cancel();
    virtual void Release();
    virtual std::string GetModelVersion(WakeupEngineParams *params);
    virtual int GetLanguageType() const;
    virtual std::string GetParameter(std::string request) const;
    virtual int SetWakeupWord(const std::string &word);
    virtual void GetReportNum(uint32_t &first, uint32_t &second);

protected:
    virtual void SetCustomParameter(const std::string &text);
    virtual void ProcessCustomEvents(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    virtual void GetCustomParameter(Json::Value request, Json::Value &answer) const;
    virtual void CustomInit();
    virtual void HandleVprKws2Result(MsgInfo &info);
    virtual void HandleCustomKws2Events(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    virtual void HandleKws2JsonResult(const std::string &text);

public:
    // Host services on stored data; none changes the engine.
    int DecryptFile(const std::string &path, char *buf, int len);
    void GetCloneFileList(std::string &out);
    int GetCloudPcm(char *buf, uint32_t len);
    int ConvertFromAsrScene(int asrScene) const;
    // The voice-print border, for a caller outside the worker (takes the lock itself).
    void GetVprBorder(int16_t &begin, int16_t &end);

    static void *WakeupEngineThreadMain(void *engine);

protected:
    template <typename Engine>
    friend class EngineOps;

    // State word: whole-value assignments and the few named bit operations.
    uint32_t State() const { return mState.load(); }
    bool HasState(uint32_t bits) const { return (mState.load() & bits) != 0; }
    void SetState(uint32_t state) { mState.store(state); }
    void AddStateBits(uint32_t bits) { mState.fetch_or(bits); }
    void ReplaceStateBits(uint32_t cleared, uint32_t added);

    // Lifecycle and worker.
    int CheckInitParams(WakeupEngineParams *params);
    bool CheckResValid() const;
    int InternalInit();
    void GetEnrollInfo();
    void RefreshFeatures();
    int InternalStart();
    void InternalReset();
    void InternalCancel();
    void InternalRelease();
    void ProcessWakeupEvents(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info, bool &exit,
        uint32_t &recognizeMs);
    void DispatchMessage(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info, bool &exit);
    void HandleKws2Events(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    bool NeedToNotify(int event) const;
    void NoteDelivered(const MsgInfo &info);
    int DoProcessInit(MsgInfo &info);
    void HandleKws2InitComplete(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    void HandleStartRecognize(std::shared_ptr<Speech::Utils::Message> msg);

    // Audio intake and end of audio.
    bool IsBufferValid(uint8_t *data, uint32_t len) const;
    void ParsePcmHead(uint8_t *data, uint32_t len);
    void IIRFilterBuf(uint8_t *data, uint32_t len, bool isFirst);
    int WritePcmBuffer(uint8_t *data, uint32_t len);
    void WriteCloudReporterPcm(uint8_t *data, uint32_t len);
    void IIRFilterInit();
    void InitDebugInfo();
    void HandleEndOfPcm();
    std::shared_ptr<uint8_t> BackupPcmData();
    void ClearPcmBuffer();

    // Keyword-spotting results.
    void HandleKws2GetBorder(std::shared_ptr<Speech::Utils::Message> msg);
    void HandleKws2FinalResult(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    void HandleWakeupJson(const Json::Value &root);
    int GetKws2ErrorCode(const std::string &kind) const;
    bool CheckSnr();
    void RefreshReportInfo(const std::string &text);
    void JudgeConfidenceGrade();
    void LowVolumeAdjust();
    bool DecidesOnFinalResult() const;

    // Voice-print verification.
    bool InitVprParams();
    int VprInitEngine();
    void VprRelease();
    void VprSetBorder(int16_t begin, int16_t end);
    void UpdateVprBorder(int16_t begin, int16_t end);
    bool IsDrvComVprWeak() const;
    bool GetSnrInfo();
    std::shared_ptr<int16_t> SnrPreprocess(Speech::Utils::SnrInfo &info);
    bool VprStartVerify();
    void StartVpr();
    bool CopyToVprBuff(int count, int start, const int16_t *samples, std::shared_ptr<int16_t> target);
    void SendVerify(std::shared_ptr<Vpr::VprPcmBuffer> buffer);
    void VprSetSensibility();
    void ProcNnetModel(int mode);
    void HandleVprVerifyForNoBorder();
    void ParseVprJsonResult(const std::string &text);
    void HandleVprResult(int verified, const std::string &text, MsgInfo &info);
    void HandleVprEvents(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    void FinishVprRejected();
    bool VprInUse() const;
    std::string VprAlgType() const;

    // Wake-up decision and report hand-off.
    void HandleKws2Success(MsgInfo &info);
    void ReportPcmFile(bool execResult, bool keepReport);
    void HandleReportPcm(int execResult, int keepReport);
    int InternalSetAsrExecStatus(bool isSuccess);
    void SetAsrExecStatus(const Json::Value &json);
    void UpdateReportExeResult(bool isSuccess);
    void FillCloudReportInfo();

    // Parameters.
    void SetSensibility(const std::string &text);
    void HandleSetJsonParams(const Json::Value &json);
    void SetScene(const Json::Value &json);
    void SetDrvVprThrdType(const Json::Value &json);
    void SetReportPath(const Json::Value &json);
    void SetCloudThres(const Json::Value &json);
    void SetLocation(const Json::Value &json);
    void SetReEnrollStateFlag(const Json::Value &json);
    void ResetReEnrollStateFlag();

    bool Feature(WakeupFeatures id) const { return mFeatures.GetFeature(id); }

    std::shared_ptr<WakeupEngineParams> mParams;
    std::shared_ptr<VprInfo> mVprInfo;
    std::shared_ptr<Vpr::IVprEngine> mVprEngine;
    int32_t mScene = 0;
    std::shared_ptr<WakeupEngineListener> mListener;
    pthread_t mThread {};
    bool mIsFirstPcm = true;
    bool mIsEndOfPcm = false;
    std::atomic<uint32_t> mState {STATE_CREATED};
    std::shared_ptr<Speech::Utils::MessageQueue> mMsgQueue;
    mutable pthread_mutex_t mEngineLock = PTHREAD_MUTEX_INITIALIZER;
    int32_t mSensibility = 2;
    Json::Value mReportJson;
    int16_t mDspType = 0;
    Speech::Utils::AutoTimer mRecognizeTimer;
    bool mIsCancelling = false;
    std::shared_ptr<uint8_t> mWritePcmBuffer;
    uint32_t mWritePcmLen = 0;
    uint32_t mWritePcmBufferSize = 0;
    FeaturesController mFeatures;
    WakeupDebug mWakeupDebug;
    Speech::Utils::SnrInfo mSnrInfo;
    WakeupReport mWakeupReport;
    CloneInfo mCloneInfo;
    WakeupKws2Manager mKws2Manager;
    std::string mTaPath;
    std::shared_ptr<CloudReporterBase> mCloudReporter;
    bool mKeepReport = false;
    std::string mReportDir;
    float mTdnnCloudThres = -FLT_MAX;
    float mE2ECloudThres = -FLT_MAX;
    Json::Value mCloudReportDelta;
    EngineConfInfo mEngineConfInfo;
    bool mReEnrollState = false;
    int64_t mReEnrollStartMs = 0;
    bool mInitResultSent = false;
    float mKws2Score = -1.0f;
    int32_t mKws2Channel = 0;
    std::string mWordScoreList;
    bool mKws2Success = false;
    std::string mKws2ResultType;
    std::string mKws2Word;
    bool mPreWakeup = false;
    bool mVprPass = false;
    bool mVprScoreValid = false;
    float mVprConfidenceScore = 0.0f;
    IIRFilter mIirFilter;

    // Worker bookkeeping: whether a worker runs to be joined, and the count of cancels that a
    // posted start must not have missed.
    bool mWorkerStarted = false;
    uint32_t mCancelCount = 0;
    // A final keyword result waits for the running verification to decide.
    bool mDecisionAwaitsVpr = false;
    // The recognition each verification answer belongs to (one Verify in flight at a time).
    VprVerifyGate mVprGate;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
