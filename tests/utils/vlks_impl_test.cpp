/*
 * Checks a store that passes data through a cipher supplied as a listener and keeps the output in
 * files. One fixture uses a working XOR cipher for round trips, size limits and file errors; the
 * other uses a mock, which can return results a real cipher wouldn't. Failures return -1 and log a
 * line, and the tests check both, since the return value alone doesn't tell the causes apart.
 * Files live in a temporary directory that belongs to each test.
 */
#include "vlks_impl.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/file_size_limit.h"
#include "utils/xor_cipher.h"

using AudioEngine::Speech::Utils::IVlksListener;
using AudioEngine::Speech::Utils::VlksImpl;
using testing::_;
using testing::DoAll;
using testing::Return;
using testing::SetArgReferee;

namespace {
// Both calls return 0 for success and hand back their output through the last two reference
// parameters. An expectation that only returns a value leaves those two untouched.
class MockListener : public IVlksListener {
public:
    MOCK_METHOD(int32_t, Encrypt, (std::shared_ptr<char>, uint32_t, std::shared_ptr<char> &, uint32_t &), (override));
    MOCK_METHOD(int32_t, Decrypt, (std::shared_ptr<char>, uint32_t, std::shared_ptr<char> &, uint32_t &), (override));
};

// A file that can't be opened reads as an empty string, so a comparison with expected content
// fails instead of crashing.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<char> Bytes(const std::string &text)
{
    // A shared_ptr<char> would release with plain delete, which is wrong for memory from new[],
    // hence the array deleter. The bytes have no terminator, so their length must travel
    // separately.
    std::shared_ptr<char> bytes(new char[text.size()], std::default_delete<char[]>());
    std::memcpy(bytes.get(), text.data(), text.size());
    return bytes;
}

// Gives access to the string's own storage without a copy, so the string must outlive the call and
// not be resized during it.
uint8_t *Raw(std::string &text)
{
    return reinterpret_cast<uint8_t *>(text.data());
}

class VlksImplTest : public testing::Test {
protected:
    // Members are built in declaration order, so the cipher must stand before the store that
    // receives it. The test keeps its own reference in order to count the calls later.
    std::shared_ptr<WakeupTest::XorCipher> mCipher = std::make_shared<WakeupTest::XorCipher>();
    VlksImpl mStore{mCipher};
    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};

class VlksImplMockTest : public testing::Test {
protected:
    // Declared before the store for the same reason, and kept here so that tests can set
    // expectations on it.
    std::shared_ptr<MockListener> mListener = std::make_shared<MockListener>();
    VlksImpl mStore{mListener};
    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(VlksImplTest, BufferRoundTripThroughTheCipher)
{
    std::string plain = "sixteen bytes!!!";
    const std::string file = mDir.File("a.enc");
    ASSERT_EQ(mStore.Encrypt(Raw(plain), static_cast<int32_t>(plain.size()), file), 0);
    EXPECT_EQ(ReadFile(file), WakeupTest::XorCipher::Encrypted(plain));  // nothing but the output
    std::vector<uint8_t> out(32, 0);
    // Goes in as the room in the buffer and comes back as the number of decrypted bytes, which is
    // also the return value: 32 in, 16 out.
    uint32_t len = static_cast<uint32_t>(out.size());
    ASSERT_EQ(mStore.Decrypt(file, out.data(), len), 16);
    EXPECT_EQ(len, 16U);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 16), plain);
}

TEST_F(VlksImplTest, FileRoundTripThroughTheCipher)
{
    // The content starts with a zero byte, so the length 5 is given explicitly; a plain literal
    // would yield an empty string.
    const std::string plain = mDir.Write("plain.pcm", std::string("\x00\x01pcm", 5));
    const std::string file = mDir.File("plain.enc");
    ASSERT_EQ(mStore.Encrypt(plain, file), 0);
    EXPECT_EQ(ReadFile(file), WakeupTest::XorCipher::Encrypted(std::string("\x00\x01pcm", 5)));
    uint8_t out[5] = {};
    // The buffer is exactly as large as the content, which must be accepted.
    uint32_t len = sizeof(out);
    ASSERT_EQ(mStore.Decrypt(file, out, len), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 5), std::string("\x00\x01pcm", 5));
}

TEST_F(VlksImplTest, GrowingFileNeverOverrunsTheCallersBuffer)
{
    const std::string file = mDir.File("grows.enc");
    std::string first(16, 'a');
    ASSERT_EQ(mStore.Encrypt(Raw(first), 16, file), 0);
    // Only 16 is passed as the room although 24 bytes exist, so a write past the limit lands in
    // the guard and is seen without damaging other memory.
    std::vector<uint8_t> out(16 + 8, 0xEE);  // 16 usable bytes and a guard
    uint32_t len = 16;
    ASSERT_EQ(mStore.Decrypt(file, out.data(), len), 16);
    std::string second(64, 'b');
    ASSERT_EQ(mStore.Encrypt(Raw(second), 64, file), 0);
    out.assign(out.size(), 0xEE);
    len = 16;
    // The file now decrypts to 64 bytes while the caller still offers 16, as happens when it grows
    // after being measured. The call must refuse as a whole: a partial copy would change the 0xEE
    // pattern, and len has to stay at 16.
    EXPECT_EQ(mStore.Decrypt(file, out.data(), len), -1);
    EXPECT_TRUE(mLog.Has(6, "VlksImpl", "out buf is too small, decrypt size:64, buf size:16"));
    EXPECT_EQ(out, std::vector<uint8_t>(24, 0xEE));
    EXPECT_EQ(len, 16U);
}

TEST_F(VlksImplTest, InvalidArguments)
{
    std::string data = "data";
    const std::string file = mDir.File("x.enc");
    uint8_t out[8] = {};
    uint32_t len = sizeof(out);
    struct Case {
        std::function<int32_t()> call;
        std::string line;
    };
    // 104857601 is 100 * 1024 * 1024 + 1, one byte over what is accepted. The buffer behind it
    // holds only 4 bytes, so the length must be rejected before any data is read. Lambdas let the
    // different overloads share one table.
    const std::vector<Case> cases = {
        {[&] { return mStore.Encrypt("", file); }, "in file or out file is empty"},
        {[&] { return mStore.Encrypt(file, ""); }, "in file or out file is empty"},
        {[&] { return mStore.Encrypt(nullptr, 4, file); }, "invalid buf, len 4"},
        {[&] { return mStore.Encrypt(Raw(data), 0, file); }, "invalid buf, len 0"},
        {[&] { return mStore.Encrypt(Raw(data), -1, file); }, "invalid buf, len -1"},
        {[&] { return mStore.Encrypt(Raw(data), 104857601, file); }, "invalid buf, len 104857601"},
        {[&] { return mStore.Encrypt(Raw(data), 4, ""); }, "out file is empty"},
        {[&] { return mStore.Decrypt(file, nullptr, len); }, "out buf is nullptr"},
        {[&] { return mStore.Decrypt("", out, len); }, "in file is empty"},
    };
    for (const auto &c : cases) {
        mLog.Reset();
        EXPECT_EQ(c.call(), -1) << c.line;
        EXPECT_TRUE(mLog.Has(6, "VlksImpl", c.line)) << c.line;
    }
    // Bad arguments must be caught before any work is done: the cipher was never called and no
    // output file was created.
    EXPECT_EQ(mCipher->Calls(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(VlksImplTest, UnreadableInputFiles)
{
    const std::string empty = mDir.Write("empty", "");
    const std::string huge = mDir.File("huge");
    { std::ofstream create(huge); }
    // Extending the file this way sets its size without writing 100 MiB of data.
    std::filesystem::resize_file(huge, 104857601);  // sparse
    struct Case {
        std::string path;
        std::string line;
    };
    const Case cases[] = {{mDir.File("missing"), "open input file failed"}, {empty, "size(0) is invalid"},
        {huge, "size(104857601) is invalid"}};
    uint8_t out[8] = {};
    for (const auto &c : cases) {
        mLog.Reset();
        uint32_t len = sizeof(out);
        EXPECT_EQ(mStore.Decrypt(c.path, out, len), -1) << c.path;
        EXPECT_EQ(mStore.Encrypt(c.path, mDir.File("out.enc")), -1) << c.path;
        // Decrypting and encrypting a file must refuse the same inputs, so each message appears
        // twice: once per call.
        EXPECT_EQ(mLog.Count(c.line), 2U) << c.line;
        EXPECT_EQ(mLog.Count("read from file failed"), 2U);
    }
    EXPECT_EQ(mCipher->Calls(), 0);
}

TEST_F(VlksImplTest, OutputFileFailures)
{
    std::string data(100, 'x');
    // The parent directory doesn't exist and isn't created for the caller.
    EXPECT_EQ(mStore.Encrypt(Raw(data), 100, mDir.File("missing/dir.enc")), -1);
    EXPECT_TRUE(mLog.Has(6, "VlksImpl", "open file failed"));
    const std::string file = mDir.File("short.enc");
    // Stays in force until the test ends. Opening the file still works, but writing 100 bytes with
    // a limit of 10 fails part way.
    WakeupTest::FileSizeLimit limit(10);
    EXPECT_EQ(mStore.Encrypt(Raw(data), 100, file), -1);
    EXPECT_TRUE(mLog.Has(6, "VlksImpl", "write file failed"));
    // An incomplete file must not stay behind, or a later decrypt would take it for valid output.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(VlksImplTest, MetadataDecryptDoesNothing)
{
    std::string plain = "abc";
    const std::string file = mDir.File("m.enc");
    ASSERT_EQ(mStore.Encrypt(Raw(plain), 3, file), 0);
    uint8_t out[4] = {9, 9, 9, 9};
    uint32_t len = sizeof(out);
    // The overload with a fourth argument reports 0 and leaves buffer and length alone. Callers
    // must not read that 0 as decrypted data; the three-argument form returns the byte count.
    EXPECT_EQ(mStore.Decrypt(file, out, len, nullptr), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 9));
    EXPECT_EQ(len, 4U);
}

TEST(VlksImplNoListenerTest, EveryOperationNeedsAListener)
{
    WakeupTest::TempDir dir;
    WakeupTest::LogCapture log;
    VlksImpl store(nullptr);
    // The input exists and isn't empty, so the missing listener is the only reason for the calls
    // to fail.
    const std::string in = dir.Write("in", "abc");
    std::string data = "abc";
    uint8_t out[8] = {};
    uint32_t len = sizeof(out);
    EXPECT_EQ(store.Encrypt(in, dir.File("out")), -1);
    EXPECT_EQ(store.Encrypt(Raw(data), 3, dir.File("out")), -1);
    EXPECT_EQ(store.Decrypt(in, out, len), -1);
    EXPECT_EQ(log.Count("listener is nullptr"), 3U);
}

TEST_F(VlksImplMockTest, CipherFailures)
{
    std::string data = "abcd";
    const std::string encrypted = mDir.Write("in.enc", "wxyz");
    uint8_t out[8] = {};
    uint32_t len = sizeof(out);
    // The first call returns an error code, the second claims success but sets no output. Both
    // have to end in -1, so a result of 0 from the cipher isn't enough on its own. Neither may
    // leave a file.
    EXPECT_CALL(*mListener, Encrypt(_, 4, _, _)).WillOnce(Return(7)).WillOnce(Return(0));
    EXPECT_EQ(mStore.Encrypt(Raw(data), 4, mDir.File("a.enc")), -1);
    EXPECT_TRUE(mLog.Has("encrypt failed"));
    EXPECT_EQ(mStore.Encrypt(Raw(data), 4, mDir.File("a.enc")), -1);  // success with no output
    EXPECT_TRUE(mLog.Has("buffer invalid"));
    EXPECT_FALSE(std::filesystem::exists(mDir.File("a.enc")));
    EXPECT_CALL(*mListener, Decrypt(_, 4, _, _)).WillOnce(Return(-1));
    EXPECT_EQ(mStore.Decrypt(encrypted, out, len), -1);
    EXPECT_TRUE(mLog.Has("decrypt failed"));
}

TEST_F(VlksImplMockTest, DecryptedLengthIsComparedWithTheFile)
{
    const std::string encrypted = mDir.Write("in.enc", "wxyz");
    struct Case {
        std::shared_ptr<char> output;
        uint32_t outLen;
        int32_t result;
        const char *line;
    };
    // Decrypted data may not be longer than the 4 bytes in the file, nor empty, nor come with a
    // null pointer. The last row, exactly 4 bytes, is the largest accepted length, and its null
    // line marks success.
    const Case cases[] = {
        {Bytes("12345"), 5, -1, "decrypt buffer is invalid, decrypt size:5, org size:4"},
        {Bytes("1"), 0, -1, "decrypt buffer is invalid, decrypt size:0, org size:4"},
        {nullptr, 4, -1, "decrypt buffer is invalid, decrypt size:4, org size:4"},
        {Bytes("1234"), 4, 4, nullptr},
    };
    for (const auto &c : cases) {
        mLog.Reset();
        // Set anew in each round: the latest expectation is matched first, so an earlier one,
        // already used up, doesn't get in the way. Argument positions count from 0, so 2 and 3 are
        // the output pointer and its length.
        EXPECT_CALL(*mListener, Decrypt(_, 4, _, _))
            .WillOnce(DoAll(SetArgReferee<2>(c.output), SetArgReferee<3>(c.outLen), Return(0)));
        // Larger than any output in the table, so the refusals come from the comparison with the
        // file and not from a lack of room here.
        uint8_t out[8] = {};
        uint32_t len = sizeof(out);
        EXPECT_EQ(mStore.Decrypt(encrypted, out, len), c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(mLog.Has(6, "VlksImpl", c.line)) << c.line;
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 4), "1234");
        }
    }
}
