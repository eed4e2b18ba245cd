/*
 * Fills the command words, pinyins and phone ids of the drive-mode and PC-office rows. A JSON file
 * is tried first and checked strictly, from list sizes down to single phone ids. It is used as a
 * whole or not at all: a fault in either group sends both scenes back to the built-in tables.
 * Entries are appended while they are being checked, so a failed read can leave half-filled rows,
 * which the caller clears before it falls back.
 */
#include "enroll/wakeup_word_manager.h"

#include <fstream>
#include <stdexcept>

#include "cmd_word_tables.h"
#include "enroll_engine.h"
#include "utils/wakeup_log.h"
#include "wakeup_conf.h"

namespace AudioEngine {
namespace Enroll {
using namespace Wakeup;
namespace {
const char *const LOG_TAG = "VQX WakeupWordManager";
const char *const KEY_DRIVE_MODE = "driveMode";
const char *const KEY_PC_OFFICE = "pcOffice";
const char *const KEY_WORD_LIST = "cmd_word_list";
const char *const KEY_PINYIN_LIST = "cmd_pingyin_list";
const char *const KEY_PHONE_LIST = "cmd_phone_list";
constexpr uint32_t MIN_CMD_NUM = 1;
constexpr uint32_t MAX_CMD_NUM = 20;
// Bounds, both inclusive, on the phone ids of one command.
constexpr Json::ArrayIndex MIN_PHONE_NUM = 2;
constexpr Json::ArrayIndex MAX_PHONE_NUM = 100;

// A value of the wrong type anywhere in a group makes the whole file unusable.
class WrongType : public std::runtime_error {
public:
    WrongType() : std::runtime_error("wrong type") {}
};

// The size check alone is not enough: a JSON object with as many members as there are words passes
// it and is refused here.
const Json::Value &Element(const Json::Value &list, uint32_t index)
{
    if (!list.isArray() || index >= list.size()) {
        throw WrongType();
    }
    return list[index];
}

// JsonCpp's asString would turn a number such as 5 into "5", so the type is checked first.
std::string TextOf(const Json::Value &value)
{
    if (!value.isString()) {
        throw WrongType();
    }
    return value.asString();
}

std::vector<int32_t> PhonesOf(const Json::Value &list)
{
    std::vector<int32_t> phones;
    for (const Json::Value &id : list) {
        // isInt alone would accept 3.0, so the stored type is checked as well; isInt then refuses
        // integers outside the int range, such as 3000000000.
        bool integer = id.type() == Json::intValue || id.type() == Json::uintValue;
        if (!integer || !id.isInt()) {
            throw WrongType();
        }
        phones.push_back(id.asInt());
    }
    return phones;
}

Json::ArrayIndex ListSize(const Json::Value &group, const char *key)
{
    // A missing key and a null group both count as 0, which is below MIN_CMD_NUM and so makes the
    // group invalid.
    return group.isMember(key) ? group[key].size() : 0;
}

// Words and pinyins must have the same length N to compile, but phones is a vector and may be
// shorter. With 5 words and 4 phone lists the fifth gets an empty list, so index i means the same
// command in all three.
template <size_t N>
void AppendTable(WakeupWordInfo &row, const std::string (&words)[N], const std::string (&pinyins)[N],
    const std::vector<std::vector<int32_t>> &phones)
{
    for (size_t i = 0; i < N; ++i) {
        row.mWords.push_back(words[i]);
        row.mPinyins.push_back(pinyins[i]);
        row.mPhones.push_back(i < phones.size() ? phones[i] : std::vector<int32_t>());
    }
}
}  // namespace

// The owner is only pointed to, never deleted here, and must outlive this object.
WakeupWordManager::WakeupWordManager(EnrollEngine *owner) : mOwner(owner) {}

WakeupWordManager::~WakeupWordManager()
{
    mOwner = nullptr;
}

bool WakeupWordManager::InitWakeupWords(const std::string &dictPath, WakeupWordInfo *rows, const std::string &phrase)
{
    if (rows == nullptr) {
        return true;
    }
    mOwner->ClearWakeupWordInfo();
    if (!GetWakeupWordFromConf(dictPath, rows)) {
        LOGI("use default multicmds");
        // The file may have filled the drive-mode row before the PC-office group failed; without
        // this clear the defaults would be added behind those entries.
        mOwner->ClearWakeupWordInfo();
        FillDefaultWakeupWords(rows);
    }
    for (MultiSceneType scene : {MULTI_SCENE_NORMAL, MULTI_SCENE_DRIVE_MODE, MULTI_SCENE_PC_OFFICE}) {
        // Only mWords gets the phrase. A row with 3 commands ends with 4 words but 3 pinyins and 3
        // phone lists, so the last word has no partner at its index.
        rows[scene].mWords.push_back(phrase);
    }
    return true;
}

void WakeupWordManager::FillDefaultWakeupWords(WakeupWordInfo *rows)
{
    AppendTable(rows[MULTI_SCENE_DRIVE_MODE], DRV_CMD_WORD_LIST, DRV_CMD_PINGYIN_LIST, DRV_CMD_PHONE_LIST);
    AppendTable(rows[MULTI_SCENE_PC_OFFICE], PCOFFICE_CMD_WORD_LIST, PCOFFICE_CMD_PINGYIN_LIST,
        PCOFFICE_CMD_PHONE_LIST);
}

bool WakeupWordManager::GetWakeupWordFromConf(const std::string &dictPath, WakeupWordInfo *rows)
{
    if (dictPath.empty()) {
        LOGI("word conf file is not exit");
        return false;
    }
    std::ifstream file(dictPath + WakeupConf::GetMultiCmdsConf());
    if (!file.is_open()) {
        LOGI("get word from conf:open multicmd conf file fail");
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    bool parsed = false;
    // JsonCpp can throw instead of returning false, for example on very deep nesting; both count
    // as an unreadable file.
    try {
        parsed = Json::parseFromStream(builder, file, &root, &errors) && root.isObject();
    } catch (const std::exception &) {
        parsed = false;
    }
    if (!parsed) {
        LOGE("parse json error");
        return false;
    }
    if (!FillWakeupWord(MULTI_SCENE_DRIVE_MODE, root, rows)) {
        LOGI("get word from conf:get drvmode cmds");
        return false;
    }
    if (!FillWakeupWord(MULTI_SCENE_PC_OFFICE, root, rows)) {
        LOGI("get word from conf:get pcoffice cmds");
        return false;
    }
    return true;
}

bool WakeupWordManager::FillWakeupWord(MultiSceneType scene, Json::Value root, WakeupWordInfo *rows)
{
    const char *key = scene == MULTI_SCENE_DRIVE_MODE ? KEY_DRIVE_MODE : KEY_PC_OFFICE;
    // root is a copy, so the null member that this lookup adds for a missing key does not reach
    // the caller's document.
    Json::Value group = root.isObject() ? root[key] : Json::Value();
    // Other types are turned away before ListSize, because isMember accepts only an object or null
    // and would throw outside the try block below.
    if (!group.isNull() && !group.isObject()) {
        return false;
    }
    uint32_t n = ListSize(group, KEY_WORD_LIST);
    if (!CheckCmdListSize(n, group)) {
        return false;
    }
    try {
        // A false return and a WrongType exception mean the same to the caller: the group is
        // unusable.
        return FillWakeupWordEntries(group, n, rows[scene]);
    } catch (const std::exception &) {
        LOGE("fill word failed");
    }
    return false;
}

bool WakeupWordManager::FillWakeupWordEntries(const Json::Value &group, uint32_t n, WakeupWordInfo &row)
{
    for (uint32_t i = 0; i < n; ++i) {
        std::string word = TextOf(Element(group[KEY_WORD_LIST], i));
        if (word.empty()) {
            LOGW("fill word word is empty, return");
            return false;
        }
        // Added before the pinyin and phones are checked, so on failure the row can hold more
        // words than pinyins or phone lists.
        row.mWords.push_back(word);
        std::string pinyin = TextOf(Element(group[KEY_PINYIN_LIST], i));
        if (pinyin.empty()) {
            LOGW("fill word, pinyin is empty, return");
            return false;
        }
        row.mPinyins.push_back(pinyin);
        const Json::Value &phones = Element(group[KEY_PHONE_LIST], i);
        if (!phones.isArray()) {
            throw WrongType();
        }
        if (phones.size() < MIN_PHONE_NUM || phones.size() > MAX_PHONE_NUM) {
            LOGI("fill word, cmd list cmd_phone_list[%{public}d] is invalid", static_cast<int>(i));
            return false;
        }
        row.mPhones.push_back(PhonesOf(phones));
    }
    return true;
}

// Accepts 1 to 20 commands with all three lists equally long, so one index can run through them
// together. With 3 words, 3 pinyins and 2 phone lists the group is refused.
bool WakeupWordManager::CheckCmdListSize(uint32_t n, Json::Value group)
{
    bool valid = n >= MIN_CMD_NUM && n <= MAX_CMD_NUM && group.isObject() && ListSize(group, KEY_PINYIN_LIST) == n &&
        ListSize(group, KEY_PHONE_LIST) == n;
    if (!valid) {
        LOGI("fill word cmd list size:%{public}d", static_cast<int>(n));
    }
    return valid;
}

}  // namespace Enroll
}  // namespace AudioEngine
