#ifndef WAKEUP_CONFIG_ENROLL_INFO_H
#define WAKEUP_CONFIG_ENROLL_INFO_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Wakeup {
// Most utterance borders the phrase file holds.
constexpr size_t ENROLL_SENTENCE_COUNT = 10;

// How the backed-up utterances were encrypted.
enum EnrollEncryptType : int32_t {
    ENROLL_ENCRYPT_LEGACY = 0,
    ENROLL_ENCRYPT_KEYSTORE = 1,
    ENROLL_ENCRYPT_VLKS = 2,
};

// Word border of one enrolment utterance, in frames of 10 ms.
struct EnrollSentence {
    int32_t mBeginFrame = 0;
    int32_t mEndFrame = 0;
};

// What the enrolment phrase file says about the stored utterances and the enrolled word.
struct EnrollInfo {
    bool mEncrypted = false;
    int32_t mEncryptType = ENROLL_ENCRYPT_KEYSTORE;
    std::array<EnrollSentence, ENROLL_SENTENCE_COUNT> mSentences {};
    std::vector<int32_t> mPhones;
    std::string mPinyin;
    bool mClone = false;
    std::string mSourceDevice;
    std::string mSourceVersion;
    std::string mDestinationDevice;
    std::string mDestinationVersion;
    bool mFilterEnable = false;
    float mFilterCutoffFreq = 0.0f;
};
} // namespace Wakeup
} // namespace AudioEngine

#endif
