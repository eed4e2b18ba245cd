/*
 * Saves an enrolment to disk: the audio of the accepted utterances and a text file describing
 * them. MoveEnrollBackup keeps one utterance under a numbered name by the work path, encrypted if
 * the settings ask for it. BackupEnrollPcm later stages these numbered files at the backup path
 * and completes the phrase file begun by PrepareForEnroll, adding lines for phone ids, clone
 * details and filter settings. mAcceptedCount ties the two together: it names the file in the
 * first and ends the loop in the second.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include "config/kws2_info.h"
#include "config/multi_scene_type.h"
#include "config/wakeup_utils.h"
#include "enroll/enroll_constants.h"
#include "enroll_engine.h"
#include "utils/file_util.h"
#include "utils/replacing_file.h"
#include "utils/wakeup_log.h"
#include "vpr_engine.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
using Speech::Utils::FileUtil;
namespace {
const char *const LOG_TAG = "VQX EnrollEngine";
const char *const ENCRYPT_MARK = "encrypted_vlks";
constexpr size_t MIN_BACKED_UP_PHONES = 2;

std::string BackupName(int32_t number)
{
    return ENROLL_BACKUP_PREFIX + std::to_string(number) + ENROLL_BACKUP_SUFFIX;
}

bool ReadWholeFile(const std::string &path, std::string &content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

void EnrollEngine::MoveEnrollBackup()
{
    // mAcceptedCount has to include this utterance already, as BackupEnrollPcm looks for numbers 1
    // to mAcceptedCount. The name has no leading separator, so work path "/data/tmp" and count 2
    // give "/data/tmpenroll_2.pcm".
    std::string target = mParams->mWorkPath + BackupName(mAcceptedCount);
    if (mKws2Info->mPcmEncrypt) {
        // The encrypted backup comes from the utterance buffer; the plain dump goes at once.
        if (!WakeupUtils::KeyStoreEncrypt(mWritePcmBuffer.get(), static_cast<int32_t>(mWritePcmLen), target)) {
            LOGE("encrypt enroll backup pcm failed");
        }
        // Runs after a failed encryption too, so that an utterance that could not be encrypted is
        // not kept in plain form instead.
        RemovePlainDebugPcm();
        return;
    }
    if (!mWakeupDebug.IsDebugPcmOk()) {
        return;
    }
    // Closed before the move, so that buffered samples are in the file and nothing more is written
    // to it under its new name.
    mWakeupDebug.CloseDebugPcm();
    if (!FileUtil::MoveFile((mParams->mWorkPath + ENROLL_DEBUG_PCM_FILE).c_str(), target.c_str())) {
        LOGW("mv tmp pcm fail");
    }
}

// In encrypted mode no plain recording of an utterance stays on disk.
void EnrollEngine::RemovePlainDebugPcm()
{
    if (mKws2Info == nullptr || !mKws2Info->mPcmEncrypt || mParams == nullptr) {
        return;
    }
    mWakeupDebug.CloseDebugPcm();
    std::string plain = mParams->mWorkPath + ENROLL_DEBUG_PCM_FILE;
    if (FileUtil::FileExist(plain.c_str()) && std::remove(plain.c_str()) != 0) {
        LOGW("remove tmp pcm fail");
    }
}

// Places the utterances' audio beside the backed-up set and writes the completed phrase file
// to phrase; the backed-up set stays as it is until the installation swaps them in.
bool EnrollEngine::BackupEnrollPcm(Speech::Utils::ReplacingFile &phrase)
{
    const std::string &work = mParams->mWorkPath;
    const std::string &backup = mParams->mEnrollBackupPath;
    for (int32_t n = 1; n <= mAcceptedCount; ++n) {
        if (!StageFile(work + BackupName(n), backup + BackupName(n))) {
            LOGW("mv tmp pcm to enroll Audio Backup fail");
            return false;
        }
    }
    std::string content;
    if (!ReadWholeFile(work + ENROLL_PHRASE_FILE, content)) {
        LOGW("read enroll phrase failed");
        return false;
    }
    std::ostringstream tail;
    // The classic locale writes numbers without digit grouping: under another global locale the id
    // 1234 could come out as "1,234" and look like two ids, and the filter cutoff could get a
    // decimal comma.
    tail.imbue(std::locale::classic());
    tail << "\n" << ENCRYPT_MARK << "\n" << "phones:";
    const std::vector<std::vector<int32_t>> &phones = mWakeupWordInfos[MULTI_SCENE_NORMAL].mPhones;
    // Fewer than two ids leave "phones:" empty; the ids 12, 7 and 4 give "phones:12,7,4".
    if (!phones.empty() && phones.front().size() >= MIN_BACKED_UP_PHONES) {
        for (size_t i = 0; i < phones.front().size(); ++i) {
            tail << (i == 0 ? "" : ",") << phones.front()[i];
        }
    }
    // The line ends even without ids, so that the next key starts a line of its own.
    tail << "\n";
    BackupCloneInfo(tail);
    BackupFilterInfo(tail);
    content += tail.str();
    if (!phrase.Open() || !phrase.Write(content.data(), content.size())) {
        LOGW("write enroll phrase failed");
        return false;
    }
    return true;
}

void EnrollEngine::BackupCloneInfo(std::ostream &out)
{
    FeaturesController features = GetFeatures();
    if (features.mLanguage != 0) {
        return;
    }
    const std::vector<std::string> &pinyins = mWakeupWordInfos[MULTI_SCENE_NORMAL].mPinyins;
    if (!pinyins.empty()) {
        out << "pinyin:" << pinyins.front() << "\n";
    }
    out << "clone:" << (IsReEnrollWithCloneInfo() ? "1" : "0") << "\n";
    // Points into features or mEnrollInfo, both of which outlive the loop below. Details of the
    // present clone win over those stored with an earlier one; an enrolment with neither writes
    // none of the four lines.
    const std::string *provenance[4] = {};
    if (features.mClone) {
        provenance[0] = &features.mSourceDevice;
        provenance[1] = &features.mSourceVersion;
        provenance[2] = &features.mDestinationDevice;
        provenance[3] = &features.mDestinationVersion;
    } else if (features.mReEnroll && mEnrollInfo.mClone) {
        provenance[0] = &mEnrollInfo.mSourceDevice;
        provenance[1] = &mEnrollInfo.mSourceVersion;
        provenance[2] = &mEnrollInfo.mDestinationDevice;
        provenance[3] = &mEnrollInfo.mDestinationVersion;
    } else {
        return;
    }
    const char *const keys[4] = {"source_device=", "source_version=", "destination_device=", "destination_version="};
    for (int i = 0; i < 4; ++i) {
        out << keys[i] << *provenance[i] << "\n";
    }
}

void EnrollEngine::BackupFilterInfo(std::ostream &out)
{
    bool enable = false;
    float cutoff = 0.0f;
    // With clone info the stored filter settings are carried over instead of asking the VPR
    // engine. With neither source the lines read "filter_enable:false" and "filter_cutoff_freq:0".
    if (IsReEnrollWithCloneInfo()) {
        enable = mEnrollInfo.mFilterEnable;
        cutoff = mEnrollInfo.mFilterCutoffFreq;
    } else if (mVprEngine != nullptr) {
        WakeupUtils::GetFilterCfgInfo(mVprEngine->GetParameter("filter_info"), enable, cutoff);
    }
    out << "filter_enable" << ":" << (enable ? "true" : "false") << "\n";
    out << "filter_cutoff_freq" << ":" << cutoff << "\n";
}

}  // namespace Enroll
}  // namespace AudioEngine
