#ifndef WAKEUP_ENGINE_ENGINE_COMMON_H
#define WAKEUP_ENGINE_ENGINE_COMMON_H

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "message_queue.h"
#include "wakeup_engine.h"
#include "wakeup_engine_listener.h"
#include "wakeup_engine_params.h"

namespace AudioEngine {
namespace Wakeup {
// Steps the wake-up and whisper engines share; each logs under the caller's tag.

// Whether the worker hands the event to the listener: nothing after Release, and only init
// results while cancelled.
bool EngineNeedToNotify(const char *tag, uint32_t state, bool hasListener, int event);

// The worker's steps after a handler: the recognition-time warning and the allocator purge for
// a wake-up result, then the listener call when due (text null when empty).
void DeliverEngineEvent(const char *tag, const MsgInfo &info, uint32_t recognizeMs, bool notify,
    WakeupEngineListener *listener);

// Checks and copies the host's record: the resource path cut before its last "/", the paths
// resolved in place; 0, -3 (refused) or -1 (no copy could be made).
int CheckEngineInitParams(const char *tag, WakeupEngineParams *params, bool noVpr,
    std::shared_ptr<WakeupEngineParams> &copy);

// Two seconds of the record's audio format, in bytes.
uint32_t TwoSecondsOfPcm(const WakeupEngineParams &params);

// A payload the engines accept: not empty, within the two-second buffer, whole frames.
bool IsPayloadSizeValid(const char *tag, uint32_t payload, uint32_t capacity, int32_t frameBytes);

// A buffer is refused when null or after the end of audio.
bool IsBufferAcceptable(const char *tag, const uint8_t *data, bool endOfPcm);

// How a keyword result text reads: not at all, as a wake-up, or as a failure of some kind.
enum class Kws2ResultKind { UNREADABLE, WAKEUP, FAILED };
// Parses the text into root; the failure kind is "failure" for an unreadable text, else the
// result type. Logs each kind the way both engines do.
Kws2ResultKind ParseKws2Result(const char *tag, const std::string &text, Json::Value &root, std::string &failureKind);
// The default word spoken in the normal scene must be the default word itself.
bool PassesDefaultWordRule(const char *tag, const std::string &phrase, int scene, const std::string &word);

// Fills answer["capability"] for the request's country code; false (logged) without resources.
bool AnswerCapability(const char *tag, const Json::Value &request, const std::string &resPath, Json::Value &answer);

// Appends to the two-second buffer while it has room (a full buffer only logs); -1 when the
// copy fails.
int AppendPcm(const char *tag, uint8_t *buffer, uint32_t capacity, uint32_t &stored, const uint8_t *data,
    uint32_t len);

// Posts the exit past the queue's capacity and joins the worker: Release must stop a worker
// whatever its queue holds.
void StopEngineWorker(const char *tag, const std::shared_ptr<Speech::Utils::MessageQueue> &queue, pthread_t thread);

// Posts MSG_START carrying the cancel count: a cancel before the worker takes it voids it.
bool PostStart(const std::shared_ptr<Speech::Utils::MessageQueue> &queue, uint32_t cancelCount);
}  // namespace Wakeup
}  // namespace AudioEngine

#endif
