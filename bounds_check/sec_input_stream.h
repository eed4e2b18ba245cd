#ifndef SEC_INPUT_STREAM_H
#define SEC_INPUT_STREAM_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

// The input of one formatted-scan call: a string in memory, a file read in blocks, or a stream
// read character by character (the standard input, or a file whose position cannot be told).
// Characters come out as their unsigned code; END marks the end of input.
template <typename CharT>
class SecInputStream {
public:
    using Unit = int64_t;
    static constexpr Unit END = -1;

    SecInputStream(const CharT *text, size_t length) : kind_(Kind::STRING), text_(text), remaining_(length) {}

    SecInputStream(FILE *file, bool isStandardInput)
        : kind_(isStandardInput ? Kind::CHARACTERS : Kind::BLOCKS), file_(file)
    {
        // The engine reads ahead and seeks back at the end: no other reader may come between.
        flockfile(file_);
    }

    ~SecInputStream()
    {
        if (file_ != nullptr) {
            funlockfile(file_);
        }
    }

    SecInputStream(const SecInputStream &) = delete;
    SecInputStream &operator=(const SecInputStream &) = delete;

    // Inlined into the engines' character loops; the file paths stay out of line.
    __attribute__((always_inline)) Unit Get()
    {
        if (remaining_ > 0) {
            --remaining_;
            ++consumed_;
            return CodeOf(*text_++);
        }
        return kind_ == Kind::STRING ? END : GetFromFile();
    }

    // Gives back the character just read; END and a missing character are ignored.
    void UnGet(Unit c)
    {
        if (c < 0) {
            return;
        }
        if (kind_ == Kind::CHARACTERS) {
            PushBack(c);
            return;
        }
        --text_;
        ++remaining_;
        --consumed_;
    }

    // Leaves a block-read file just after the last character consumed; false when that fails.
    bool Finish()
    {
        if (kind_ != Kind::BLOCKS || block_ == nullptr || (atEnd_ && remaining_ == 0 && carry_ == 0)) {
            // Nothing read ahead: the file already stands where the scan ended.
            return true;
        }
        const off_t position = start_ + static_cast<off_t>(consumed_ * sizeof(CharT));
        return fseeko(file_, position, SEEK_SET) == 0;
    }

private:
    enum class Kind { STRING = 1, BLOCKS = 2, CHARACTERS = 4 };

    static constexpr size_t BLOCK_BYTES = 1024;
    // A wide unit split by a block end is carried over to the next block: whole units of the
    // block plus the carry.
    static constexpr size_t CARRY_BYTES = sizeof(CharT) - 1;
    static constexpr size_t BLOCK_UNITS = (BLOCK_BYTES + CARRY_BYTES) / sizeof(CharT) + 1;

    static Unit CodeOf(CharT c)
    {
        if constexpr (sizeof(CharT) == 1) {
            return static_cast<unsigned char>(c);
        } else {
            return static_cast<uint32_t>(c);
        }
    }

    __attribute__((noinline)) Unit GetFromFile()
    {
        if (kind_ == Kind::BLOCKS) {
            if (FillBlock()) {
                --remaining_;
                ++consumed_;
                return CodeOf(*text_++);
            }
            if (kind_ == Kind::BLOCKS) {
                return END;
            }
        }
        return ReadCharacter();
    }

    Unit ReadCharacter()
    {
        if constexpr (sizeof(CharT) == 1) {
            const int c = getc_unlocked(file_);
            return c == EOF ? END : c;
        } else {
            const wint_t c = fgetwc_unlocked(file_);
            return c == WEOF ? END : static_cast<uint32_t>(c);
        }
    }

    void PushBack(Unit c)
    {
        if constexpr (sizeof(CharT) == 1) {
            ungetc(static_cast<int>(c), file_);
        } else {
            ungetwc(static_cast<wint_t>(c), file_);
        }
    }

    // Reads the next block; false at the end of the file, and when the file has to be read
    // character by character because its position cannot be told.
    bool FillBlock()
    {
        if (atEnd_ || (block_ == nullptr && !StartBlocks())) {
            return false;
        }
        auto *bytes = reinterpret_cast<unsigned char *>(block_.get());
        std::memmove(bytes, bytes + unitsInBlock_ * sizeof(CharT), carry_);
        const size_t read = fread(bytes + carry_, 1, BLOCK_BYTES, file_);
        if (read < BLOCK_BYTES) {
            atEnd_ = true;  // end of file or a read error: either way the input ends here
        }
        const size_t total = carry_ + read;
        unitsInBlock_ = total / sizeof(CharT);
        carry_ = total % sizeof(CharT);
        text_ = block_.get();
        remaining_ = unitsInBlock_;
        if (firstBlock_) {
            firstBlock_ = false;
            SkipMark();
        }
        return remaining_ > 0;
    }

    bool StartBlocks()
    {
        const off_t start = ftello(file_);
        if (start < 0) {
            kind_ = Kind::CHARACTERS;
            return false;
        }
        block_.reset(new (std::nothrow) CharT[BLOCK_UNITS]);
        if (block_ == nullptr) {
            atEnd_ = true;  // no block, no input
            return false;
        }
        start_ = start;
        firstBlock_ = start == 0;
        return true;
    }

    // A byte-order mark at the start of the file is not part of the text.
    void SkipMark()
    {
        if constexpr (sizeof(CharT) == 1) {
            static constexpr unsigned char UTF8_MARK[] = {0xEF, 0xBB, 0xBF};
            if (remaining_ >= sizeof(UTF8_MARK) && std::memcmp(text_, UTF8_MARK, sizeof(UTF8_MARK)) == 0) {
                Skip(sizeof(UTF8_MARK));
            }
        } else {
            if (remaining_ > 0 && (text_[0] == 0xFEFF || text_[0] == 0xFFFE)) {
                Skip(1);
            }
        }
    }

    void Skip(size_t units)
    {
        text_ += units;
        remaining_ -= units;
        consumed_ += units;
    }

    Kind kind_;
    const CharT *text_ = nullptr;
    size_t remaining_ = 0;
    FILE *file_ = nullptr;
    std::unique_ptr<CharT[]> block_;
    size_t unitsInBlock_ = 0;
    size_t carry_ = 0;
    off_t start_ = 0;
    size_t consumed_ = 0;  // units handed out from blocks, the mark included
    bool firstBlock_ = false;
    bool atEnd_ = false;
};

#endif
