/*
 * Gives the numbers by which the wake-up and enrolment engines tell apart queued messages,
 * results, states and listener events. Message ids mean something only together with their source,
 * because the ranges overlap: 12 is MSG_EXIT, KWS2_NOTIFY_PASS_12 and VPR_NOTIFY_FINAL_RESULT. The
 * two state enums are masks of single bits, while the others are plain values to compare for
 * equality.
 */
#ifndef WAKEUP_ENGINE_TYPES_H
#define WAKEUP_ENGINE_TYPES_H

#include <cstdint>

namespace AudioEngine {
namespace Wakeup {

// The engines' own message ids (Message::mWhat with source MSG_SOURCE_ENGINE).
enum WakeupEngineEventTypes : uint32_t {
    MSG_INIT = 1,
    MSG_START = 3,
    MSG_START_AC_PRUNE = 5,
    MSG_START_MAKE_FST = 6,
    MSG_COMMIT = 7,
    MSG_AC_PRUNE_DONE = 11,
    MSG_EXIT = 12,
    MSG_ENROLL_EXIT = 13,
    MSG_REPORT_PCM = 14,
    MSG_VAD_SPEECH = 15,
    MSG_VAD_SILENCE = 16,
    MSG_BEST_CHANNEL = 17,
};

// Notifications of the keyword-spotting library (source MSG_SOURCE_KWS2).
enum Kws2NotifyType : uint32_t {
    KWS2_NOTIFY_INIT_COMPLETE = 1,
    KWS2_NOTIFY_PASS_3 = 3,
    KWS2_NOTIFY_DROPPED_4 = 4,  // never queued
    KWS2_NOTIFY_PASS_6 = 6,
    KWS2_NOTIFY_FINAL_RESULT = 9,
    KWS2_NOTIFY_PASS_12 = 12,
    KWS2_NOTIFY_GET_BORDER = 13,
    KWS2_NOTIFY_CLOUD_REPORT = 15,
};

// Messages the voice-print library posts.
enum VprNotifyType : uint32_t {
    VPR_NOTIFY_ENROLL_COMPLETE = 4,
    VPR_NOTIFY_COMMIT_COMPLETE = 6,
    VPR_NOTIFY_VERIFY_RESULT = 10,
    VPR_NOTIFY_FINAL_RESULT = 12,
};

// Results of engine calls and reasons carried in event arguments.
enum WakeupEngineErrorType : int32_t {
    ERR_OK = 0,
    ERR_FAILED = -1,
    ERR_INVALID_STATE = -2,
    ERR_INIT_FAILED = -3,
    ERR_VPR_INIT_FAILED = -5,
    ERR_VPR_REJECTED = -7,
    ERR_KWS2_INIT_FAILED = -9,
    ERR_PRUNE_FAILED = -11,
    ERR_ENROLL_NOT_RECOGNIZED = -12,
    ERR_ENROLL_LOW_SNR = -13,
    ERR_CMD_WORD_REFUSED = -14,
    ERR_ENROLL_SATURATED = -15,
    ERR_ENROLL_SILENCE = -16,
    ERR_SCENE_RES_MISSING = -17,
    ERR_ENROLL_ZERO_SCORE = -23,
};

// Bit flags of the wake-up engines' state word.
enum WakeupEngineState : uint32_t {
    // Zero has no bit to test, so a mask check such as HasState cannot find it; compare the whole
    // state word instead.
    STATE_FAILED = 0,
    // One bit per state lets a single mask ask for several: STATE_INITIALIZED | STATE_RECOGNIZING
    // is 0x24 and matches either.
    STATE_CREATED = 0x1,
    STATE_INITIALIZING = 0x2,
    STATE_INITIALIZED = 0x4,
    STATE_VPR_VERIFYING = 0x8,
    STATE_VPR_DONE = 0x10,
    STATE_RECOGNIZING = 0x20,
    STATE_KWS2_DONE = 0x40,
    STATE_RESULT_DONE = 0x80,
    STATE_CANCELLED = 0x100,
    STATE_RELEASED = 0x200,
};

// Bit flags of the enrolment engine's state word.
enum EnrollEngineState : uint32_t {
    // Do not mix these masks with the wake-up ones: 0x20 is STATE_RECOGNIZING there but
    // ENROLL_STATE_PRUNING here.
    ENROLL_STATE_FAILED = 0,
    ENROLL_STATE_CREATED = 0x1,
    ENROLL_STATE_INITIALIZING = 0x2,
    ENROLL_STATE_READY = 0x4,
    ENROLL_STATE_VPR_TRAINING = 0x8,
    ENROLL_STATE_VPR_TRAINED = 0x10,
    ENROLL_STATE_PRUNING = 0x20,
    ENROLL_STATE_PRUNED = 0x40,
    ENROLL_STATE_RECOGNIZING = 0x80,
    ENROLL_STATE_RECOGNIZED = 0x100,
    ENROLL_STATE_COMMITTED = 0x200,
    ENROLL_STATE_CANCELLED = 0x400,
    ENROLL_STATE_RELEASED = 0x800,
};

// Events delivered to WakeupEngineListener::OnEvent.
enum WakeupListenerEvent : int32_t {
    EVENT_INIT_RESULT = 1,
    EVENT_KWS2_PASS_3 = 3,
    // Listener numbers are not notification numbers: KWS2_NOTIFY_PASS_6 is 6, but this event is 4,
    // so an id has to be translated before it is delivered.
    EVENT_KWS2_PASS_6 = 4,
    EVENT_WAKEUP_RESULT = 8,
    EVENT_KWS2_PASS_12 = 11,
    EVENT_REPORT_DIR = 13,
    EVENT_VPR_FINAL_RESULT = 15,
    EVENT_BEST_CHANNEL = 16,
    EVENT_LOW_THRES_REPORT = 18,
    EVENT_CLOUD_REPORT_PCM = 19,
    EVENT_PRE_WAKEUP = 23,
};

// Events delivered to EnrollEngineListener::OnEvent.
enum EnrollListenerEvent : int32_t {
    ENROLL_EVENT_INIT_RESULT = 1,
    ENROLL_EVENT_KWS2_PASS_3 = 3,
    ENROLL_EVENT_KWS2_PASS_6 = 4,
    ENROLL_EVENT_COMMIT_RESULT = 6,
    ENROLL_EVENT_UTTERANCE_RESULT = 7,
    ENROLL_EVENT_PRUNE_FAILED = 10,
    ENROLL_EVENT_REPORT_DIR = 12,
    // Differs from EVENT_KWS2_PASS_12, which is 11, so a listener cannot share one table for both
    // engines.
    ENROLL_EVENT_KWS2_PASS_12 = 14,
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
