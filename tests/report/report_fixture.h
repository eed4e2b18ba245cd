/*
 * Gives the report tests a temporary root directory, a log capture and a test cipher, together
 * with helpers to look at the files a reporter leaves. SetUp registers the cipher with the key
 * store under a fixed handle and TearDown releases that handle, so encryption in the tested code
 * goes through mCipher.
 */
#ifndef WAKEUP_TEST_REPORT_FIXTURE_H
#define WAKEUP_TEST_REPORT_FIXTURE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "key_store_utils.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/xor_cipher.h"

namespace WakeupTest {

// A temporary report root (ending in "/") with the test cipher installed as the key store.
class ReportTreeTest : public ::testing::Test {
protected:
    static constexpr uint64_t KEY_STORE_HANDLE = 0x7E57;

    void SetUp() override
    {
        AudioEngine::Speech::Utils::KeyStoreUtils::CreateInstance(KEY_STORE_HANDLE, mCipher);
    }
    void TearDown() override { AudioEngine::Speech::Utils::KeyStoreUtils::ReleaseInstance(KEY_STORE_HANDLE); }

    std::string Root() const { return mDir.Path() + "/"; }

    // Names in the directory, sorted; empty when it does not exist.
    static std::vector<std::string> Names(const std::string &dir)
    {
        std::vector<std::string> names;
        std::error_code error;
        // Passing an error code turns a directory that cannot be opened into an empty range
        // instead of an exception.
        for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so a missing file looks the same
        // as an empty one.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Exists(const std::string &path) { return std::filesystem::exists(path); }

    // The readable local-time stamps of a record replaced by "TIME".
    static std::string MaskTimes(const std::string &text)
    {
        static const std::regex stamp("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
        return std::regex_replace(text, stamp, "TIME");
    }

    static bool IsCompactTime(const std::string &name)
    {
        static const std::regex compact("\\d{14}");
        // The whole name must match, so "20260102030405" passes and the same stamp with "-1" does
        // not.
        return std::regex_match(name, compact);
    }

    TempDir mDir;
    LogCapture mLog;
    // Shared with the key store and kept here so that tests can read its call count.
    std::shared_ptr<XorCipher> mCipher = std::make_shared<XorCipher>();
};

}  // namespace WakeupTest

#endif
