#ifndef WAKEUP_ENGINE_ENGINE_OPS_H
#define WAKEUP_ENGINE_ENGINE_OPS_H

#include <sys/prctl.h>

#include <memory>

#include "auto_lock.h"
#include "engine/engine_common.h"
#include "key_store_utils.h"
#include "message_queue.h"
#include "utils/wakeup_log.h"
#include "wakeup_engine.h"

namespace AudioEngine {
namespace Wakeup {
// The texts in which the two engines' shared steps differ.
struct EngineTexts {
    const char *tag;
    const char *threadName;
    const char *nullEngine;
    const char *nullQueue;
};

// Lifecycle and worker steps that the wake-up and whisper engines run alike on their own
// members (both classes befriend it; neither derives from the other).
template <typename Engine>
class EngineOps {
public:
    static void *ThreadMain(void *engine, const EngineTexts &texts)
    {
        if (engine == nullptr) {
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, texts.tag, "%{public}s", texts.nullEngine);
            return nullptr;
        }
        auto *self = static_cast<Engine *>(engine);
        std::shared_ptr<Speech::Utils::MessageQueue> queue;
        {
            Speech::Utils::AutoLock lock(&self->mEngineLock);
            queue = self->mMsgQueue;
        }
        if (queue == nullptr) {
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, texts.tag, "%{public}s", texts.nullQueue);
            return nullptr;
        }
        (void)prctl(PR_SET_NAME, texts.threadName);
        bool exit = false;
        while (!exit) {
            std::shared_ptr<Speech::Utils::Message> msg = queue->ReceiveMsg();
            MsgInfo info;
            uint32_t recognizeMs = 0;
            self->ProcessWakeupEvents(msg, info, exit, recognizeMs);
            bool notify = self->NeedToNotify(info.mEvent);
            DeliverEngineEvent(texts.tag, info, recognizeMs, notify, self->mListener.get());
            if (notify) {
                self->NoteDelivered(info);
            }
        }
        return nullptr;
    }

    // One message under the lock; a handler's exception ends only that message.
    static void ProcessEvents(Engine &engine, std::shared_ptr<Speech::Utils::Message> msg, MsgInfo &info,
        bool &exit, uint32_t &recognizeMs, const char *tag)
    {
        Speech::Utils::AutoLock lock(&engine.mEngineLock);
        try {
            // Messages still queued when Release began would otherwise change a released engine.
            if (msg != nullptr && (!engine.HasState(STATE_RELEASED) || IsExit(*msg))) {
                engine.DispatchMessage(std::move(msg), info, exit);
            }
        } catch (...) {
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "process event error");
        }
        if (info.mEvent == EVENT_WAKEUP_RESULT) {
            // Read here, under the lock: Start restarts the timer on the host's thread.
            recognizeMs = engine.mRecognizeTimer.TimeElapseMs();
        }
    }

    static int SetListener(Engine &engine, std::shared_ptr<WakeupEngineListener> listener, const char *tag)
    {
        Speech::Utils::AutoLock lock(&engine.mEngineLock);
        if (listener == nullptr) {
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "listener is null, error");
            return ERR_FAILED;
        }
        if (engine.State() != STATE_CREATED) {
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "engine state(%{public}x) not correct, must set before init",
                engine.State());
            return ERR_INVALID_STATE;
        }
        engine.mListener = std::move(listener);
        return ERR_OK;
    }

    // Init's first two refusals: a wrong state and a refused record; the engine is then failed.
    static int AcceptInit(Engine &engine, WakeupEngineParams *params, const char *tag)
    {
        uint32_t found = engine.State();
        if (found != STATE_CREATED) {
            engine.SetState(STATE_FAILED);
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "engine state(%{public}d) not correct, already inited",
                static_cast<int>(found));
            return ERR_INIT_FAILED;
        }
        if (engine.CheckInitParams(params) != 0) {
            engine.SetState(STATE_FAILED);
            WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, tag, "init fail for params");
            return ERR_INIT_FAILED;
        }
        return ERR_OK;
    }

    // Whether the end of audio applies now: only once per recognition.
    static bool EndOfPcmApplies(const Engine &engine, const char *tag)
    {
        if (!engine.HasState(STATE_RECOGNIZING)) {
            WAKEUP_LOG_TAGGED(VEX_LOG_WARN, tag, "end of pcm, engine state(%{public}x)", engine.State());
            return false;
        }
        if (engine.mIsEndOfPcm) {
            WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "already set end of pcm");
            return false;
        }
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "end of pcm");
        return true;
    }

    // A keyword result of a cancelled recognition is ignored.
    static bool Kws2Cancelled(const Engine &engine, const char *tag)
    {
        if (engine.mIsCancelling || engine.State() == STATE_CANCELLED) {
            WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "canceled, ignore kws2 result");
            return true;
        }
        return false;
    }

    static void LogKws2Outcome(const Engine &engine, const char *tag)
    {
        if (engine.mKws2Success) {
            WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "kws2 recognize success, channel:%{public}d, score:%{public}f",
                engine.mKws2Channel, static_cast<double>(engine.mKws2Score));
        } else {
            WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "kws2 recognize fail, channel:%{public}d, score:%{public}f",
                engine.mKws2Channel, static_cast<double>(engine.mKws2Score));
        }
    }

    // The keyword passes that only become listener events; false for any other id.
    static bool PassThroughKws2Event(uint32_t what, MsgInfo &info)
    {
        switch (what) {
            case KWS2_NOTIFY_PASS_3:
                info.mEvent = EVENT_KWS2_PASS_3;
                return true;
            case KWS2_NOTIFY_PASS_6:
                info.mEvent = EVENT_KWS2_PASS_6;
                return true;
            case KWS2_NOTIFY_PASS_12:
                info.mEvent = EVENT_KWS2_PASS_12;
                return true;
            default:
                return false;
        }
    }

    // A released engine stays released: its cancel does nothing.
    static void Cancel(Engine &engine, const char *tag)
    {
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "cancelRecognition enter, %{public}p", static_cast<void *>(&engine));
        {
            Speech::Utils::AutoLock lock(&engine.mEngineLock);
            if (engine.HasState(STATE_RELEASED)) {
                WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "engine released, nothing to cancel");
            } else {
                engine.InternalCancel();
            }
        }
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "cancelRecognition exit");
    }

    static void Release(Engine &engine, const char *tag)
    {
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "release enter, %{public}p", static_cast<void *>(&engine));
        {
            Speech::Utils::AutoLock lock(&engine.mEngineLock);
            if (engine.HasState(STATE_CREATED | STATE_RELEASED)) {
                WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "engine state(%{public}d) not need to release",
                    static_cast<int>(engine.State()));
                return;
            }
            engine.InternalCancel();
            engine.SetState(STATE_RELEASED);
        }
        StopWorker(engine, tag);
        engine.InternalRelease();
        Speech::Utils::KeyStoreUtils::ReleaseInstance(reinterpret_cast<uint64_t>(&engine));
        WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "release exit");
    }

    // Stops a started worker and drops the queue with what it still holds; without the lock.
    static void StopWorker(Engine &engine, const char *tag)
    {
        std::shared_ptr<Speech::Utils::MessageQueue> queue;
        bool joinWorker = false;
        {
            Speech::Utils::AutoLock lock(&engine.mEngineLock);
            queue = engine.mMsgQueue;
            joinWorker = engine.mWorkerStarted;
        }
        if (queue == nullptr) {
            return;
        }
        if (joinWorker) {
            StopEngineWorker(tag, queue, engine.mThread);
        }
        Speech::Utils::AutoLock lock(&engine.mEngineLock);
        engine.mWorkerStarted = false;
        engine.mMsgQueue = nullptr;
    }

    // A start overtaken by a cancel or a release must not restart the recognition.
    static bool StartStillWanted(Engine &engine, const Speech::Utils::Message &msg, const char *tag)
    {
        if (engine.HasState(STATE_RELEASED) || static_cast<uint32_t>(msg.mArg1) != engine.mCancelCount) {
            WAKEUP_LOG_TAGGED(VEX_LOG_INFO, tag, "start cancelled before it was handled, engine state(%{public}x)",
                engine.State());
            return false;
        }
        return true;
    }

private:
    static bool IsExit(const Speech::Utils::Message &msg)
    {
        return msg.mSource == Speech::Utils::MSG_SOURCE_ENGINE && msg.mWhat == MSG_EXIT;
    }
};
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
