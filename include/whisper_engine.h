/*
 * Declares an engine whose public calls take in parameters, PCM and the start, cancel and release
 * requests, while its protected handlers take queued messages and pass their outcome on in a
 * MsgInfo handed along by reference. The state word is atomic and can be read without the engine
 * lock. The keyword result, the PCM buffer and the flags are plain members, so they need the lock
 * or use from one thread.
 */
#ifndef WAKEUP_WHISPER_ENGINE_H
#define WAKEUP_WHISPER_ENGINE_H

#include <json/json.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "auto_timer.h"
#include "features_controller.h"
#include "message_queue.h"
#include "wakeup_engine.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"
#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {
class Kws2Adapter;

// The keyword-only engine for the whisper types of the first-stage DSP: it decides from the
// keyword result alone, in its own fixed scene. Threading as WakeupEngine: host calls under
// mEngineLock, messages handled by the worker "WhisperThread", which calls the listener without
// the lock. Its virtual operations repeat the first ones of WakeupEngine, in the same order.
class WAKEUP_EXPORT WhisperEngine {
public:
    WhisperEngine();
    virtual ~WhisperEngine();
    // Not copyable: the mutex and the worker thread's pointer are tied to this object's address.
    WhisperEngine(const WhisperEngine &) = delete;
    WhisperEngine &operator=(const WhisperEngine &) = delete;

    virtual int Init(WakeupEngineParams *params);
    virtual int SetListener(std::shared_ptr<WakeupEngineListener> listener);
    virtual void SetParameter(const std::string &text);
    virtual int WritePCM(uint8_t *buf, uint32_t len);
    virtual int Start();
    virtual void Cancel();
    virtual void Release();
    virtual std::string GetModelVersion(WakeupEngineParams *params);
    virtual int GetLanguageType() const;
    virtual std::string GetParameter(std::string request) const;
    virtual int SetWakeupWord(const std::string &word);
    virtual void GetReportNum(uint32_t &first, uint32_t &second);

    // Tells the keyword engine the first-stage wake-up type (3 or 4) of the recognition.
    void SetKws1WakeupType(int type);
    bool CheckResValid() const;
    int ConvertFromAsrScene(int asrScene) const;

    // Static because pthread_create takes a plain function; the engine arrives as the untyped
    // argument.
    static void *WhisperEngineThreadMain(void *engine);

protected:
    // Befriends every specialization of EngineOps, which can thus reach the protected members
    // below.
    template <typename Engine>
    friend class EngineOps;

    uint32_t State() const { return mState.load(); }
    // True when at least one of the bits is set, not only when all are: in state 0x20, a mask of
    // 0x24 matches.
    bool HasState(uint32_t bits) const { return (mState.load() & bits) != 0; }
    // Replaces the whole word, so bits that must survive have to be part of the new value.
    void SetState(uint32_t state) { mState.store(state); }

    int CheckInitParams(WakeupEngineParams *params);
    int InternalInit();
    int InitKeywordEngine();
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
    void HandleKws2FinalResult(std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info);
    void HandleKws2JsonResult(const std::string &text);
    void HandleWakeupJson(const Json::Value &result);
    void HandleCompleteResult(MsgInfo &info);
    void HandleKws2Success(MsgInfo &info);
    void HandleReportInfo(MsgInfo &info);
    bool IsBufferValid(uint8_t *buf, uint32_t len) const;
    int WritePcmBuffer(uint8_t *buf, uint32_t len);
    void HandleEndOfPcm();
    void SetScene(const Json::Value &json);
    void HandleSetJsonParams(const Json::Value &json);
    std::string InitText() const;
    std::string StartText() const;

    // Members are destroyed in reverse order, so this engine drops its reference to the adapter
    // before those to the parameters, the listener and the queue.
    std::shared_ptr<Speech::Utils::MessageQueue> mMsgQueue;
    std::shared_ptr<WakeupEngineListener> mListener;
    std::shared_ptr<WakeupEngineParams> mParams;
    std::shared_ptr<Kws2Adapter> mKws2Adapter;
    Speech::Utils::AutoTimer mRecognizeTimer;
    FeaturesController mFeatures;
    pthread_t mThread {};
    // Mutable so that const methods can lock it. It is not recursive: a method that holds it must
    // not call one that takes it.
    mutable pthread_mutex_t mEngineLock = PTHREAD_MUTEX_INITIALIZER;
    bool mIsFirstPcm = true;
    bool mIsEndOfPcm = false;
    // The default deleter frees a single object, so an array stored here needs a deleter of its
    // own.
    std::shared_ptr<uint8_t> mWritePcmBuffer;
    uint32_t mWritePcmLen = 0;
    uint32_t mWritePcmBufferSize = 0;
    std::atomic<uint32_t> mState {STATE_CREATED};
    bool mIsCancelling = false;
    float mKws2Score = -1.0f;
    int32_t mKws2Channel = 0;
    bool mKws2Success = false;
    std::string mKws2ResultType;
    std::string mKws2Word;
    int32_t mScene = 0;

    // Worker bookkeeping as in WakeupEngine.
    bool mWorkerStarted = false;
    uint32_t mCancelCount = 0;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
