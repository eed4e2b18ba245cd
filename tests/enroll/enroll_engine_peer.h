/*
 * Gives tests static access to an EnrollEngine's internal fields and lets them put messages
 * straight on its two worker queues, bypassing the public calls. Both posting methods fetch the
 * queue pointer under the settings lock and send after that lock is released. InstallModels goes
 * another way: it fills in just enough engine state by hand to run ReplaceEnrollModels on its own.
 */
#ifndef TESTS_ENROLL_ENROLL_ENGINE_PEER_H
#define TESTS_ENROLL_ENROLL_ENGINE_PEER_H

#include <memory>
#include <string>

#include "auto_lock.h"
#include "config/kws2_info.h"
#include "enroll/wakeup_word_manager.h"
#include "enroll_engine.h"
#include "message_queue.h"

namespace AudioEngine {
namespace Enroll {

// What tests read of an engine's inside and the messages they post to its workers.
class EnrollEngineTestPeer {
public:
    static int32_t State(const EnrollEngine &engine) { return engine.mState.load(); }

    static bool Post(EnrollEngine &engine, int32_t source, uint32_t what, int32_t arg1 = 0)
    {
        return Send(Queue(engine, engine.mMsgQueue), source, what, arg1);
    }

    static bool PostToPruner(EnrollEngine &engine, uint32_t what)
    {
        return Send(Queue(engine, engine.mAcPrunerQueue), 0, what, 0);
    }

    static Wakeup::WakeupWordInfo *Rows(EnrollEngine &engine) { return engine.mWakeupWordInfos; }

    static std::string TaPath(EnrollEngine &engine)
    {
        Speech::Utils::AutoLock lock(&engine.mSettingsLock);
        return engine.mTaPath;
    }

    static std::string WorkPath(const EnrollEngine &engine)
    {
        return engine.mParams == nullptr ? std::string() : engine.mParams->mWorkPath;
    }

    // The installation step of an engine that never ran Init: the record's paths, the DSP model
    // joined from ready-made files when noPrune, and count accepted utterances to back up.
    static bool InstallModels(EnrollEngine &engine, const Wakeup::WakeupEngineParams &record, bool noPrune,
        int32_t accepted)
    {
        // The engine gets its own copy of the record, so the caller's const record stays as it
        // was.
        engine.mParams = std::make_shared<Wakeup::WakeupEngineParams>(record);
        engine.mKws2Info = std::make_shared<Wakeup::Kws2Info>();
        engine.mKws2Info->mNoPrune = noPrune;
        engine.mAcceptedCount = accepted;
        engine.mWakeupWordManager = noPrune ? new WakeupWordManager(&engine) : nullptr;
        const bool installed = engine.ReplaceEnrollModels();
        // The manager is a raw pointer created for this one step, so it is deleted and cleared
        // here to leave no dangling pointer in the engine.
        delete engine.mWakeupWordManager;
        engine.mWakeupWordManager = nullptr;
        return installed;
    }

private:
    static std::shared_ptr<Speech::Utils::MessageQueue> Queue(
        EnrollEngine &engine, const std::shared_ptr<Speech::Utils::MessageQueue> &queue)
    {
        // queue refers to the engine's own member, so the copy made by the return happens while
        // the lock is held. That copy keeps the queue alive if the engine drops its own pointer
        // before the send.
        Speech::Utils::AutoLock lock(&engine.mSettingsLock);
        return queue;
    }

    static bool Send(const std::shared_ptr<Speech::Utils::MessageQueue> &queue, int32_t source, uint32_t what,
        int32_t arg1)
    {
        if (queue == nullptr) {
            return false;
        }
        auto msg = std::make_shared<Speech::Utils::Message>(what, arg1);
        msg->mSource = source;
        return queue->SendMsg(msg);
    }
};

}  // namespace Enroll
}  // namespace AudioEngine

#endif
