#ifndef WAKEUP_TEST_CONFIG_FILE_CONTENTS_H
#define WAKEUP_TEST_CONFIG_FILE_CONTENTS_H

#include <fstream>
#include <iterator>
#include <string>

namespace WakeupTest {

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace WakeupTest

#endif
