#ifndef WAKEUP_REPORT_CLOUD_REPORTER_BASE_H
#define WAKEUP_REPORT_CLOUD_REPORTER_BASE_H

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pcm_buffer.h"
#include "report/enroll_result.h"

namespace AudioEngine {
namespace Wakeup {

// Writes report entries below the host's report root: one time-stamped directory per entry
// holding its PCM and its JSON record. Not thread-safe: the owning engine calls it under its
// own lock.
//
// Every Init starts a new entry and forgets the previous one's directory; an entry is written
// only into its own freshly made directory, and once stored or dropped it is closed until the
// next Init (GetDir still names it).
class CloudReporterBase {
public:
    CloudReporterBase();
    virtual ~CloudReporterBase();
    CloudReporterBase(const CloudReporterBase &) = delete;
    CloudReporterBase &operator=(const CloudReporterBase &) = delete;

    // Starts a new entry with the phrase; failure shows in the later operations.
    virtual void Init(const std::string &text, uint32_t size) = 0;
    // Ends the entry: true when its record was written (save false drops the entry).
    virtual bool SetReportInfo(bool save) = 0;
    // Makes the entry's own directory, named after the compact local time and the name.
    virtual bool CreateReportDir(const std::string &name);
    // Stores one enrolment utterance; only the enrolment reporter does anything.
    virtual void HandleMiddleResult(const EnrollResult &result);
    // Checks the root and the kind's sub-directory and applies the cap on entries.
    virtual bool InitRootDir(const std::string &sub, uint32_t maxNum);

    void SetPath(const std::string &root);
    // Drops the PCM; directories and files stay.
    void Close();
    void CreatePcm(uint32_t size);
    void WritePcm(const char *data, uint32_t len);
    // Deletes the current entry's directory, when this reporter made one.
    void DeleteDir();
    void SetInfo(const std::string &key, Json::Value value);
    std::string GetDir() const;
    // Stores the PCM as the entry's file name (appended to the entry directory as given).
    bool SavePcm(bool encrypt, const std::string &name);
    // Replaces the first two samples of the PCM with the word borders.
    void WriteBorder(int16_t begin, int16_t end);

protected:
    enum class EntryState : uint8_t {
        NONE,    // no entry started, or its Init failed
        OPEN,    // started; may make its directory and store
        CLOSED,  // stored or dropped
    };

    // Starts the entry when InitRootDir left a directory to make it in, else forgets it.
    void BeginEntry();
    void ForgetEntry();
    void CloseEntry();
    // An open entry whose own directory is made.
    bool EntryDirReady() const;
    // Logs the refusal of an operation on a closed entry.
    bool IsClosed(const char *operation) const;
    // Makes the sub-directory + stem (+ "-1", "-2", ... when taken) exclusively and enters it.
    bool MakeEntryDir(const std::string &stem);
    // Ends the entry with its record written by the serialiser as the entry's file; the entry is
    // deleted when that fails, and a file that cannot be opened is logged at the kind's level.
    bool StoreRecord(const std::function<std::string()> &serialise, const std::string &fileName,
        int openFailLevel);
    // Ends the entry without a record; false.
    bool DropEntry();
    void DeleteEntryDir();

    std::string mReportDir;
    std::string mRootPath;
    std::string mTimestamp;
    std::shared_ptr<Speech::Utils::PcmBuffer> mPcmBuffer;
    Json::Value mRecord;
    EntryState mEntryState = EntryState::NONE;
    bool mEntryDirMade = false;
    bool mPcmSaved = false;
};

}  // namespace Wakeup
}  // namespace AudioEngine

#endif
