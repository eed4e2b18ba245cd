#ifndef KWS_LOCAL_ASR_ENGINE_CORE_H
#define KWS_LOCAL_ASR_ENGINE_CORE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "callback_dispatcher.h"
#include "local_asr_engine.h"
#include "voice_activity_detector.h"

namespace AudioEngine {
namespace Speech {
namespace Asr {

// State and behaviour of one engine. Every operation may come from any thread; the state lock
// is held only briefly and never while a lexicon build waits or a listener runs.
class LocalAsrEngineCore {
public:
    LocalAsrEngineCore();
    ~LocalAsrEngineCore();

    void SetListener(std::shared_ptr<AsrEngineListener> listener);
    int Init(const std::string &json);
    int SetParameter(const std::string &json);
    int StartRecognize(const std::string &json);
    int WriteAudio(const uint8_t *data, int length, int offset, int count);
    void StopRecognize();
    void CancelRecognize();
    void DestroyEngine();
    int CheckPhraseValid(LexiconInfo &info);
    bool UpdateLexiconSync(LexiconInfo &info);
    void CancelUpdateLexicon();
    std::shared_ptr<uint8_t> GetCloudReportData(uint32_t decoderId, int channel, int &length);

    LocalAsrEngineCore(const LocalAsrEngineCore &) = delete;
    LocalAsrEngineCore &operator=(const LocalAsrEngineCore &) = delete;

private:
    void RecordText(const char *operation, const std::string &text);
    void RecordPlain(const char *operation);
    void AnswerEndMark();
    void AnswerEndMarkByDetector();
    bool RunLexiconBuild(LexiconInfo &info);

    std::shared_ptr<CallbackDispatcher> mDispatcher;
    uint32_t mSerial = 0;
    std::mutex mLock;
    VoiceActivityDetector mDetector;
    bool mRecognizing = false;
    int mDecoderMode = 0;
    bool mBorderAnswered = false;
    bool mWritingE2E = false;  // audio and end marks go to the end-to-end side, not decoded here
    SpeechSegment mBorderSegment;
    std::string mPhrase;
    bool mEnrolling = false;  // initialised as an enrolment engine
    std::atomic<bool> mLexiconCancelled{false};
    std::atomic<bool> mLexiconRunning{false};
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
