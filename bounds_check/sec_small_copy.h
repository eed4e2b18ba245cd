#ifndef SEC_SMALL_COPY_H
#define SEC_SMALL_COPY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Inline copies and fills of a few bytes. Each size class moves a head and a tail block that may
// overlap in the middle, so every length of the class costs the same two loads and stores. The
// fixed-size memcpy calls compile to single unaligned moves and keep the sanitizers quiet.
namespace SecSmallCopy {

constexpr size_t COPY_INLINE_MAX = 64;
constexpr size_t FILL_INLINE_MAX = 32;
// strcpy_s copies text and terminator inline up to this many bytes.
constexpr size_t STRING_INLINE_MAX = 32;

template <size_t BLOCK>
inline void CopyHeadTail(unsigned char *dest, const unsigned char *src, size_t count)
{
    unsigned char head[BLOCK];
    unsigned char tail[BLOCK];
    std::memcpy(head, src, BLOCK);
    std::memcpy(tail, src + count - BLOCK, BLOCK);
    std::memcpy(dest, head, BLOCK);
    std::memcpy(dest + count - BLOCK, tail, BLOCK);
}

// count in 1..COPY_INLINE_MAX; the areas must not overlap.
inline void Copy(void *dest, const void *src, size_t count)
{
    auto *to = static_cast<unsigned char *>(dest);
    const auto *from = static_cast<const unsigned char *>(src);
    if (count >= 32) {
        CopyHeadTail<32>(to, from, count);
    } else if (count >= 16) {
        CopyHeadTail<16>(to, from, count);
    } else if (count >= 8) {
        CopyHeadTail<8>(to, from, count);
    } else if (count >= 4) {
        CopyHeadTail<4>(to, from, count);
    } else if (count >= 2) {
        CopyHeadTail<2>(to, from, count);
    } else {
        *to = *from;
    }
}

template <size_t BLOCK>
inline void FillHeadTail(unsigned char *dest, uint64_t pattern, size_t count)
{
    unsigned char block[BLOCK];
    for (size_t offset = 0; offset < BLOCK; offset += sizeof(pattern)) {
        std::memcpy(block + offset, &pattern, BLOCK - offset < sizeof(pattern) ? BLOCK - offset : sizeof(pattern));
    }
    std::memcpy(dest, block, BLOCK);
    std::memcpy(dest + count - BLOCK, block, BLOCK);
}

// count in 1..FILL_INLINE_MAX.
inline void Fill(void *dest, unsigned char value, size_t count)
{
    auto *to = static_cast<unsigned char *>(dest);
    const uint64_t pattern = 0x0101010101010101ULL * value;
    if (count >= 16) {
        FillHeadTail<16>(to, pattern, count);
    } else if (count >= 8) {
        FillHeadTail<8>(to, pattern, count);
    } else if (count >= 4) {
        FillHeadTail<4>(to, pattern, count);
    } else if (count >= 2) {
        FillHeadTail<2>(to, pattern, count);
    } else {
        *to = value;
    }
}

}  // namespace SecSmallCopy

#endif
