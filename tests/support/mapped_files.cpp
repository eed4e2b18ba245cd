/*
 * Counts the /proc/self/maps lines containing the path as a substring, so "/a/b" also counts
 * "/a/bc".
 */
#include "support/mapped_files.h"

#include <fstream>

namespace WakeupTest {

size_t MappingCount(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    size_t count = 0;
    for (std::string line; std::getline(maps, line);) {
        count += line.find(path) != std::string::npos;
    }
    return count;
}

}  // namespace WakeupTest
