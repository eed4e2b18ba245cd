/*
 * Checks that the built engine library, loaded at run time, exposes the bounds-checked functions
 * by their unmangled names, keeps selected internals hidden, and that two of the exports work when
 * called. The fixture opens the library afresh for each test, and the tests look symbols up
 * through its handle.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "bounds_check.h"

namespace {

// The tests link the static twin; the host links the shared library, which the build puts one
// directory above the test executables.
std::string SharedLibraryPath()
{
    char exe[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (length <= 0) {
        return "";
    }
    std::string path(exe, static_cast<size_t>(length));
    // A path of /b/tests/x becomes /b/tests and then /b/, the slash being kept for the file name
    // that follows.
    path.erase(path.find_last_of('/'));
    path.erase(path.find_last_of('/') + 1);
    return path + "libwakeup_engine.so";
}

class BoundsCheckExportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW makes unresolved functions fail here rather than in the middle of a test, and
        // RTLD_LOCAL keeps the library's symbols out of global lookup.
        library_ = dlopen(SharedLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // TearDown runs even after a failed assertion in SetUp, when there is no handle to close.
        if (library_ != nullptr) {
            EXPECT_EQ(dlclose(library_), 0);
        }
    }
    void *library_ = nullptr;
};

TEST_F(BoundsCheckExportsTest, LibraryExportsTheFamilyUnderPlainCNames)
{
    const char *const names[] = {
        "GetBoundsCheckVersion", "memcpy_s", "memcpy_sOptAsm", "memcpy_sOptTc", "memmove_s", "memset_s",
        "memset_sOptAsm", "memset_sOptTc", "wmemcpy_s", "wmemmove_s", "strcpy_s", "strncpy_s", "strcat_s",
        "strncat_s", "strtok_s", "gets_s", "strcpy_error", "strncpy_error", "wcscpy_s", "wcsncpy_s",
        "wcscat_s", "wcsncat_s", "wcstok_s", "sprintf_s", "vsprintf_s", "snprintf_s", "vsnprintf_s",
        "snprintf_truncated_s", "vsnprintf_truncated_s", "swprintf_s", "vswprintf_s", "sscanf_s", "vsscanf_s",
        "fscanf_s", "vfscanf_s", "scanf_s", "vscanf_s", "swscanf_s", "vswscanf_s", "fwscanf_s", "vfwscanf_s",
        "wscanf_s", "vwscanf_s",
    };
    for (const char *name : names) {
        EXPECT_NE(dlsym(library_, name), nullptr) << name;
    }
    for (const char *engine : {"SecVsnprintfImpl", "SecInputS", "SecInputSW", "SecClearDestBuf"}) {
        EXPECT_EQ(dlsym(library_, engine), nullptr) << engine << ": the engines stay internal";
    }
}

TEST_F(BoundsCheckExportsTest, ExportedFunctionsWorkThroughTheSharedLibrary)
{
    auto *copy = reinterpret_cast<decltype(&memcpy_s)>(dlsym(library_, "memcpy_s"));
    auto *print = reinterpret_cast<decltype(&sprintf_s)>(dlsym(library_, "sprintf_s"));
    // Asserted rather than expected, since calling a null pointer would crash the test program.
    // The calls below go through these pointers, so they reach the library's functions and not the
    // statically linked ones.
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(print, nullptr);
    char dest[8] = {};
    EXPECT_EQ(copy(dest, sizeof(dest), "abc", 4), SEC_OK);
    EXPECT_STREQ(dest, "abc");
    EXPECT_EQ(print(dest, sizeof(dest), "%s-%d", "v", 7), 3);
    EXPECT_STREQ(dest, "v-7");
}

}  // namespace
