#ifndef WAKEUP_TEST_MAPPED_FILES_H
#define WAKEUP_TEST_MAPPED_FILES_H

#include <cstddef>
#include <string>

namespace WakeupTest {

// How many mappings of this process /proc/self/maps lists for the path.
size_t MappingCount(const std::string &path);
inline bool IsMapped(const std::string &path)
{
    return MappingCount(path) > 0;
}

}  // namespace WakeupTest

#endif
