#ifndef WAKEUP_UTILS_FILE_UTIL_H
#define WAKEUP_UTILS_FILE_UTIL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/types.h>

#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Stateless file-system helpers. Every walk is bounded in entries per directory and in depth,
// and no walk descends into a symbolic link.
class FileUtil {
public:
    static constexpr uint32_t MAX_DIR_ENTRIES = 10000;
    static constexpr uint32_t MAX_DIR_DEPTH = 500;
    static constexpr uint64_t MAX_MMAP_FILE_SIZE = 104857600;
    static constexpr mode_t NEW_DIR_MODE = 0770;

    // IsDir answers.
    static constexpr int IS_REGULAR_FILE = 0;
    static constexpr int IS_DIRECTORY = 1;
    static constexpr int IS_OTHER = 2;

    // Path texts and listings.
    static bool GetDirFiles(const std::string &dir, std::vector<std::string> &names);
    static void GetDirFilePath(const std::string &dir, std::vector<std::string> &paths);
    static void GetCurrentPathDirs(const std::string &path, std::vector<std::string> &names);
    static void GetSubFiles(const std::string &dir, std::vector<std::string> &files, bool recursive,
        unsigned int depth);
    static void GetCurrentDir(std::string &path);
    static std::string GetParentDirName(std::string path);
    static std::string GetDirName(const std::string &path);
    static std::pair<std::string, std::string> GetDirAndFileName(const std::string &path);
    static void RemoveDupSlashes(std::string &path);
    static std::string GetRealPath(const std::string &path);

    // Status checks; all but CheckDir follow symbolic links.
    static bool FileExist(const char *path);
    static bool FileExistNotEmpty(const char *path);
    static uint64_t GetFileSize(const char *path);
    static int IsDir(const char *path);
    static bool CheckDir(const char *path, unsigned int &depth);

    // Creating directories (mode NEW_DIR_MODE).
    static bool CheckAndCreateDir(const std::string &path);
    static bool CreateRecursiveDir(const std::string &path, int depth);
    static bool CreateRecursiveDir(const std::string &root, const std::string &path);

    // Copying and moving.
    static bool CopyFile(const char *src, const char *dst);
    static bool CopyDirFiles(const std::string &srcDir, const std::string &dstDir);
    // Renames src onto dst, src keeping its own mode: a link at dst stays and its target is
    // replaced; file and folder are flushed.
    static bool MoveFile(const char *src, const char *dst);

    // Deleting.
    static bool DeleteDir(const char *path, unsigned int depth);
    static void ClearDir(const std::string &dir);
    static void DeleteFiles(const std::string &dir);

    // Whole files.
    static void *OpenReadonlyMmap(const char *path, int flags, unsigned long &size);
    static void UnMap(void *addr, unsigned long len);
    static int GetFileString(const std::string &path, std::string &out, int maxLen);
    static void WriteFill(FILE *file, unsigned int count);
};

inline void FileUtil::UnMap(void *addr, unsigned long len)
{
    if (addr == nullptr) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "FileUtil", "pAddr is nullptr");
        return;
    }
    if (munmap(addr, len) != 0) {
        WAKEUP_LOG_TAGGED(VEX_LOG_ERROR, "FileUtil", "fail to munmap");
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
