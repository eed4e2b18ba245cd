/*
 * A gmock listener whose callbacks tests can set expectations on; the override specifiers turn a
 * changed signature in the base interface into a compile error rather than a silently separate
 * method.
 */
#ifndef TESTS_KWS_MOCK_WAKEUP_LISTENER_H
#define TESTS_KWS_MOCK_WAKEUP_LISTENER_H

#include <gmock/gmock.h>

#include "wakeup_engine_listener.h"

namespace WakeupTest {

class MockWakeupListener : public AudioEngine::Wakeup::WakeupEngineListener {
public:
    MOCK_METHOD(void, OnEvent, (int event, int param1, int param2, const char *text, float value), (override));
    MOCK_METHOD(void, SetAcceleration, (bool on), (override));
    MOCK_METHOD(void, OnReportPcm,
        (int type, const std::string &path, std::shared_ptr<unsigned char> data, int length,
            const AudioEngine::Wakeup::ReportPcmInfo &info),
        (override));
};

}  // namespace WakeupTest

#endif
