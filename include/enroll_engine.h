#ifndef WAKEUP_ENROLL_ENGINE_H
#define WAKEUP_ENROLL_ENGINE_H

#include <json/json.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "acoustic_pruner_wrapper.h"
#include "dtw_template.h"
#include "enroll_engine_listener.h"
#include "enroll_info.h"
#include "features_controller.h"
#include "iir_filter.h"
#include "message_queue.h"
#include "wakeup_debug.h"
#include "wakeup_engine_params.h"
#include "wakeup_engine_types.h"
#include "wakeup_export.h"
#include "wakeup_word_info.h"

namespace AudioEngine {
namespace Vpr {
class IVprEngine;
}  // namespace Vpr
namespace Speech {
namespace Utils {
class ReplacingFile;
class Snr;
}  // namespace Utils
}  // namespace Speech
namespace Wakeup {
class CloudReporterBase;
class Kws2Adapter;
struct Kws2Info;
struct MsgInfo;
struct VprInfo;
enum MultiSceneType : int32_t;
}  // namespace Wakeup

namespace Enroll {
class WakeupWordManager;
class EnrollEngineTestPeer;

// Enrols a wake-up word and the speaker's voice print. The host sets a listener, calls Init,
// then per utterance Start, WritePCM... and SetParameter("end_of_pcm"), waits for the utterance
// result, and finally calls Commit; Cancel may come at any time. Results arrive as listener
// events from the worker "EnrollEngThread"; acoustic pruning runs on a second worker.
// Every public operation but SetParameter and SetReportPath runs under the engine lock.
//
// Rules of the lifecycle:
// - Generations. An accepted Init, an acting Cancel and an acting Release each begin a new
//   generation, after cancelling or replacing what the libraries still do for the one it ends
//   (Stop cancels pruning, training, a commit in flight and the recognition; Init makes a new
//   voice-print and keyword engine). A message of the worker's queue, own message or library
//   answer, belongs to the generation in which it was queued (the pruner's messages name
//   theirs); one of an ended generation is dropped with one information line ("... of an ended
//   enrolment dropped"), changes nothing and delivers no event, so the result of a new Init
//   never depends on the work before it. Listener events are checked against the generation
//   right before the call; one whose call has begun when Cancel, Release or Init is called may
//   still arrive, since the listener is called without the lock. Within a generation begun by
//   Cancel the engine behaves as a cancelled engine does: a Start is accepted and runs, and no
//   event is delivered while the state holds the cancelled bit.
// - One utterance at a time. Start is refused (ERR_INVALID_STATE, one warning line) from an
//   accepted Start until that utterance's ENROLL_EVENT_UTTERANCE_RESULT has been produced, so a
//   voice-print verdict, its border line and its audio backup always belong to one utterance.
// - One commit at a time. Commit is refused (ERR_INVALID_STATE, one warning line, nothing
//   changed) from an accepted Commit until its ENROLL_EVENT_COMMIT_RESULT; Start is refused
//   likewise meanwhile. Cancel and Release cancel the voice print's commit in flight.
// - All or nothing. A commit installs its scene lexicons, DSP model, phrase file and audio
//   backups only when the voice print committed (code 0), pruning succeeded and every new
//   file was placed beside its target; otherwise the installed set stays byte for byte and the
//   host gets ENROLL_EVENT_COMMIT_RESULT with 0.
class WAKEUP_EXPORT EnrollEngine {
public:
    // Rows of mWakeupWordInfos, one per scene id.
    static constexpr int32_t WAKEUP_WORD_ROWS = 19;

    EnrollEngine();
    ~EnrollEngine();
    EnrollEngine(const EnrollEngine &) = delete;
    EnrollEngine &operator=(const EnrollEngine &) = delete;

    int SetListener(std::shared_ptr<EnrollEngineListener> listener);
    // Changes the caller's record in place: resolved paths, "/tmp" appended to the work path.
    int Init(Wakeup::WakeupEngineParams *params);
    void SetParameter(const std::string &text);
    int Start(bool isLast);
    int WritePCM(uint8_t *buffer, uint32_t length);
    void Cancel();
    // Used by Cancel and Release with the engine lock held; a host calling it must not let it
    // overlap another call.
    void Stop();
    int Commit();
    void Release();
    void SetReportPath(std::string dir);
    // One scene's lexicon with the recognition's insert-silence setting.
    bool GenLexicon(Wakeup::MultiSceneType scene);

private:
    friend class WakeupWordManager;
    friend class EnrollEngineTestPeer;

    // Lifecycle (host thread).
    int CheckInitParams(Wakeup::WakeupEngineParams *params);
    int InitForClone();
    int InternalInit();
    bool VprInit();
    int PrepareForEnroll();
    void IIRFilterInit();
    void IIRFilterBuf(uint8_t *buffer, uint32_t length);
    void HandleEndOfPcm();
    bool IsBufferValid(uint8_t *buffer, uint32_t length) const;
    bool IsReEnrollEncrypted();
    void InternalReset();
    void InternalRelease();
    void ClearWakeupWordInfo();
    void ResetUtterance();
    bool StartWorker();
    bool StartPruner();
    void StopWorkers();
    void JoinPruner(pthread_t thread);
    bool InitPruneSem();
    void Uncount();
    Wakeup::FeaturesController GetFeatures() const;
    bool GetFeature(int id) const;
    std::shared_ptr<Wakeup::WakeupEngineParams> Params() const;
    std::shared_ptr<Wakeup::Kws2Info> Kws2InfoRecord() const;
    void WaitForPruning();

    // State tests (the accepted states of each host operation) and state changes.
    static bool AcceptsListener(int32_t state);
    static bool AcceptsInit(int32_t state);
    static bool AcceptsStart(int32_t state);
    static bool AcceptsCommit(int32_t state);
    static bool AcceptsCancel(int32_t state);
    static bool AcceptsRelease(int32_t state);
    static bool DeliversEvents(int32_t state);
    bool ChangeState(int32_t clearBits, int32_t setBits);
    bool FailUnlessStopped();

    // Generations (see the class comment).
    void BeginGeneration();
    bool IsCurrent(uint32_t generation) const;
    static bool PostTagged(const std::shared_ptr<Speech::Utils::MessageQueue> &queue, uint32_t what,
        uint32_t generation, bool pastCapacity = false);
    bool PostGenerationFence();
    static uint32_t GenerationOf(const Speech::Utils::Message &msg, uint32_t queueGeneration);
    void NoteResult(const Wakeup::MsgInfo &info);

    // Workers and message handling.
    static void *EnrollEngineThreadMain(void *engine);
    static void *AcPrunerThreadMain(void *engine);
    void RunWorker();
    void RunPruner();
    Wakeup::MsgInfo FailForException(const Speech::Utils::Message &msg, uint32_t generation);
    static bool IsOwnMessage(const Speech::Utils::Message &msg, uint32_t what);
    void DeliverEvent(const std::shared_ptr<EnrollEngineListener> &listener, const Wakeup::MsgInfo &info,
        uint32_t generation);
    void ProcessEvents(std::shared_ptr<Speech::Utils::Message> msg, Wakeup::MsgInfo &info, bool &exit);
    void HandleKws2Events(std::shared_ptr<Speech::Utils::Message> msg, Wakeup::MsgInfo &info);
    void HandleVprEvents(std::shared_ptr<Speech::Utils::Message> msg, Wakeup::MsgInfo &info);
    void ProcessEnrollEvents(uint32_t id, Wakeup::MsgInfo &info, bool &exit);
    int DoProcessInit(Wakeup::MsgInfo &info);
    void DoProcessStartEnroll();
    void HandleStartEnrollForEncryped();
    bool ReadBackupPcm(const std::string &path, int32_t encryptType);
    void DoProcessCommitEnroll(Wakeup::MsgInfo &info);
    void PostProcAcprun(Wakeup::MsgInfo &info);
    void HandleStartAcPrune(uint32_t generation);
    void HandleEventStartMakeFst(uint32_t generation);
    void RefreshFeatures();
    void HandleAsrFail(std::string reason, Wakeup::MsgInfo &info);

    // Utterance checks and results.
    void HandleKws2InitCompleteEvent(std::shared_ptr<Speech::Utils::Message> msg, Wakeup::MsgInfo &info);
    void HandleKws2RecognizeCompleteEvent(std::shared_ptr<Speech::Utils::Message> msg, Wakeup::MsgInfo &info);
    void HandleVprEnrollComplete(int code, Wakeup::MsgInfo &info);
    void HandleVprCommitComplete(int code, Wakeup::MsgInfo &info);
    void HandleVprFinalResult(int code, Wakeup::MsgInfo &info);
    void AcceptUtterance(Wakeup::MsgInfo &info);
    void HandleKws2JsonResult(std::shared_ptr<Speech::Utils::Message> msg);
    void HandleAsrFailForEngCloudReEnroll();
    void FillAsrResult();
    bool CheckAsrResult(Wakeup::MsgInfo &info);
    bool HasValidBorders() const;
    const int16_t *SamplesToMeasure(std::shared_ptr<int16_t> &copy, uint32_t &samples);
    bool CheckSnr();
    bool UpdateSnrBuffer(int16_t *buf, uint32_t n);
    bool CheckSoundSaturation(std::vector<float> params);
    bool CheckAsrSilenceLen();
    int MatchSilCheck(Json::Value &scores, uint32_t index);
    void FillEnrollErrorInfo(Wakeup::WakeupEngineErrorType code, Wakeup::MsgInfo &info);
    void FillWakeupWordInfo();
    bool VprStartTrain();
    void AppendBorderLine();
    void HandleEnrollResultForReport(bool asrResult, int vprCode);
    void UpdateDtwTemplate();
    bool IsReEnrollWithCloneInfo() const;
    void ReportPcmFile(bool success);

    // Model output.
    bool PruneAcoustic();
    int GetPruneType(int slot);
    std::string GetKws1ModelPath(Speech::Utils::PruneType type, int slot);
    void GetAcousitcPrunerPath(const std::string &modelName, int slot);
    void UpdatePruneParam(int row);
    bool GetNormalE2EModel();
    bool FillModelTail(const std::string &path);
    bool ReplaceEnrollModels();
    bool StageFile(const std::string &origin, const std::string &target);
    void DiscardStaged();
    bool MoveTmpFst2Ap(int scene);
    bool ReplaceKws1Models();
    bool ConcatenateDspModels();
    void GetCodecModelFile(std::string &out);
    bool AppendCodecDspModel(std::string codec);
    bool AppendE2EDspModel(int feature);
    bool IsDtwEnable();
    bool IsSupportTokenOptimization() const;
    void ClearModels();

    // Backups and the phrase file.
    void MoveEnrollBackup();
    void RemovePlainDebugPcm();
    bool BackupEnrollPcm(Speech::Utils::ReplacingFile &phrase);
    void BackupCloneInfo(std::ostream &out);
    void BackupFilterInfo(std::ostream &out);

    // Scene lexicons.
    int UpdateKws2Lexicon();
    int UpdateLexiconForChn();
    int UpdateLexiconForEng();
    bool GenLexicon(Wakeup::MultiSceneType scene, bool insertSil);
    bool NeedUpdateLexicon(Wakeup::MultiSceneType scene);
    void FillKws2WakeupPhrases(Wakeup::MultiSceneType scene);
    int PushWakeupPhrasesFromFile();
    std::string GetCmdList(Wakeup::MultiSceneType scene);
    int GetEnrollFstIndex(Wakeup::MultiSceneType scene);

    std::shared_ptr<Wakeup::WakeupEngineParams> mParams;
    Asr::AcousticPrunerWrapper mAcPruner;
    std::atomic<bool> mVprResultOk {false};
    std::atomic<bool> mAsrSuccess {false};
    std::atomic<bool> mIsEndOfPcm {false};
    std::atomic<bool> mPruneOk {false};
    std::atomic<int32_t> mState {Wakeup::ENROLL_STATE_CREATED};
    int32_t mAcceptedCount = 0;
    std::string mKeyWords;
    std::vector<int32_t> mAsrPhones;
    std::vector<int32_t> mWordFrames;
    Wakeup::WakeupWordInfo mWakeupWordInfos[WAKEUP_WORD_ROWS];
    pthread_mutex_t mEngineLock = PTHREAD_MUTEX_INITIALIZER;
    sem_t mPruneSem {};
    std::shared_ptr<EnrollEngineListener> mListener;
    std::shared_ptr<Vpr::IVprEngine> mVprEngine;
    std::shared_ptr<Wakeup::VprInfo> mVprInfo;
    std::shared_ptr<Speech::Utils::MessageQueue> mAcPrunerQueue;
    std::shared_ptr<Speech::Utils::MessageQueue> mMsgQueue;
    pthread_t mThread {};
    pthread_t mAcPrunerThread {};
    Json::Value mDebugInfo;
    std::atomic<bool> mIsCancelling {false};
    std::shared_ptr<uint8_t> mWritePcmBuffer;
    uint32_t mWritePcmLen = 0;
    uint32_t mWritePcmBufferSize = 0;
    std::shared_ptr<Wakeup::Kws2Adapter> mKws2Adapter;
    std::shared_ptr<Wakeup::Kws2Info> mKws2Info;
    std::atomic<int32_t> mFailedCount {0};
    Asr::AcWrapperInfo mAcWrapperInfo;
    Wakeup::EnrollInfo mEnrollInfo;
    Wakeup::FeaturesController mFeatures;
    Wakeup::WakeupDebug mWakeupDebug;
    std::shared_ptr<Speech::Utils::Snr> mSnr;
    std::string mDecryptPath;
    std::atomic<bool> mIsReleasing {false};
    WakeupWordManager *mWakeupWordManager = nullptr;
    std::string mTaPath;
    std::shared_ptr<Wakeup::CloudReporterBase> mCloudReporter;
    int32_t mToneScore = 0;
    Wakeup::DtwTemplate mDtwTemplate;
    float mAsrScore = -1.0f;
    Wakeup::IIRFilter mIirFilter;
    std::string mReportDir;
    std::atomic<bool> mKeepReport {false};

    // Guards mFeatures, mTaPath and the adapter reference of SetParameter, which runs without
    // the engine lock.
    mutable pthread_mutex_t mSettingsLock = PTHREAD_MUTEX_INITIALIZER;
    // Serialises every lexicon build (worker, pruner and host share one Kws2Info and adapter).
    pthread_mutex_t mLexiconLock = PTHREAD_MUTEX_INITIALIZER;
    // Guards mWakeupWordInfos, which the pruner reads without the engine lock; held briefly.
    pthread_mutex_t mWordRowsLock = PTHREAD_MUTEX_INITIALIZER;
    // Guards the report writer between SetReportPath and the worker's report steps.
    pthread_mutex_t mReportLock = PTHREAD_MUTEX_INITIALIZER;
    bool mPruneSemInited = false;
    bool mThreadStarted = false;
    bool mAcPrunerThreadStarted = false;
    // Set by a worker that ended on an exception; the next Init replaces queue and thread.
    std::atomic<bool> mWorkerEnded {false};
    // The enrolment the engine works for; Init, Cancel and Release each begin a new one.
    std::atomic<uint32_t> mGeneration {0};
    // Engine lock: an accepted Start awaits its utterance result, an accepted Commit its result.
    bool mUtterancePending = false;
    bool mCommitPending = false;
    // Pruning runs posted and not yet finished.
    std::atomic<int32_t> mPruneRuns {0};
    // Model ids of the sections the DSP model holds, in their order (for its tail).
    std::vector<int32_t> mTailIds;
    // A file of an installation placed beside its target; origin is empty for a made one.
    struct StagedFile {
        std::string origin;
        std::string temporary;
        std::string target;
    };
    std::vector<StagedFile> mStagedFiles;
    // The joined DSP model of an installation without pruning, prepared beside the installed one.
    std::string mStagedDspModel;

    // This engine is in mInstanceNum.
    std::atomic<bool> mCounted {true};
    static std::atomic<int32_t> mInstanceNum;
};

}  // namespace Enroll
}  // namespace AudioEngine

#endif
