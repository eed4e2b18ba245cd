/*
 * Creates a uniquely named directory for a test, writes files into it and removes the tree on
 * destruction. Failures throw during set-up, while the destructor works through error codes to
 * avoid throwing.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace WakeupTest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "wakeup_test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    mPath = name.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Restore search rights a test may have taken away, so the tree can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(mPath, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator descends only on increment, after this body has restored the rights. Links
        // are skipped because changing permissions would follow them to a target outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(mPath, ignored);
}

std::string TempDir::Write(const std::string &name, const std::string &content) const
{
    std::filesystem::path path = File(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a late write error is caught by the check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

}  // namespace WakeupTest
