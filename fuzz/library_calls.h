#ifndef WAKEUP_FUZZ_LIBRARY_CALLS_H
#define WAKEUP_FUZZ_LIBRARY_CALLS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WakeupFuzz {

// One keyword-library call, without its audio.
struct KeywordCall {
    uint32_t engine = 0;
    std::string operation;
    int count = 0;  // WriteAudio: 0 is the end-of-audio mark

    bool IsEndMark() const { return operation == "WriteAudio" && count == 0; }
};

// One voice-print call with the answer the stand-in queued for it.
struct VoicePrintCall {
    std::string operation;
    int32_t answerArg = 0;
    std::string answerText;
    int audioTag = -1;  // Verify: the audio's tag (AudioTag), -1 when the audio holds none
};

// The low four bits every sample of tagged audio carries (see generated_audio.h); -1 unless
// nine in ten of the samples that are not zero agree.
int AudioTag(const std::vector<int16_t> &samples);

// The calls both scripted stand-ins recorded, copied as the run goes (each pull copies only
// the new ones).
class LibraryCalls {
public:
    void Pull();
    const std::vector<KeywordCall> &Keyword() const { return mKeyword; }
    const std::vector<VoicePrintCall> &VoicePrint() const { return mVoicePrint; }
    // How many keyword calls of that operation were recorded from index first on.
    size_t KeywordCount(const std::string &operation, size_t first = 0) const;
    size_t VoicePrintCount(const std::string &operation) const;
    // Marks the calls so far (when Release returned); CheckNoneSinceMark breaches on any later.
    void Mark();
    void CheckNoneSinceMark();

private:
    std::vector<KeywordCall> mKeyword;
    std::vector<VoicePrintCall> mVoicePrint;
    size_t mKeywordMark = 0;
    size_t mVoicePrintMark = 0;
};

}  // namespace WakeupFuzz

#endif
