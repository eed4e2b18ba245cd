#ifndef WAKEUP_DEMO_ENROLL_H
#define WAKEUP_DEMO_ENROLL_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo_dirs.h"
#include "demo_listener.h"
#include "demo_options.h"
#include "enroll_engine.h"
#include "wakeup_engine_params.h"

namespace WakeupDemo {

// Exit codes of an enrolment.
enum EnrollExit : int { ENROLL_COMMITTED = 0, ENROLL_REFUSED = 1, ENROLL_ERROR = 2 };

// The longest recording an utterance may be: the enrolment buffer holds five seconds.
constexpr size_t MAX_UTTERANCE_SAMPLES = 5 * 16000;

struct UtteranceOutcome {
    std::string file;
    bool accepted = false;
    int reason = 0;
};

// One enrolment engine driven as a host drives it into options.data, with its work directory
// in a temporary directory; released with the object.
class EnrollRun {
public:
    EnrollRun(const DemoOptions &options, std::FILE *out)
        : mOptions(options), mData(options.data), mListener(std::make_shared<EnrollPrintingListener>(out))
    {
    }
    ~EnrollRun() { Release(); }
    EnrollRun(const EnrollRun &) = delete;
    EnrollRun &operator=(const EnrollRun &) = delete;

    // Checks the resources, makes the data directories, Init and its result; false with a
    // one-line message.
    bool Open(std::string &error);
    // Start, the audio in whole writes, the end mark and the utterance result.
    bool Utterance(const std::vector<int16_t> &samples, bool isLast, UtteranceOutcome &outcome, std::string &error);
    // committed false with refusal filled when the engine refused the commit.
    bool Commit(bool &committed, std::string &refusal, std::string &error);
    // After it no more events come.
    void Release();
    std::string ReportDir() { return mListener->Snapshot().reportDir; }
    const std::string &Phrase() const { return mParams.mPhrase; }

private:
    bool WriteFirst(std::vector<uint8_t> &buffer, std::string &error);

    DemoOptions mOptions;
    EnrolledData mData;
    TempTree mTemp;
    AudioEngine::Wakeup::WakeupEngineParams mParams;
    std::shared_ptr<EnrollPrintingListener> mListener;
    AudioEngine::Enroll::EnrollEngine mEngine;
    bool mKeyStoreInstalled = false;
    bool mInitialised = false;
};

// Enrols the word and the voice of the three recordings into options.data as a host does:
// Init, per recording Start, its audio, the end mark and its utterance result, then Commit and
// Release. Prints each listener call and a summary line to out; exit code as above.
int RunEnroll(const DemoOptions &options, std::FILE *out, std::string &error);

// What the utterance checks' reason code means, for the summary.
std::string RefusalText(int reason);

}  // namespace WakeupDemo

#endif
