#ifndef VPR_ENGINE_H
#define VPR_ENGINE_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "message_queue.h"

namespace AudioEngine {
namespace Vpr {

// What an engine tells the library at Init.
struct VprInitInfo {
    int32_t mType = 3;
    std::string mModelDir;
    std::string mDataDir;
    std::string mWakeupWord;
    std::string mTaPath;
    std::string mLanguageDir;
    std::string mReserved1;
    std::string mReserved2;
    bool mThirdPlatform = false;
    int32_t mMode = 0;  // 0 wake-up, 1 enrolment
};

// One utterance handed to Train or Verify. The library reads the fields at fixed offsets, so
// every gap is an explicit zeroed member and the layout is checked below.
struct VprPcmBuffer {
    std::shared_ptr<int16_t> mData;
    int32_t mSampleCount = 0;
    uint8_t mReservedA[28] = {};
    float mSnr = -FLT_MAX;  // -FLT_MAX: not measured
    float mSpeechLevel = 0.0f;
    bool mIsAec = false;
    bool mNativeBind = false;
    uint8_t mReservedB[6] = {};
    bool mLowVolume = false;
    uint8_t mReservedC[3] = {};
    bool mFilterEnable = false;
    uint8_t mReservedD[3] = {};
    float mFilterCutoffFreq = 0.0f;
    float mSampleRate = 0.0f;  // 0 is read as 16000
};

static_assert(sizeof(VprPcmBuffer) == 80, "the library reads 80 bytes");
static_assert(offsetof(VprPcmBuffer, mSampleCount) == 16 && offsetof(VprPcmBuffer, mSnr) == 48 &&
                  offsetof(VprPcmBuffer, mSpeechLevel) == 52 && offsetof(VprPcmBuffer, mIsAec) == 56 &&
                  offsetof(VprPcmBuffer, mNativeBind) == 57 && offsetof(VprPcmBuffer, mLowVolume) == 64 &&
                  offsetof(VprPcmBuffer, mFilterEnable) == 68 &&
                  offsetof(VprPcmBuffer, mFilterCutoffFreq) == 72 && offsetof(VprPcmBuffer, mSampleRate) == 76,
              "field offsets the library reads");

using VprPcmBufferList = std::vector<std::shared_ptr<VprPcmBuffer>>;

// Operations in the library's slot order; answers arrive as messages in the owner's queue.
class IVprEngine {
public:
    // 0 on success.
    virtual int Init(const VprInitInfo &info) = 0;
    // A one-key JSON text, e.g. {"set_sensibility": 2}.
    virtual int SetParameter(const std::string &json) = 0;
    // A plain key ("alg_type", "filter_info", ...); answers a name, a JSON text or "".
    virtual std::string GetParameter(const std::string &key) const noexcept = 0;
    // Answers VPR_NOTIFY_ENROLL_COMPLETE.
    virtual int Train(const VprPcmBufferList &buffers) = 0;
    // Answers VPR_NOTIFY_COMMIT_COMPLETE.
    virtual int Commit(const std::string &text) = 0;
    virtual int Prepare() = 0;
    // Answers VPR_NOTIFY_VERIFY_RESULT.
    virtual int Verify(const VprPcmBufferList &buffers) = 0;
    // Answers VPR_NOTIFY_FINAL_RESULT.
    virtual int Learn(const std::string &json) = 0;
    // Drops every pending answer; the engine stays usable.
    virtual int Cancel() = 0;
    virtual ~IVprEngine() = default;
};

class VprEngineCore;

// The library's engine. Only the constructor and GetDefaultVersion are linked by name; the
// operations are reached through IVprEngine.
class VprEngine : public IVprEngine {
public:
    // Answers go to queue, stamped with source (MSG_SOURCE_VPR_WAKEUP or MSG_SOURCE_VPR_ENROLL).
    VprEngine(std::shared_ptr<Speech::Utils::MessageQueue> queue, int32_t source, uint64_t context);

    int Init(const VprInitInfo &info) override;
    int SetParameter(const std::string &json) override;
    std::string GetParameter(const std::string &key) const noexcept override;
    int Train(const VprPcmBufferList &buffers) override;
    int Commit(const std::string &text) override;
    int Prepare() override;
    int Verify(const VprPcmBufferList &buffers) override;
    int Learn(const std::string &json) override;
    int Cancel() override;
    // Joins the answer thread; nothing is posted afterwards.
    ~VprEngine() override;

    VprEngine(const VprEngine &) = delete;
    VprEngine &operator=(const VprEngine &) = delete;

    // First line of dir + "/vpr/vpr_version.txt"; "" when it cannot be read.
    static std::string GetDefaultVersion(const std::string &dir);

private:
    std::shared_ptr<VprEngineCore> mCore;
};

}  // namespace Vpr
}  // namespace AudioEngine

#endif
