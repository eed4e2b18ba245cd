#ifndef ACOUSTIC_PRUNER_WRAPPER_H
#define ACOUSTIC_PRUNER_WRAPPER_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Kind of one pruning pass.
enum PruneType : int32_t {
    PRUNE_NORMAL = 0,
    PRUNE_CMD_WORDS = 1,
    PRUNE_ENGLISH = 2,
    PRUNE_E2E = 3,
    PRUNE_LP_E2E = 4,
    PRUNE_ENGLISH_LP_E2E = 5,
    PRUNE_SKIP = 6,
};

}  // namespace Utils
}  // namespace Speech

namespace Asr {

// Argument of one pruning pass.
struct AcWrapperInfo {
    bool mIsDefaultPhrase = false;
    int32_t mIndex = 0;
    int32_t mPruneType = 0;
    bool mTokenOptimization = false;
    bool mAecSlide = false;
    bool mIsEnglish = false;
    bool mBinphoneModel = false;
    bool mDrvOptimization = false;
    bool mUnencrypted = false;
    bool mThirdPlatform = false;
    bool mDtwEnable = false;
    bool mPruneFull = false;
    std::string mKws1ModelPath;
    std::string mPrunerPath;
    std::string mWorkPath;
    std::vector<std::string> mWords;
    std::vector<std::string> mPinyins;
    std::vector<std::vector<int32_t>> mPhones;
};

// Reduces an acoustic model to the given words; each pass appends one model section to
// mWorkPath + "/wakeup_dsp_config".
class AcousticPrunerWrapper {
public:
    AcousticPrunerWrapper();
    ~AcousticPrunerWrapper();

    bool Create(bool confUpgrade, bool nodes900);
    bool Prune(AcWrapperInfo &info);
    // Makes a running Prune return false; may be called from any thread.
    void Cancel();
    void Release();

    AcousticPrunerWrapper(const AcousticPrunerWrapper &) = delete;
    AcousticPrunerWrapper &operator=(const AcousticPrunerWrapper &) = delete;

private:
    std::atomic<bool> mCreated{false};
    std::atomic<bool> mCancelled{false};
};

}  // namespace Asr
}  // namespace AudioEngine

#endif
