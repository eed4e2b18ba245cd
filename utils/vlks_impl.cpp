/*
 * Moves data between files or memory and a listener that does the actual encryption and
 * decryption. Both Encrypt forms bring their input into a shared buffer and meet in EncryptToFile,
 * which passes it to the listener and writes the result; Decrypt reads a file, passes it to the
 * listener and copies the result into the caller's buffer. One mutex is held for the whole of each
 * public operation, listener call included. The helpers take no lock themselves.
 */
#include "vlks_impl.h"

#include <cstring>
#include <fstream>

#include "utils/make_shared_no_throw.h"
#include "utils/raw_file_writer.h"
#include "utils/wakeup_log.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "VlksImpl";
// Bounds files read and buffers passed in. It also keeps sizes within int32_t, which the array
// allocation and Decrypt's return value rely on.
constexpr uint64_t MAX_CIPHER_BYTES = 104857600;  // 100 MiB
}  // namespace

// A null listener is accepted here; Encrypt and Decrypt then fail with -1 on each call.
VlksImpl::VlksImpl(std::shared_ptr<IVlksListener> listener) : mListener(std::move(listener))
{
}

VlksImpl::~VlksImpl() = default;

int32_t VlksImpl::Encrypt(const std::string inFile, const std::string outFile)
{
    // The mutex is not recursive, so the listener must not call Encrypt or Decrypt on this object
    // from its callbacks.
    std::lock_guard<std::mutex> lock(mMutex);
    if (inFile.empty() || outFile.empty()) {
        LOGE("in file or out file is empty");
        return -1;
    }
    if (mListener == nullptr) {
        LOGE("listener is nullptr");
        return -1;
    }
    std::shared_ptr<char> input;
    uint32_t inLen = 0;
    if (!ReadInput(inFile, input, inLen)) {
        return -1;
    }
    return EncryptToFile(input, inLen, outFile);
}

int32_t VlksImpl::Encrypt(uint8_t *buf, int32_t len, const std::string outFile)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mListener == nullptr) {
        LOGE("listener is nullptr");
        return -1;
    }
    // Testing len < 1 first keeps a negative length from reaching the unsigned cast.
    if (buf == nullptr || len < 1 || static_cast<uint64_t>(len) > MAX_CIPHER_BYTES) {
        LOGE("invalid buf, len %{public}d", len);
        return -1;
    }
    if (outFile.empty()) {
        LOGE("out file is empty");
        return -1;
    }
    std::shared_ptr<char> input = MakeSharedArrayNoThrow<char>(len);
    if (input == nullptr) {
        LOGE("org buffer is nullptr");
        return -1;
    }
    // The listener takes a shared buffer, so the bytes are copied and the caller keeps ownership
    // of buf.
    std::memcpy(input.get(), buf, static_cast<size_t>(len));
    return EncryptToFile(input, static_cast<uint32_t>(len), outFile);
}

// Expects the caller to hold the mutex and to have checked mListener, which is used here without a
// test. A listener that reports success but supplies no data is caught by WriteToFile.
int32_t VlksImpl::EncryptToFile(std::shared_ptr<char> input, uint32_t inLen, const std::string &outFile)
{
    std::shared_ptr<char> output;
    uint32_t outLen = 0;
    if (mListener->Encrypt(input, inLen, output, outLen) != 0) {
        LOGE("encrypt failed");
        return -1;
    }
    return WriteToFile(output, outLen, outFile);
}

// On entry len is the capacity of out; on success it becomes the decrypted size, which is also
// returned. If a file decrypts to 4080 bytes, a 4096-byte buffer gives 4080 in both places, while
// a 1024-byte buffer gives -1 and leaves len at 1024.
int32_t VlksImpl::Decrypt(const std::string inFile, uint8_t *out, uint32_t &len)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mListener == nullptr) {
        LOGE("listener is nullptr");
        return -1;
    }
    if (out == nullptr) {
        LOGE("out buf is nullptr");
        return -1;
    }
    if (inFile.empty()) {
        LOGE("in file is empty");
        return -1;
    }
    std::shared_ptr<char> input;
    uint32_t inLen = 0;
    if (!ReadInput(inFile, input, inLen)) {
        return -1;
    }
    std::shared_ptr<char> output;
    uint32_t outLen = 0;
    if (mListener->Decrypt(input, inLen, output, outLen) != 0) {
        LOGE("decrypt failed");
        return -1;
    }
    // Decrypted data longer than its input is refused. This also caps the size at
    // MAX_CIPHER_BYTES, so the cast of the return value cannot overflow.
    if (output == nullptr || outLen == 0 || outLen > inLen) {
        LOGE("decrypt buffer is invalid, decrypt size:%{public}u, org size:%{public}u", outLen, inLen);
        return -1;
    }
    // The caller's buffer, not the file, bounds what is written into it.
    if (outLen > len) {
        LOGE("out buf is too small, decrypt size:%{public}u, buf size:%{public}u", outLen, len);
        return -1;
    }
    std::memcpy(out, output.get(), outLen);
    len = outLen;
    return static_cast<int32_t>(outLen);
}

bool VlksImpl::ReadInput(const std::string &inFile, std::shared_ptr<char> &input, uint32_t &inLen)
{
    if (ReadFromFile(inFile, input, inLen) != 0) {
        LOGE("read from file failed");
        return false;
    }
    return true;
}

int32_t VlksImpl::ReadFromFile(const std::string path, std::shared_ptr<char> &buf, uint32_t &len)
{
    // Opening at the end lets tellg report the file size without a separate seek.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        LOGE("open input file failed");
        return -1;
    }
    const std::streamoff end = in.tellg();
    // A failed tellg gives -1, so this test covers that case together with empty and oversized
    // files.
    if (end <= 0 || static_cast<uint64_t>(end) > MAX_CIPHER_BYTES) {
        LOGE("size(%{public}u) is invalid", static_cast<uint32_t>(end < 0 ? 0 : end));
        return -1;
    }
    const uint32_t size = static_cast<uint32_t>(end);
    std::shared_ptr<char> data = MakeSharedArrayNoThrow<char>(static_cast<int32_t>(size));
    if (data == nullptr) {
        LOGE("Failed to allocate buffer");
        return -1;
    }
    // The position is still at the end after the size query; without this seek the read would get
    // nothing.
    in.seekg(0, std::ios::beg);
    in.read(data.get(), static_cast<std::streamsize>(size));
    // A file that shrank meanwhile must not hand unread bytes to the cipher.
    if (!in || in.gcount() != static_cast<std::streamsize>(size)) {
        LOGE("read input file failed");
        return -1;
    }
    // The outputs are set only after a complete read, so a failure leaves both as the caller
    // passed them.
    buf = data;
    len = size;
    return 0;
}

int32_t VlksImpl::WriteToFile(const std::shared_ptr<char> &buf, uint32_t len, const std::string path)
{
    if (len == 0 || buf == nullptr) {
        LOGE("buffer invalid");
        return -1;
    }
    switch (WriteRawFile(path, reinterpret_cast<const uint8_t *>(buf.get()), len)) {
        case RawWriteResult::OK:
            return 0;
        case RawWriteResult::OPEN_FAILED:
            LOGE("open file failed");
            return -1;
        default:
            LOGE("write file failed");
            return -1;
    }
}

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine
