#ifndef SEC_FLOAT_TEXT_H
#define SEC_FLOAT_TEXT_H

#include <cstddef>
#include <cstring>
#include <new>

// The characters of one floating field, terminated: 350 on the stack, then an allocated buffer
// that doubles. Everything written is wiped when the text is cleared and at the end of the call.
class SecFloatText {
public:
    SecFloatText() { local_[0] = 0; }
    ~SecFloatText() { Release(); }
    SecFloatText(const SecFloatText &) = delete;
    SecFloatText &operator=(const SecFloatText &) = delete;

    // False when the text cannot grow any more (or the allocation failed).
    bool Push(char c)
    {
        if (length_ + 1 >= capacity_ && !Grow()) {
            return false;
        }
        data_[length_++] = c;
        data_[length_] = 0;
        return true;
    }

    const char *Text() const { return data_; }
    size_t Length() const { return length_; }

    void Clear()
    {
        std::memset(data_, 0, length_ + 1);
        length_ = 0;
    }

private:
    static constexpr size_t LOCAL_CAPACITY = 350;
    static constexpr size_t MAX_CAPACITY = 107374180;

    bool Grow()
    {
        if (capacity_ > MAX_CAPACITY) {
            return false;
        }
        const size_t capacity = 2 * capacity_ + 1;
        char *grown = new (std::nothrow) char[capacity];
        if (grown == nullptr) {
            return false;
        }
        std::memcpy(grown, data_, length_ + 1);
        Release();
        data_ = grown;
        capacity_ = capacity;
        return true;
    }

    void Release()
    {
        if (length_ > 0) {
            std::memset(data_, 0, length_ + 1);
        }
        if (data_ != local_) {
            delete[] data_;
        }
    }

    char local_[LOCAL_CAPACITY];
    char *data_ = local_;
    size_t capacity_ = LOCAL_CAPACITY;
    size_t length_ = 0;
};

#endif
