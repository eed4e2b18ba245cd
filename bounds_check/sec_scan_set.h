#ifndef SEC_SCAN_SET_H
#define SEC_SCAN_SET_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bounds_check/sec_input_directive.h"

// The characters of one %[ conversion as a bit set: 256 bits on the stack for narrow formats,
// 65536 allocated bits for wide ones (characters from 0x10000 up never belong).
template <typename CharT>
class SecScanSet {
public:
    SecScanSet()
    {
        if constexpr (sizeof(CharT) == 1) {
            bits_ = local_;
        } else {
            allocated_.reset(new (std::nothrow) uint8_t[BIT_BYTES]);
            bits_ = allocated_.get();
        }
        if (bits_ != nullptr) {
            std::memset(bits_, 0, BIT_BYTES);
        }
    }

    bool IsUsable() const { return bits_ != nullptr; }

    // Reads the set at p (just after the '['): an optional '^', a ']' first as a member, ranges
    // (reversed ones add both ends and '-'), a '-' first, last or after a range as a member.
    // Leaves p after the closing ']'; false when the format ends first.
    bool Parse(const CharT *&p)
    {
        if (SecInput::FormatCode(*p) == '^') {
            negated_ = true;
            ++p;
        }
        bool first = true;
        bool havePrevious = false;
        uint32_t previous = 0;
        for (;; first = false) {
            const uint32_t c = SecInput::FormatCode(*p);
            if (c == 0) {
                return false;
            }
            ++p;
            if (c == ']' && !first) {
                return true;
            }
            const uint32_t next = SecInput::FormatCode(*p);
            if (c == '-' && havePrevious && next != ']' && next != 0) {
                AddRange(previous, next);
                ++p;
                havePrevious = false;
                continue;
            }
            Add(c);
            previous = c;
            havePrevious = true;
        }
    }

    bool Contains(uint64_t c) const
    {
        if (c >= CHARACTER_COUNT) {
            return false;
        }
        const bool member = (bits_[c >> 3] & (1U << (c & 7))) != 0;
        return member != negated_;
    }

private:
    static constexpr size_t CHARACTER_COUNT = sizeof(CharT) == 1 ? 256 : 65536;
    static constexpr size_t BIT_BYTES = CHARACTER_COUNT / 8;

    void Add(uint32_t c)
    {
        if (c < CHARACTER_COUNT) {
            bits_[c >> 3] = static_cast<uint8_t>(bits_[c >> 3] | (1U << (c & 7)));
        }
    }

    void AddRange(uint32_t from, uint32_t to)
    {
        if (from > to) {
            Add(from);
            Add(to);
            Add('-');
            return;
        }
        const uint32_t last = to < CHARACTER_COUNT ? to : CHARACTER_COUNT - 1;
        for (uint32_t c = from; c <= last; ++c) {
            Add(c);
        }
    }

    uint8_t local_[sizeof(CharT) == 1 ? BIT_BYTES : 1];
    std::unique_ptr<uint8_t[]> allocated_;
    uint8_t *bits_ = nullptr;
    bool negated_ = false;
};

#endif
