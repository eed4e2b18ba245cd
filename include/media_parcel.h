#ifndef QUORLA_MEDIA_PARCEL_H
#define QUORLA_MEDIA_PARCEL_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wakeup_export.h"

namespace Quorla {
namespace Media {
namespace Utils {

// Bytes of a parcel's fixed area (480 KiB).
constexpr uint64_t MEDIA_PARCEL_CAPACITY = 491520;

// Status of the parcel's write, set and get operations.
enum ParcelStatus : int {
    PARCEL_OK = 0,
    PARCEL_NO_MEMORY = 1,
    PARCEL_INVALID_PARAM = 2,
    PARCEL_EMPTY = 4,
    PARCEL_COPY_FAILED = 5,
};

// Type tags of a record item.
enum MetaType : int32_t {
    META_TYPE_INT32 = 1,
    META_TYPE_INT64 = 2,
    META_TYPE_FLOAT = 3,
    META_TYPE_DOUBLE = 4,
    META_TYPE_STRING = 5,
};

// Native scalars in a fixed area, every value starting at a multiple of 4, and a separate list
// of strings. Reads advance their positions although they are const. Not locked.
class WAKEUP_EXPORT MediaParcel {
public:
    // Empty when the area cannot be obtained.
    static std::shared_ptr<MediaParcel> Create();
    MediaParcel();
    ~MediaParcel();
    MediaParcel(const MediaParcel &) = delete;
    MediaParcel &operator=(const MediaParcel &) = delete;

    int WriteInt32(int32_t value);
    int WriteInt64(int64_t value);
    int WriteFloat(float value);
    int WriteDouble(double value);
    int WriteCString(const char *text);
    // Padded with zero bytes to a multiple of 4.
    int WriteByteBuffer(const unsigned char *bytes, int length);

    // 0 when no whole value is left.
    int32_t ReadInt32() const;
    int64_t ReadInt64() const;
    float ReadFloat() const;
    double ReadDouble() const;
    // "" when no string is left.
    std::string ReadCString() const;
    // Points into the area; null when length is invalid or not that much is left.
    const unsigned char *ReadByteBuffer(int length) const;

    int SetData(const std::vector<uint8_t> &bytes);
    int GetData(std::vector<uint8_t> &out) const;
    int SetStrings(const std::vector<std::string> &strings);
    int GetStrings(std::vector<std::string> &out) const;

private:
    friend class MediaMeta;

    uint64_t Capacity() const;
    template <typename T>
    int WriteFixed(T value);
    // False, with the error line, when no whole value is left.
    template <typename T>
    bool TryReadFixed(T &value) const;
    template <typename T>
    T ReadFixed() const;
    bool TryReadCString(std::string &text) const;

    std::unique_ptr<uint8_t[]> mData;
    uint64_t mWritePos = 0;
    mutable uint64_t mReadPos = 0;
    std::vector<std::string> mStrings;
    mutable uint64_t mStringReadPos = 0;
};

// A record mapping text keys (byte-wise order) to typed values. Not locked.
class WAKEUP_EXPORT MediaMeta {
public:
    union MetaValue {
        int32_t mInt32;
        int64_t mInt64;
        float mFloat;
        double mDouble;
        char *mString;  // the item's own heap copy
    };

    struct MetaItem {
        int32_t mType = 0;
        MetaValue mValue = {};

        // A tag-0 item released through Destroy; empty when it cannot be made.
        static std::shared_ptr<MetaItem> Create();
        // Releases the text of a string item, then the item.
        static void Destroy(MetaItem *item);
    };

    static std::shared_ptr<MediaMeta> Create();
    MediaMeta();
    virtual ~MediaMeta();

    // Removes every item; the record stays usable.
    void Destroy();
    bool ContainsKey(const char *key) const;

    bool SetInt32(const char *key, int32_t value);
    bool SetInt64(const char *key, int64_t value);
    bool SetFloat(const char *key, float value);
    bool SetDouble(const char *key, double value);
    bool SetString(const char *key, const char *value);

    // False, value untouched, unless key holds a value of the getter's type.
    bool GetInt32(const char *key, int32_t &value) const;
    bool GetInt64(const char *key, int64_t &value) const;
    bool GetFloat(const char *key, float &value) const;
    bool GetDouble(const char *key, double &value) const;
    int GetInt32WithDefault(const char *key, int defaultValue) const;
    // The text stays valid until key is set again or the record is cleared.
    bool GetString(const char *key, const char *&value) const;
    std::string GetStringWithDefault(const char *key, const std::string &defaultValue) const;
    void GetStringWithDefault(const char *key, std::string &value) const;

    bool WriteToMediaParcel(std::shared_ptr<MediaParcel> parcel);
    // Adds the parcel's items to the record; stops at the first failed read or unknown tag.
    bool ReadFromMediaParcel(std::shared_ptr<MediaParcel> parcel);

private:
    template <typename T>
    bool SetValue(const char *key, int32_t type, T MetaValue::*field, T value);
    template <typename T>
    bool GetValue(const char *key, int32_t type, T MetaValue::*field, T &value) const;
    bool Store(const std::string &key, const std::shared_ptr<MetaItem> &item);
    const MetaItem *Find(const char *key) const;
    bool WriteItem(MediaParcel &parcel, const std::string &key, const MetaItem &item) const;
    // The next item of the parcel, or empty after a failed read (tag stays 0 for an unknown tag).
    bool ReadItemValue(const MediaParcel &parcel, MetaItem &item) const;

    std::map<std::string, std::shared_ptr<MetaItem>> mItems;
};

}  // namespace Utils
}  // namespace Media
}  // namespace Quorla

#endif
