/*
 * Turns a lexicon request into the five files of one scene's wake-word set. The scenario number
 * less 401 picks the file names, either from a table row or built from the scene number. The files
 * share a scene line and the word list, and the graph file also carries the caller's tail.
 * SceneGraphFile uses the same name lookup, so a reader finds the graph that WriteSceneFstSet
 * wrote.
 */
#include "lexicon_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace AudioEngine {
namespace Speech {
namespace Asr {
namespace {
constexpr int SCENE_OFFSET = 401;  // scenario numbers of the engine are scene ids + 401
constexpr mode_t DIR_MODE = 0770;

constexpr int SET_FILE_COUNT = 5;

// Graph, word list, configuration, word-to-phone index and address map of the sets of scenes
// 0 to 10 (8 to 10 share the normal scene's names).
const char *const SCENE_FILES[][SET_FILE_COUNT] = {
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
    {"drv_wakeup.fst", "drv_wakeup.txt", "drv_wakeup.cfg", "drv_wakeup.w2p", "drv_addr_map.txt"},
    {"pcoffice_wakeup.fst", "pcoffice_wakeup.txt", "pcoffice_wakeup.cfg", "pcoffice_wakeup.w2p",
        "pcoffice_addr_map.txt"},
    {"hs_wakeup.fst", "hs_wakeup.txt", "hs_wakeup.cfg", "hs_wakeup.w2p", "hs_addr_map.txt"},
    {"hs_wakeup_02.fst", "hs_wakeup_02.txt", "hs_wakeup_02.cfg", "hs_wakeup_02.w2p", "hs_addr_map_02.txt"},
    {"aec_wakeup.fst", "aec_wakeup.txt", "aec_wakeup.cfg", "aec_wakeup.w2p", "aec_wakeup_addr_map.txt"},
    {"boundary_wakeup.fst", "boundary_wakeup.txt", "boundary_wakeup.cfg", "boundary_wakeup.w2p",
        "boundary_wakeup_addr_map.txt"},
    {"eng_aec_wakeup.fst", "eng_aec_wakeup.txt", "eng_aec_wakeup.cfg", "eng_aec_wakeup.w2p",
        "eng_aec_wakeup_addr_map.txt"},
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
    {"wakeup.fst", "wakeup.txt", "wakeup.cfg", "wakeup.w2p", "wakeup_addr_map.txt"},
};
constexpr int SCENE_ROWS = sizeof(SCENE_FILES) / sizeof(SCENE_FILES[0]);

// Succeeds only when both the write and the close do, because buffered data may reach the file as
// late as fclose. The close stands first in the expression so that a short write still releases
// the file.
bool WriteFile(const std::string &path, const std::string &content)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return (std::fclose(file) == 0) && written;
}

// A scene without a row gets a set named after it, so that it never overwrites another's.
std::vector<std::string> SetFileNames(int scene)
{
    if (scene >= 0 && scene < SCENE_ROWS) {
        return std::vector<std::string>(SCENE_FILES[scene], SCENE_FILES[scene] + SET_FILE_COUNT);
    }
    // Scenario 400, for example, is scene -1 and gets scene_-1_wakeup.fst.
    std::string base = "scene_" + std::to_string(scene) + "_wakeup";
    return {base + ".fst", base + ".txt", base + ".cfg", base + ".w2p", base + "_addr_map.txt"};
}

// One entry per line: the main phrase, the further phrases, then the user word. The main phrase
// takes its line even when empty, while an empty user word adds none.
std::string WordList(const LexiconInfo &info)
{
    std::string words = info.mPhrase + "\n";
    for (const auto &phrase : info.mPhrases) {
        words += phrase + "\n";
    }
    if (!info.mUserWord.empty()) {
        words += info.mUserWord + "\n";
    }
    return words;
}
}  // namespace

std::string SceneGraphFile(int asrScene)
{
    return SetFileNames(asrScene - SCENE_OFFSET).front();
}

bool WriteSceneFstSet(const LexiconInfo &info, const std::string &graphTail)
{
    // Makes the last directory level only, so a missing parent is a failure. The empty check also
    // protects the back() call below.
    if (info.mFstDir.empty() || (mkdir(info.mFstDir.c_str(), DIR_MODE) != 0 && errno != EEXIST)) {
        return false;
    }
    int scene = info.mAsrScene - SCENE_OFFSET;
    std::string words = WordList(info);
    std::string dir = info.mFstDir.back() == '/' ? info.mFstDir : info.mFstDir + "/";
    const std::vector<std::string> names = SetFileNames(scene);
    // The first failure ends the loop and leaves the files written before it in place.
    for (const std::string &name : names) {
        const std::string tail = name == names.front() ? graphTail : "";
        if (!WriteFile(dir + name, "scene " + std::to_string(scene) + "\n" + words + tail)) {
            return false;
        }
    }
    return true;
}

}  // namespace Asr
}  // namespace Speech
}  // namespace AudioEngine
