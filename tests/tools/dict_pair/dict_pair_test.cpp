/*
 * Tests the dictionary pair tool and the writer behind it. The first test runs the built program
 * as a child process, compares the heap file byte for byte and reads the pair back through
 * TrieUtils. The other tests call the reader and writer directly and check the exact error text,
 * including the line it names. Each test works in its own TempDir.
 */
#include "dict_pair_writer.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/built_program.h"
#include "support/temp_dir.h"
#include "trie_utils.h"

using AudioEngine::Speech::Utils::TrieUtils;
using WakeupTools::DictWord;

namespace {
// Runs the tool with the arguments, its error output going to errorPath; the exit status.
int RunTool(const std::vector<std::string> &args, const std::string &errorPath)
{
    // The words must outlive argv, which points into them. Both are built before the fork, leaving
    // the child only system calls to make.
    std::vector<std::string> command = WakeupTest::BuiltProgramCommand({WAKEUP_DICT_PAIR_TOOL});
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char *> argv = WakeupTest::ArgumentVector(command);
    const pid_t child = fork();
    if (child == 0) {
        const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (error < 0 || dup2(error, STDERR_FILENO) < 0) {
            _exit(127);
        }
        // execv does not search PATH, so argv[0] must be a usable path: the emulator's in a cross
        // build, otherwise the tool's.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal, so none of them can
    // pass for an exit status.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Gives the message of whichever step refused the list, reading or writing, and "" when both
// succeed.
std::string WriteError(const std::string &list, const std::string &dir)
{
    std::istringstream in(list);
    std::vector<DictWord> words;
    std::string error;
    if (WakeupTools::ReadDictList(in, words, error) &&
        WakeupTools::WriteDictPair(std::move(words), dir + "/t.dic", dir + "/h", error)) {
        return "";
    }
    return error;
}
}  // namespace

TEST(DictPairToolTest, BuildsAPairTheDictionaryReads)
{
    WakeupTest::TempDir dir;
    // The words are deliberately not in byte order, so the heap comparison below also proves the
    // sorting.
    const std::string list = dir.Write("list.txt", "国\tguo2\tg uo2\n中\tzhong1\tzh ong1\tzhong4\tzh ong4\n"
                                                   "中国\tzhong1\tzh ong1\tguo2\tg uo2\n");
    ASSERT_EQ(RunTool({list, dir.File("chn.dic"), dir.File("chn_heap")}, dir.File("err")), 0);
    // Entries follow the words' byte order: 中 (E4 B8 AD) before 中国 before 国 (E5 9B BD).
    EXPECT_EQ(ReadFile(dir.File("chn_heap")), std::string("zhong1\tzh ong1\tzhong4\tzh ong4") + '\0' +
                                                  "zhong1\tzh ong1\tguo2\tg uo2" + '\0' + "guo2\tg uo2" + '\0');

    TrieUtils trie;
    ASSERT_TRUE(trie.TrieChnOpen(dir.File("chn.dic"), dir.File("chn_heap")));
    // The fields of an entry come in pairs: this search returns the second of each pair, the two
    // below the first.
    EXPECT_EQ(trie.TrieChnWordPhSearch(u"中"), (TrieUtils::Fields{"zh ong1", "zh ong4"}));
    EXPECT_EQ(trie.TrieChnWordsPySearch("中国"), (TrieUtils::Readings{{"zhong1", "guo2"}}));
    EXPECT_EQ(trie.TrieChnWordPySearch("国"), (TrieUtils::Fields{"guo2"}));
    EXPECT_TRUE(trie.TrieChnClose());

    // A missing argument exits with 2; a list that is refused or cannot be opened exits with 1.
    EXPECT_EQ(RunTool({list, dir.File("a.dic")}, dir.File("err")), 2);
    const std::string bad = dir.Write("bad.txt", "中\tzhong1\n中\tzhong4\n");
    EXPECT_EQ(RunTool({bad, dir.File("b.dic"), dir.File("b_heap")}, dir.File("err")), 1);
    EXPECT_EQ(ReadFile(dir.File("err")), "wakeup_dict_pair: line 2: repeats the word of line 1\n");
    EXPECT_EQ(RunTool({dir.File("none.txt"), dir.File("b.dic"), dir.File("b_heap")}, dir.File("err")), 1);
}

TEST(DictPairToolTest, RefusesListsThatWouldMisreadNamingTheLine)
{
    WakeupTest::TempDir dir;
    const struct {
        // Held as std::string so that a case can contain a zero byte: the explicit length 6 keeps
        // what follows it, where a plain literal would be cut there. An empty expected error means
        // the list is accepted, even for a word without fields.
        std::string list;
        std::string error;
    } cases[] = {
        {"a\tx\n\tx\n", "line 2: empty word"},
        {"a\tx\n\n", "line 2: empty word"},
        {"a\tx\t\ty\n", "line 1: empty field"},
        {"a\tx\t\n", "line 1: empty field"},
        {std::string("a\tx\0y\n", 6), "line 1: zero byte in the field"},
        {std::string("a\0b\tx\n", 6), "line 1: zero byte in the word"},
        {"b\tx\na\ty\nb\tz\n", "line 3: repeats the word of line 1"},
        {"", "the list holds no word"},
        {"a\n", ""},
        {"a\tx\nb\ty\n", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WriteError(c.list, dir.Path()), c.error) << c.list;
    }
}

TEST(DictPairToolTest, RefusesAHeapBeyondTheMappingLimit)
{
    WakeupTest::TempDir dir;
    const std::string field(55U << 20, 'x');
    std::vector<DictWord> words{{"b", {field}, 1}, {"a", {field}, 2}};
    std::string error;
    EXPECT_FALSE(WakeupTools::WriteDictPair(std::move(words), dir.File("t.dic"), dir.File("h"), error));
    EXPECT_EQ(error, "line 1: the heap passes the mapping limit of 104857600 bytes");
}
