#ifndef LOCAL_ASR_ENGINE_H
#define LOCAL_ASR_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Asr {

// Receives the engine's notifications, on the engine's own thread.
class AsrEngineListener {
public:
    virtual ~AsrEngineListener() = default;
    // type is a notification id; first, second and text depend on it.
    virtual void Notify(int type, int first, int second, const std::string &text) = 0;
    virtual void SetAcceleration(bool on) = 0;
};

// Request of a phrase check or a lexicon build.
struct LexiconInfo {
    std::string mFstDir;
    std::string mResPath;
    std::string mReservedPath;
    std::string mAcousticModel;
    std::string mUserDataDir;
    std::string mPhrase;
    std::string mCmdList;
    std::vector<std::string> mPhrases;
    int32_t mAsrScene = 0;
    bool mEnabled = false;
    bool mConfUpgrade = false;
    bool mKwsNodes900 = false;
    int32_t mLanguage = 0;
    bool mInsertSil = false;
    std::string mLanguageDir;
    bool mPlainModel = false;
    bool mUnencrypted = false;
    int32_t mEnrollFstIndex = -1;
    int32_t mNnetType = 3;
    int32_t mNnet3Off = 1;
    std::string mUserWord;
    float mReservedValue = -1.0f;
};

class LocalAsrEngineCore;

// One keyword spotter. Apart from the constructor every operation is virtual, in this order.
class LocalAsrEngine {
public:
    LocalAsrEngine();

    virtual void SetListener(std::shared_ptr<AsrEngineListener> listener);
    // 0 when the text is accepted; completion follows as an init-complete notification.
    virtual int Init(std::string json);
    virtual int SetParameter(std::string json);
    virtual int StartRecognize(std::string json);
    // Takes bytes [offset, offset + count) of a buffer of length bytes; count 0 ends the audio.
    virtual int WriteAudio(const uint8_t *data, int length, int offset, int count);
    virtual void StopRecognize();
    virtual void CancelRecognize();
    virtual void DestroyEngine();
    // 0 when the phrase can be spotted; may shorten info.mPhrase.
    virtual int CheckPhraseValid(LexiconInfo &info);
    // Builds the scene's FST set into info.mFstDir on the caller's thread.
    virtual bool UpdateLexiconSync(LexiconInfo &info);
    virtual void CancelUpdateLexicon();
    virtual std::shared_ptr<uint8_t> GetCloudReportData(uint32_t decoderId, int channel, int &length);
    // Stops every callback before returning.
    virtual ~LocalAsrEngine();

    LocalAsrEngine(const LocalAsrEngine &) = delete;
    LocalAsrEngine &operator=(const LocalAsrEngine &) = delete;

private:
    std::shared_ptr<LocalAsrEngineCore> mCore;
};

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine

#endif
