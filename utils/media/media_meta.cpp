/*
 * Keeps typed values under string keys and moves them through a MediaParcel. Each value sits in a
 * MetaItem whose mType tells which field of mValue is in use; setters put a new item into mItems
 * through Store, and getters succeed only when the tag matches. Text is a strdup copy owned by its
 * item. Writing and reading a parcel follow the same order, the count first and then tag, key and
 * value for each item, so a change to one side needs the same change on the other.
 */
#include "media_parcel.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "utils/make_shared_no_throw.h"
#include "utils/wakeup_log.h"

namespace Quorla {
namespace Media {
namespace Utils {
namespace {
constexpr const char *LOG_TAG = "MediaMeta";
}  // namespace

// make_shared cannot take a deleter, so the item is allocated separately. Destroy is needed
// because delete alone would leave the strdup text allocated.
std::shared_ptr<MediaMeta::MetaItem> MediaMeta::MetaItem::Create()
{
    MetaItem *item = new (std::nothrow) MetaItem();
    if (item == nullptr) {
        return nullptr;
    }
    try {
        return std::shared_ptr<MetaItem>(item, Destroy);
    } catch (const std::bad_alloc &) {
        // The shared pointer has already handed the item to its deleter.
        return nullptr;
    }
}

void MediaMeta::MetaItem::Destroy(MetaItem *item)
{
    if (item == nullptr) {
        return;
    }
    if (item->mType == META_TYPE_STRING) {
        std::free(item->mValue.mString);
    }
    delete item;
}

std::shared_ptr<MediaMeta> MediaMeta::Create()
{
    return MakeSharedNoThrow<MediaMeta>();
}

MediaMeta::MediaMeta() = default;

MediaMeta::~MediaMeta() = default;

void MediaMeta::Destroy()
{
    mItems.clear();
}

// The returned pointer does not keep the item alive: it goes stale once the key gets a new item or
// the record is cleared. A null key counts as absent.
const MediaMeta::MetaItem *MediaMeta::Find(const char *key) const
{
    if (key == nullptr) {
        return nullptr;
    }
    auto it = mItems.find(key);
    return it == mItems.end() ? nullptr : it->second.get();
}

bool MediaMeta::ContainsKey(const char *key) const
{
    return Find(key) != nullptr;
}

// An existing key drops its old item for the new one, whatever type it had.
bool MediaMeta::Store(const std::string &key, const std::shared_ptr<MetaItem> &item)
{
    try {
        mItems[key] = item;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The member pointer picks the field to fill, and the caller must pair it with the right tag,
// since GetValue goes by the tag alone. The value goes into a fresh item, so if that cannot be
// allocated the held one is untouched.
template <typename T>
bool MediaMeta::SetValue(const char *key, int32_t type, T MetaValue::*field, T value)
{
    if (key == nullptr) {
        return false;
    }
    std::shared_ptr<MetaItem> item = MetaItem::Create();
    if (item == nullptr) {
        return false;
    }
    item->mType = type;
    item->mValue.*field = value;
    return Store(key, item);
}

bool MediaMeta::SetInt32(const char *key, int32_t value)
{
    return SetValue(key, META_TYPE_INT32, &MetaValue::mInt32, value);
}

bool MediaMeta::SetInt64(const char *key, int64_t value)
{
    return SetValue(key, META_TYPE_INT64, &MetaValue::mInt64, value);
}

bool MediaMeta::SetFloat(const char *key, float value)
{
    return SetValue(key, META_TYPE_FLOAT, &MetaValue::mFloat, value);
}

bool MediaMeta::SetDouble(const char *key, double value)
{
    return SetValue(key, META_TYPE_DOUBLE, &MetaValue::mDouble, value);
}

bool MediaMeta::SetString(const char *key, const char *value)
{
    if (key == nullptr || value == nullptr) {
        return false;
    }
    const MetaItem *held = Find(key);
    // Setting the text already held succeeds without allocating, and pointers got earlier from
    // GetString for this key stay valid. mString can be compared directly because a stored item
    // gets the string tag only after strdup has succeeded.
    if (held != nullptr && held->mType == META_TYPE_STRING && std::strcmp(held->mValue.mString, value) == 0) {
        return true;
    }
    // On any failure the key keeps what it held.
    std::shared_ptr<MetaItem> item = MetaItem::Create();
    if (item == nullptr) {
        return false;
    }
    // The copy is made before Store drops the old item, so value may point into text this record
    // holds.
    item->mValue.mString = strdup(value);
    if (item->mValue.mString == nullptr) {
        LOGE("fail to alloc mem for str\n");
        return false;
    }
    item->mType = META_TYPE_STRING;
    return Store(key, item);
}

// Nothing is converted: a number stored by SetInt32 is not found by GetInt64. On false, value is
// not written.
template <typename T>
bool MediaMeta::GetValue(const char *key, int32_t type, T MetaValue::*field, T &value) const
{
    const MetaItem *item = Find(key);
    if (item == nullptr || item->mType != type) {
        return false;
    }
    value = item->mValue.*field;
    return true;
}

bool MediaMeta::GetInt32(const char *key, int32_t &value) const
{
    return GetValue(key, META_TYPE_INT32, &MetaValue::mInt32, value);
}

bool MediaMeta::GetInt64(const char *key, int64_t &value) const
{
    return GetValue(key, META_TYPE_INT64, &MetaValue::mInt64, value);
}

bool MediaMeta::GetFloat(const char *key, float &value) const
{
    return GetValue(key, META_TYPE_FLOAT, &MetaValue::mFloat, value);
}

bool MediaMeta::GetDouble(const char *key, double &value) const
{
    return GetValue(key, META_TYPE_DOUBLE, &MetaValue::mDouble, value);
}

int MediaMeta::GetInt32WithDefault(const char *key, int defaultValue) const
{
    int32_t value = 0;
    return GetInt32(key, value) ? value : defaultValue;
}

// The text still belongs to the record: the caller must not free it, and it is gone once the key
// gets another item or the record is cleared.
bool MediaMeta::GetString(const char *key, const char *&value) const
{
    char *text = nullptr;
    if (!GetValue(key, META_TYPE_STRING, &MetaValue::mString, text)) {
        return false;
    }
    value = text;
    return true;
}

std::string MediaMeta::GetStringWithDefault(const char *key, const std::string &defaultValue) const
{
    std::string value = defaultValue;
    // value is a non-const string here, so overload resolution picks the version that fills it in
    // place, not this one again.
    GetStringWithDefault(key, value);
    return value;
}

void MediaMeta::GetStringWithDefault(const char *key, std::string &value) const
{
    const char *text = nullptr;
    if (GetString(key, text) && text != nullptr) {
        value = text;
    }
}

// Tags and numbers go to the parcel's byte buffer, keys and text values to its string list. An
// int32 item thus takes 8 bytes and one string, a string item 4 bytes and two strings.
bool MediaMeta::WriteItem(MediaParcel &parcel, const std::string &key, const MetaItem &item) const
{
    if (parcel.WriteInt32(item.mType) != PARCEL_OK || parcel.WriteCString(key.c_str()) != PARCEL_OK) {
        return false;
    }
    switch (item.mType) {
        case META_TYPE_INT32:
            return parcel.WriteInt32(item.mValue.mInt32) == PARCEL_OK;
        case META_TYPE_INT64:
            return parcel.WriteInt64(item.mValue.mInt64) == PARCEL_OK;
        case META_TYPE_FLOAT:
            return parcel.WriteFloat(item.mValue.mFloat) == PARCEL_OK;
        case META_TYPE_DOUBLE:
            return parcel.WriteDouble(item.mValue.mDouble) == PARCEL_OK;
        case META_TYPE_STRING:
            return parcel.WriteCString(item.mValue.mString) == PARCEL_OK;
        default:
            return false;
    }
}

// A failure part way does not take back the count and items already written, so the parcel then
// holds an incomplete record.
bool MediaMeta::WriteToMediaParcel(std::shared_ptr<MediaParcel> parcel)
{
    if (parcel == nullptr) {
        return false;
    }
    if (parcel->WriteInt32(static_cast<int32_t>(mItems.size())) != PARCEL_OK) {
        return false;
    }
    for (const auto &entry : mItems) {
        if (!WriteItem(*parcel, entry.first, *entry.second)) {
            return false;
        }
    }
    return true;
}

bool MediaMeta::ReadItemValue(const MediaParcel &parcel, MetaItem &item) const
{
    switch (item.mType) {
        case META_TYPE_INT32:
            return parcel.TryReadFixed(item.mValue.mInt32);
        case META_TYPE_INT64:
            return parcel.TryReadFixed(item.mValue.mInt64);
        case META_TYPE_FLOAT:
            return parcel.TryReadFixed(item.mValue.mFloat);
        case META_TYPE_DOUBLE:
            return parcel.TryReadFixed(item.mValue.mDouble);
        // Strings land here, as the caller has already refused tags outside the range from
        // META_TYPE_INT32 to META_TYPE_STRING.
        default: {
            std::string text;
            if (!parcel.TryReadCString(text)) {
                return false;
            }
            item.mValue.mString = strdup(text.c_str());
            if (item.mValue.mString == nullptr) {
                LOGE("read media parcel failed, strdup ret null");
                return false;
            }
            return true;
        }
    }
}

bool MediaMeta::ReadFromMediaParcel(std::shared_ptr<MediaParcel> parcel)
{
    if (parcel == nullptr) {
        LOGE("parcel is nullptr");
        return false;
    }
    // ReadInt32 gives 0 when there is no data, so an empty parcel reads as a record without items
    // and returns true. Items are added to those already held, and a later failure keeps the ones
    // stored before it.
    const int32_t count = parcel->ReadInt32();
    // Every item is read from the parcel's own data, so a count it cannot hold ends at the
    // first failed read.
    for (int32_t i = 0; i < count; ++i) {
        std::shared_ptr<MetaItem> item = MetaItem::Create();
        int32_t type = 0;
        std::string key;
        if (item == nullptr || !parcel->TryReadFixed(type) || !parcel->TryReadCString(key)) {
            return false;
        }
        if (type < META_TYPE_INT32 || type > META_TYPE_STRING) {
            LOGE("Should not be here, %{public}d", type);
            return false;
        }
        // The tag is set only once a value exists, so the deleter never frees an unset text.
        MetaItem value;
        value.mType = type;
        if (!ReadItemValue(*parcel, value)) {
            return false;
        }
        item->mType = value.mType;
        // This copies the pointer, so a text made by ReadItemValue now belongs to item, whose
        // deleter frees it even when Store fails.
        item->mValue = value.mValue;
        if (!Store(key, item)) {
            return false;
        }
    }
    return true;
}

}  // namespace Utils
}  // namespace Media
}  // namespace Quorla
