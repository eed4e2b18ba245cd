/*
 * Runs the bounded scanning calls against real input sources: temporary files, a pipe, a child's
 * standard input and strings read under a chosen locale. The file tests write known bytes, open
 * them through one owning wrapper, then check the converted values and the file position, because
 * the next call on the same stream resumes there. The locale test switches the calling thread's
 * locale for its own scope and puts the old one back on exit.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <string>

#include <gtest/gtest.h>

#include "bounds_check.h"
#include "support/temp_dir.h"

namespace {

// Owns one stream for the length of a test. Opening may fail and leave null, so tests assert Get()
// before they scan or ask for a position. An object declared after its directory is destroyed
// first, so the stream closes before the directory object goes.
class ScanFile {
public:
    explicit ScanFile(const std::string &path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~ScanFile()
    {
        if (file_ != nullptr) {
            EXPECT_EQ(std::fclose(file_), 0);
        }
    }
    ScanFile(const ScanFile &) = delete;
    ScanFile &operator=(const ScanFile &) = delete;
    FILE *Get() const { return file_; }
    long Position() const { return std::ftell(file_); }

private:
    FILE *file_;
};

std::string WideBytes(const std::wstring &text)
{
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(SecInputStreamTest, FileScanSkipsTheMarkAndStopsJustAfterWhatItConsumed)
{
    WakeupTest::TempDir dir;
    // The literal is split so that the hex escape ends at BF and does not take in the digits 12.
    // The mark is 3 bytes and "12 word" is 7, which puts the position after the first scan at 10.
    ScanFile file(dir.Write("marked.txt", "\xEF\xBB\xBF" "12 word rest"));
    ASSERT_NE(file.Get(), nullptr);
    int n = 0;
    char word[8] = {};
    EXPECT_EQ(fscanf_s(file.Get(), "%d %s", &n, word, 8U), 2);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(word, "word");
    EXPECT_EQ(file.Position(), 10);
    char rest[8] = {};
    EXPECT_EQ(fscanf_s(file.Get(), "%s", rest, 8U), 1) << "the mark is skipped only at the start";
    EXPECT_STREQ(rest, "rest");
    EXPECT_EQ(fscanf_s(file.Get(), "%s", rest, 8U), -1);
}

TEST(SecInputStreamTest, FileFieldsCrossBlocksAndLongFloatTextsGrow)
{
    WakeupTest::TempDir dir;
    // The 25 sits behind 400 zeros, too small to change a double, so 1.0 is expected although all
    // 404 characters must be consumed. The word before it fills bytes 1020 to 1029 and so crosses
    // offset 1024.
    const std::string longFloat = "1." + std::string(400, '0') + "25";
    const std::string content = std::string(1020, ' ') + "abcdefghij " + longFloat + " 7";
    ScanFile file(dir.Write("blocks.txt", content));
    ASSERT_NE(file.Get(), nullptr);
    char word[16] = {};
    double value = 0;
    int last = 0;
    EXPECT_EQ(fscanf_s(file.Get(), "%s %lf", word, 16U, &value), 2);
    EXPECT_STREQ(word, "abcdefghij");
    EXPECT_EQ(value, 1.0);
    EXPECT_EQ(file.Position(), static_cast<long>(content.size() - 2));
    EXPECT_EQ(fscanf_s(file.Get(), "%d", &last), 1);
    EXPECT_EQ(last, 7);
}

TEST(SecInputStreamTest, PipeIsReadCharacterByCharacter)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "31 x";
    ASSERT_EQ(write(fds[1], text, sizeof(text) - 1), static_cast<ssize_t>(sizeof(text) - 1));
    // Closing the write end lets a reader meet the end of input after the 4 bytes instead of
    // waiting for more.
    ASSERT_EQ(close(fds[1]), 0);
    FILE *in = fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    int n = 0;
    EXPECT_EQ(fscanf_s(in, "%d", &n), 1);
    EXPECT_EQ(n, 31);
    char c = 0;
    EXPECT_EQ(fscanf_s(in, " %c", &c, 1U), 1) << "the character after the number stayed in the pipe";
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(std::fclose(in), 0);
}

TEST(SecInputStreamTest, StandardInputIsReadInAChild)
{
    WakeupTest::TempDir dir;
    const std::string path = dir.Write("stdin.txt", "5 six");
    // The child replaces its own stdin, which leaves the test process's stream alone. It ends with
    // _exit so that no destructor or exit handler copied from the parent runs; status 10 means the
    // reopen failed, 11 a wrong scan.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (std::freopen(path.c_str(), "r", stdin) == nullptr) {
            _exit(10);
        }
        int n = 0;
        char word[4] = {};
        const int result = scanf_s("%d %s", &n, word, 4U);
        _exit(result == 2 && n == 5 && std::strcmp(word, "six") == 0 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SecInputStreamTest, WideFileHoldsNativeUnitsAfterItsMark)
{
    WakeupTest::TempDir dir;
    // The number straddles the end of the first block.
    const std::wstring text = L"\xFEFF" + std::wstring(254, L' ') + L"4321 \x4e2d\x6587 z";
    ScanFile file(dir.Write("wide.txt", WideBytes(text)));
    ASSERT_NE(file.Get(), nullptr);
    int n = 0;
    wchar_t word[4] = {};
    EXPECT_EQ(fwscanf_s(file.Get(), L"%d %ls", &n, word, 4U), 2);
    EXPECT_EQ(n, 4321);
    EXPECT_EQ(std::wstring(word), L"\x4e2d\x6587");
    // Of 264 units the last two, a space and z, stay unread: 262 units of wchar_t size, the mark
    // included.
    EXPECT_EQ(file.Position(), static_cast<long>((text.size() - 2) * sizeof(wchar_t)));
}

TEST(SecInputStreamTest, RefusesNullFileAndFormat)
{
    int n = 0;
    EXPECT_EQ(fscanf_s(nullptr, "%d", &n), -1);
    EXPECT_EQ(fwscanf_s(nullptr, L"%d", &n), -1);
    EXPECT_EQ(fscanf_s(stdin, nullptr), -1);
    EXPECT_EQ(scanf_s(nullptr), -1);
    EXPECT_EQ(wscanf_s(nullptr), -1);
    EXPECT_EQ(swscanf_s(nullptr, L"%d", &n), -1);
    EXPECT_EQ(swscanf_s(L"1", nullptr), -1);
}

// The multibyte step follows the calling thread's locale; numbers never do.
class ThreadLocale {
public:
    explicit ThreadLocale(const char *name) : locale_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
    {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            previous_ = uselocale(locale_);
        }
    }
    ~ThreadLocale()
    {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            // The old locale goes back first, because a locale must not be freed while a thread
            // still uses it.
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    ThreadLocale(const ThreadLocale &) = delete;
    ThreadLocale &operator=(const ThreadLocale &) = delete;
    bool Active() const { return locale_ != static_cast<locale_t>(nullptr); }

private:
    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

TEST(SecInputStreamTest, MultibyteTargetsFollowTheThreadLocale)
{
    ThreadLocale utf8("C.UTF-8");
    if (!utf8.Active()) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    wchar_t wide[4] = {};
    EXPECT_EQ(sscanf_s("\xE4\xB8\xAD\xE6\x96\x87 x", "%ls", wide, 4U), 1);
    EXPECT_EQ(std::wstring(wide), L"\x4e2d\x6587");
    EXPECT_EQ(sscanf_s("\xE4\xB8 x", "%ls", wide, 4U), 1) << "a broken sequence stores '?'";
    EXPECT_EQ(std::wstring(wide), L"?");
    char narrow[8] = {};
    // The first U+3000 is skipped as white space, the second is kept: 3 + 3 + 1 bytes and the
    // terminator fill all 8.
    EXPECT_EQ(swscanf_s(L"\x3000\x4e2d\x3000z", L"%s", narrow, 8U), 1) << "wide white space by the locale";
    EXPECT_STREQ(narrow, "\xE4\xB8\xAD\xE3\x80\x80z") << "only space and tab to carriage return end the field";
    EXPECT_EQ(swscanf_s(L"\x4e2d\x6587", L"%s", narrow, 6U), 0) << "bytes count against the size";
    EXPECT_STREQ(narrow, "");
    double value = 0;
    EXPECT_EQ(sscanf_s("2.5", "%lf", &value), 1);
    EXPECT_EQ(value, 2.5);
}

}  // namespace
