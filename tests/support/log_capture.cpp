/*
 * Registers a sink that copies each log line into the capture object, where tests search the
 * records by the end of their text. One mutex guards the records, since lines may arrive while a
 * test reads them.
 */
#include "support/log_capture.h"

#include "vex_log_capture.h"

namespace WakeupTest {
namespace {
bool EndsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

LogCapture::LogCapture()
{
    VexLogSetSink(&LogCapture::Sink, this);
}

LogCapture::~LogCapture()
{
    // Detaches the sink while the mutex and records still exist; they are destroyed after this
    // body.
    VexLogSetSink(nullptr, nullptr);
}

void LogCapture::Sink(int level, unsigned int domain, const char *tag, const char *text, void *context)
{
    auto *self = static_cast<LogCapture *>(context);
    std::lock_guard<std::mutex> lock(self->mMutex);
    self->mRecords.push_back({level, domain, tag, text});
}

std::vector<LogRecord> LogCapture::Records() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRecords;
}

bool LogCapture::Has(const std::string &text) const
{
    // Takes no lock here: Count locks mMutex, which is not recursive.
    return Count(text) > 0;
}

bool LogCapture::Has(int level, const std::string &tag, const std::string &text) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto &record : mRecords) {
        if (record.level == level && record.tag == tag && EndsWith(record.text, text)) {
            return true;
        }
    }
    return false;
}

size_t LogCapture::Count(const std::string &text) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    size_t count = 0;
    for (const auto &record : mRecords) {
        // An empty text matches every record, so Count("") is the number of lines captured.
        count += EndsWith(record.text, text) ? 1 : 0;
    }
    return count;
}

void LogCapture::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRecords.clear();
}

}  // namespace WakeupTest
