/*
 * Plays the pruner from a script: calls are recorded in ScriptState, which also decides whether
 * Create succeeds and whether a pass succeeds, fails or blocks. Create must succeed before Prune
 * can, and a Cancel makes passes fail until the next Create. A successful pass appends one
 * labelled section to the DSP config file.
 */
#include "acoustic_pruner_wrapper.h"

#include <cstdio>
#include <string>
#include <vector>

#include "script_state.h"

namespace AudioEngine {
namespace Asr {
namespace {
using Speech::Asr::ScriptState;
namespace Testing = Speech::Asr::Testing;

constexpr int32_t MODEL_BYTES = 64;
// 4 + 8 + 1920 x 2 = 3852, so a template value takes two bytes.
constexpr int32_t DTW_SLOT_BYTES = 3852;  // length word, 8 spare bytes and 1920 template values
constexpr int32_t SECTION_TRAILER_BYTES = 4;
constexpr int32_t DTW_PASS = 3;
const char *const DSP_CONFIG_FILE = "/wakeup_dsp_config";

void RecordPrunerCall(const char *operation, bool flag, const AcWrapperInfo *info)
{
    ScriptState::Instance().RecordCall(0, operation, [&](Testing::RecordedCall &call) {
        call.flag = flag;
        if (info != nullptr) {
            call.pruneInfo = *info;
        }
    });
}

void AppendInt32(std::vector<uint8_t> &bytes, int32_t value)
{
    // Low byte first: 3852, or 0x0F0C, is written as 0C 0F 00 00.
    auto raw = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(raw >> shift));
    }
}

// One model section: two little-endian lengths a and b, then a + b + 4 bytes; the pass that
// carries the DTW template reserves its slot in b.
bool AppendModelSection(const AcWrapperInfo &info)
{
    int32_t reserved = (info.mDtwEnable && info.mIndex == DTW_PASS) ? DTW_SLOT_BYTES : 0;
    std::vector<uint8_t> section;
    AppendInt32(section, MODEL_BYTES);
    AppendInt32(section, reserved);
    std::string label = "pass " + std::to_string(info.mIndex) + " type " + std::to_string(info.mPruneType);
    label.resize(MODEL_BYTES, '\0');
    section.insert(section.end(), label.begin(), label.end());
    // A section is 76 bytes long, or 3928 with the DTW slot.
    section.resize(section.size() + reserved + SECTION_TRAILER_BYTES, 0);

    // Append mode keeps earlier sections; nothing here empties the file before a new run.
    FILE *file = std::fopen((info.mWorkPath + DSP_CONFIG_FILE).c_str(), "ab");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(section.data(), 1, section.size(), file) == section.size();
    // Closes even after a short write, and a failed close counts as a failed write.
    return (std::fclose(file) == 0) && written;
}
}  // namespace

AcousticPrunerWrapper::AcousticPrunerWrapper() = default;
AcousticPrunerWrapper::~AcousticPrunerWrapper() = default;

bool AcousticPrunerWrapper::Create(bool confUpgrade, bool nodes900)
{
    (void)nodes900;
    RecordPrunerCall("Create", confUpgrade, nullptr);
    // A Cancel made before Create is forgotten.
    mCancelled = false;
    mCreated = ScriptState::Instance().PrunerCreateResult();
    return mCreated;
}

bool AcousticPrunerWrapper::Prune(AcWrapperInfo &info)
{
    // Recorded before the check, so refused passes show up too.
    RecordPrunerCall("Prune", false, &info);
    if (!mCreated || mCancelled) {
        return false;
    }
    switch (ScriptState::Instance().PruneOutcome()) {
        case Speech::Asr::Testing::LexiconOutcome::FAIL:
            return false;
        case Speech::Asr::Testing::LexiconOutcome::BLOCK_UNTIL_CANCELLED:
            // Ends through mCancelled, which Cancel sets from another thread.
            ScriptState::Instance().WaitUntilCancelled(mCancelled);
            return false;
        case Speech::Asr::Testing::LexiconOutcome::SUCCEED:
            break;
    }
    return AppendModelSection(info);
}

void AcousticPrunerWrapper::Cancel()
{
    RecordPrunerCall("Cancel", false, nullptr);
    mCancelled = true;
}

void AcousticPrunerWrapper::Release()
{
    RecordPrunerCall("Release", false, nullptr);
    mCreated = false;
}

}  // namespace Asr
}  // namespace AudioEngine
