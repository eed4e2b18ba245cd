// The key/value parcel reader on an arbitrary parcel: the first byte splits the data into the
// scalar area and the string list (texts separated by zero bytes); the record reads the items,
// then a second parcel over the same data is read value by value as the last bytes choose.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media_parcel.h"

using Quorla::Media::Utils::MediaMeta;
using Quorla::Media::Utils::MediaParcel;

namespace {

std::shared_ptr<MediaParcel> MakeParcel(const std::vector<uint8_t> &area, const std::vector<std::string> &strings)
{
    auto parcel = MediaParcel::Create();
    if (parcel == nullptr || parcel->SetData(area) != 0 || parcel->SetStrings(strings) != 0) {
        return nullptr;
    }
    return parcel;
}

void ReadValues(const MediaParcel &parcel, const uint8_t *choices, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        switch (choices[i] % 7) {
            case 0: parcel.ReadInt32(); break;
            case 1: parcel.ReadInt64(); break;
            case 2: parcel.ReadFloat(); break;
            case 3: parcel.ReadDouble(); break;
            case 4: parcel.ReadCString(); break;
            case 5: parcel.ReadByteBuffer(static_cast<int8_t>(choices[i])); break;
            default: parcel.ReadByteBuffer(choices[i] * 64); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const size_t areaSize = size == 1 ? 0 : data[0] % size;
    std::vector<uint8_t> area(data + 1, data + 1 + (areaSize < size - 1 ? areaSize : size - 1));
    std::vector<std::string> strings;
    std::string current;
    for (size_t i = 1 + area.size(); i < size; ++i) {
        if (data[i] == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    strings.push_back(current);

    auto parcel = MakeParcel(area, strings);
    auto meta = MediaMeta::Create();
    if (parcel != nullptr && meta != nullptr && meta->ReadFromMediaParcel(parcel)) {
        auto copy = MediaParcel::Create();
        if (copy != nullptr) {
            meta->WriteToMediaParcel(copy);
        }
    }
    auto values = MakeParcel(area, strings);
    if (values != nullptr) {
        const size_t choices = size < 32 ? size : 32;
        ReadValues(*values, data + size - choices, choices);
    }
    return 0;
}
