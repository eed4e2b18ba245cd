// The word-phone index and the id-to-phone text on arbitrary files: the index mapped and asked
// for the words the first bytes name, the same bytes read as an id-to-phone text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "phone_util.h"
#include "word_phone_indexer.h"

using AudioEngine::Speech::Utils::PhoneUtil;
using AudioEngine::Speech::Utils::WordPhoneIndexer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = WakeupFuzz::WriteFuzzFile("index.bin", data, size);
    WordPhoneIndexer indexer;
    if (indexer.Init(path)) {
        std::vector<WordPhoneIndexer::Pronunciation> phones;
        for (size_t i = 0; i < size && i < 8; ++i) {
            indexer.Word2Phones(static_cast<int8_t>(data[i]), phones);
        }
        indexer.Word2Phones(INT32_MAX, phones);
        indexer.UnInit();
    }
    std::vector<std::string> id2Phone;
    PhoneUtil::ReadId2Phone(path, id2Phone);
    return 0;
}
