#ifndef WAKEUP_CHARACTOR_HANDLER_H
#define WAKEUP_CHARACTOR_HANDLER_H

#include <pthread.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "wakeup_export.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

// Process-wide tables over all UTF-16 units: half-width/full-width pairs and a class per unit.
// Users hold the instance they fetched for the length of one use: a release by another thread
// then only drops the shared reference, and the next fetch builds a fresh instance.
class WAKEUP_EXPORT CharactorHandler {
public:
    enum CharClass : uint8_t {
        CHAR_CLASS_ORDINARY = 0,
        CHAR_CLASS_PUNCTUATION = 1,  // punctuation or symbol
        CHAR_CLASS_PLACE_NAME = 2,   // 省, 市, 县, ...
    };

    // Null only when the instance cannot be allocated.
    static std::shared_ptr<CharactorHandler> GetInstance();
    static void ReleaseInstance();

    CharactorHandler();
    ~CharactorHandler() = default;
    CharactorHandler(const CharactorHandler &) = delete;
    CharactorHandler &operator=(const CharactorHandler &) = delete;

    void InitCharMap();
    // Digits, half- or full-width, with the full-width ，．／％ between them; empty text is true.
    bool IsPureDigit(const std::u16string &text) const;
    // ASCII and full-width letters mixed with punctuation; empty text is true.
    bool IsAllAlphabet(const std::u16string &text) const;
    // Moves a unit with a zero byte into U+D900..U+DAFF so that no byte of it is zero.
    void Map2NonZero(char16_t &unit) const;

private:
    static constexpr size_t UNIT_COUNT = 0x10000;

    bool IsLoneSymbol(const std::u16string &text) const;

    static std::shared_ptr<CharactorHandler> charHandleInstance;
    static pthread_mutex_t mLock;

    std::array<uint16_t, UNIT_COUNT> mHalfToFull;
    std::array<uint16_t, UNIT_COUNT> mFullToHalf;
    std::array<uint8_t, UNIT_COUNT> mCharClass;
};

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

#endif
