#ifndef WAKEUP_TEST_LOG_CAPTURE_H
#define WAKEUP_TEST_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

namespace WakeupTest {

struct LogRecord {
    int level;
    unsigned int domain;
    std::string tag;
    std::string text;
};

// Collects every log line while it lives (one capture at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> Records() const;
    // True when some line's text ends with the given text (the "function<line>: " prefix aside).
    bool Has(const std::string &text) const;
    bool Has(int level, const std::string &tag, const std::string &text) const;
    size_t Count(const std::string &text) const;
    void Reset();

private:
    static void Sink(int level, unsigned int domain, const char *tag, const char *text, void *context);

    mutable std::mutex mMutex;
    std::vector<LogRecord> mRecords;
};

}  // namespace WakeupTest

#endif
