#ifndef WAKEUP_FILE_REPORTER_H
#define WAKEUP_FILE_REPORTER_H

#include <cstdint>
#include <string>
#include <vector>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Wakeup {

// One stored report entry handed to the host.
struct WAKEUP_EXPORT ReportFilesInfo {
    int32_t mType = 0;                         // 0 enrolment, 1 wake-up
    std::string mJson;                         // the record, at most its first 2048 bytes
    std::vector<std::vector<uint8_t>> mPcms;   // decrypted PCM files, in listing order
};

// Hands stored report entries back to the host: enrolment entries first, then wake-up ones,
// chosen at random when more are stored than asked for. Reads the tree and changes nothing
// in it but removing an empty sub-directory.
class WAKEUP_EXPORT FileReporter {
public:
    explicit FileReporter(std::string rootDir);

    // Appends up to n (1 to 100) entries; returns the number of elements in out.
    int GetReportFiles(int n, std::vector<ReportFilesInfo> &out);
    void SelectFiles(int count, bool enroll, std::vector<ReportFilesInfo> &out);
    // True when at least one PCM file of the entry was decrypted into info.
    bool GetFileInfo(bool enroll, const std::string &entryDir, ReportFilesInfo &info);

private:
    std::string mRootDir;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
