#ifndef SEC_OUTPUT_WRITER_H
#define SEC_OUTPUT_WRITER_H

#include <cstddef>
#include <cstring>

// Destination of one formatted-output call: count characters including the terminator. Every
// character passes one room counter; the first one that does not fit marks the output full.
template <typename CharT>
class SecOutputWriter {
public:
    SecOutputWriter(CharT *dest, size_t count) : start_(dest), next_(dest), count_(count), room_(count) {}

    bool Put(CharT c)
    {
        if (room_ <= 1) {
            return MarkFull();
        }
        *next_++ = c;
        --room_;
        return true;
    }

    bool PutText(const CharT *text, size_t length)
    {
        if (length >= room_) {
            CopyRun(text, room_ == 0 ? 0 : room_ - 1);
            return MarkFull();
        }
        CopyRun(text, length);
        return true;
    }

    bool PutRepeated(CharT c, size_t times)
    {
        for (; times > 0; --times) {
            if (!Put(c)) {
                return false;
            }
        }
        return true;
    }

    bool IsFull() const { return full_; }

    // Terminates the text and gives the number of characters written.
    int Finish()
    {
        if (room_ > 0) {
            *next_ = 0;
        }
        return static_cast<int>(next_ - start_);
    }

    // Empties the destination after a format error.
    void Clear()
    {
        if (count_ > 0) {
            start_[0] = 0;
        }
    }

private:
    void CopyRun(const CharT *text, size_t length)
    {
        std::memcpy(next_, text, length * sizeof(CharT));
        next_ += length;
        room_ -= length;
    }

    bool MarkFull()
    {
        full_ = true;
        return false;
    }

    CharT *start_;
    CharT *next_;
    size_t count_;
    size_t room_;
    bool full_ = false;
};

#endif
