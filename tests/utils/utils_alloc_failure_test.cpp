// Each operation runs once per allocation it makes, with that allocation failing: it must report
// its error (or succeed), log, leak nothing and leave its object usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "key_store_utils.h"
#include "media_parcel.h"
#include "message_queue.h"
#include "support/alloc_failure/alloc_failure.h"
#include "utf_converter.h"
#include "utils/make_shared_no_throw.h"
#include "utils/string_util.h"
#include "utils/xor_cipher.h"

using AudioEngine::Speech::Utils::KeyStoreUtils;
using Quorla::Media::Utils::MediaMeta;
using Quorla::Media::Utils::MediaParcel;
using AudioEngine::Speech::Utils::Message;
using AudioEngine::Speech::Utils::MessageQueue;
using Quorla::Media::Utils::PARCEL_OK;
using AudioEngine::Speech::Utils::StringUtil;
using AudioEngine::Speech::Utils::UtfConverter;
using WakeupTest::AllocSafeLog;
namespace AllocFailure = WakeupTest::AllocFailure;

namespace {

// Longer than any small-string buffer, so copies of it allocate.
const std::string LONG_TEXT = "a text long enough to leave the small string buffer behind";

// Like the other operations here, returns whether the armed failure was hit. If it wasn't, the
// operation had all its memory and must have succeeded.
bool MessageCreation(uint64_t failAt, const AllocSafeLog &log)
{
    std::shared_ptr<Message> message;
    // Only the lambda runs with the failure armed. The result lives outside it, so the checks,
    // which may allocate too, run after the failure is no longer in force.
    const bool fired = WakeupTest::RunArmed(failAt, [&] { message = MakeSharedNoThrow<Message>(7u, 1, 2, LONG_TEXT.c_str()); });
    if (fired) {
        EXPECT_EQ(message, nullptr);
        EXPECT_TRUE(log.Has("Make shared bad alloc"));
    } else {
        EXPECT_NE(message, nullptr);
        EXPECT_EQ(message->mStrArg, LONG_TEXT);
    }
    return fired;
}

bool QueueSend(uint64_t failAt, const AllocSafeLog &log)
{
    // Enough pushes for the queue's storage to grow at least once.
    constexpr uint32_t PUSHES = 100;
    // One place more than the pushes, so the extra send at the end fits and a refused push can
    // only be due to the failed allocation.
    MessageQueue queue(PUSHES + 1);
    std::vector<std::shared_ptr<Message>> messages;
    // The messages are built before arming so that their own allocations aren't the ones that
    // fail. Numbers start at 1, which keeps 0 free for the message sent afterwards.
    for (uint32_t what = 1; what <= PUSHES; ++what) {
        messages.push_back(std::make_shared<Message>(what));
    }
    std::vector<uint32_t> sent;
    // Without the reserve, push_back in the armed block could allocate, and the failure would hit
    // this test's bookkeeping instead of the queue.
    sent.reserve(PUSHES);
    const bool fired = WakeupTest::RunArmed(failAt, [&] {
        for (const auto &message : messages) {
            if (queue.SendMsg(message)) {
                sent.push_back(message->mWhat);
            }
        }
    });
    // One failing allocation costs exactly one push. If it strikes at message 40, sent holds 1 to
    // 39 and 41 to 100, which is 99 entries.
    EXPECT_EQ(sent.size(), fired ? PUSHES - 1 : PUSHES);
    if (fired) {
        EXPECT_TRUE(log.Has("messagequeue push, bad alloc"));
    }
    // A refused push loses only its own message, and the queue keeps working.
    EXPECT_TRUE(queue.SendMsg(std::make_shared<Message>(0u)));
    // The survivors must come out in sending order with no gap or duplicate, and the late message
    // 0 after them.
    for (uint32_t what : sent) {
        EXPECT_EQ(queue.ReceiveMsg()->mWhat, what);
    }
    EXPECT_EQ(queue.ReceiveMsg()->mWhat, 0u);
    return fired;
}

bool QueueCreation(uint64_t failAt, const AllocSafeLog &)
{
    std::shared_ptr<MessageQueue> queue;
    const bool fired = WakeupTest::RunArmed(failAt, [&] { queue = MakeSharedNoThrow<MessageQueue>(4u); });
    // The result decides, not the failure: creation may survive a failed allocation, but then the
    // queue has to work. A null queue is acceptable only if the failure was really hit.
    if (queue != nullptr) {
        EXPECT_TRUE(queue->SendMsg(std::make_shared<Message>(3u)));
    } else {
        EXPECT_TRUE(fired);
    }
    return fired;
}

bool ParcelWrites(uint64_t failAt, const AllocSafeLog &)
{
    std::shared_ptr<MediaParcel> parcel;
    std::shared_ptr<MediaMeta> meta;
    bool written = false;
    const bool fired = WakeupTest::RunArmed(failAt, [&] {
        parcel = MediaParcel::Create();
        meta = MediaMeta::Create();
        // The chain stops at the first step that fails, and the null checks come first because the
        // later steps use both pointers. written is therefore true only if each step succeeded.
        written = parcel != nullptr && meta != nullptr && meta->SetString("key", LONG_TEXT.c_str()) &&
                  meta->SetInt32("number", 42) && meta->WriteToMediaParcel(parcel) &&
                  parcel->WriteCString(LONG_TEXT.c_str()) == PARCEL_OK;
    });
    EXPECT_TRUE(written || fired);
    // A write that reports success is checked by reading the data back, even when an allocation
    // failed on the way, so a silently shortened parcel would be noticed.
    if (written) {
        auto copy = MediaMeta::Create();
        EXPECT_TRUE(copy != nullptr && copy->ReadFromMediaParcel(parcel));
        // Starts as an empty string, not null, because building a std::string from a null pointer
        // is undefined if GetString leaves it untouched.
        const char *text = "";
        EXPECT_TRUE(copy != nullptr && copy->GetString("key", text));
        EXPECT_EQ(std::string(text), LONG_TEXT);
    }
    return fired;
}

bool ParcelReads(uint64_t failAt, const AllocSafeLog &)
{
    auto parcel = MediaParcel::Create();
    auto meta = MediaMeta::Create();
    // The parcel is filled before arming, so only creating the copy and reading into it can meet
    // the failure.
    EXPECT_TRUE(meta->SetString("key", LONG_TEXT.c_str()) && meta->WriteToMediaParcel(parcel));
    std::shared_ptr<MediaMeta> copy;
    bool read = false;
    const bool fired = WakeupTest::RunArmed(failAt, [&] {
        copy = MediaMeta::Create();
        read = copy != nullptr && copy->ReadFromMediaParcel(parcel);
    });
    EXPECT_TRUE(read || fired);
    if (read) {
        const char *text = nullptr;
        EXPECT_TRUE(copy->GetString("key", text));
        EXPECT_EQ(std::string(text), LONG_TEXT);
    }
    return fired;
}

bool JsonParse(uint64_t failAt, const AllocSafeLog &)
{
    // Nested objects, a long string and an array make the parser allocate for several kinds of
    // value. The text itself is built before arming.
    const std::string text = R"({"AsrParams": {"name": ")" + LONG_TEXT + R"(", "values": [1, 2.5, -3]}})";
    Json::Value root;
    bool parsed = false;
    const bool fired = WakeupTest::RunArmed(failAt, [&] { parsed = StringUtil::ParseJsonStr(text, root); });
    // A parse may fail only if the armed allocation was hit; one that reports success must also
    // have kept the long string whole.
    EXPECT_TRUE(parsed || fired);
    if (parsed) {
        EXPECT_EQ(root["AsrParams"]["name"].asString(), LONG_TEXT);
    }
    return fired;
}

bool Utf8To16And32(uint64_t failAt, const AllocSafeLog &)
{
    // Two three-byte characters in front of the ASCII text, so the conversions have real
    // multi-byte work to do.
    const std::string utf8 = "\xE5\xB0\x8F\xE8\x89\xBA" + LONG_TEXT;
    std::u16string utf16;
    std::wstring utf32;
    std::string back;
    bool converted = false;
    const bool fired = WakeupTest::RunArmed(failAt, [&] {
        converted = UtfConverter::Utf8ToUtf16(utf8, utf16) && UtfConverter::Utf16ToUtf8(utf16, back) &&
                    UtfConverter::Utf8ToUtf32(utf8, utf32);
    });
    EXPECT_TRUE(converted || fired);
    if (converted) {
        EXPECT_EQ(back, utf8);
        // Both characters lie in the basic plane, so UTF-16 and wide text have one element per
        // character and equal lengths: 2 + 58 = 60.
        EXPECT_EQ(utf32.size(), utf16.size());
    }
    return fired;
}

bool Utf32ToUtf8(uint64_t failAt, const AllocSafeLog &)
{
    const std::wstring utf32 = L"\u5C0F\u827A" + std::wstring(LONG_TEXT.begin(), LONG_TEXT.end());
    std::string utf8;
    // The array form demands four bytes of room per character, here 60 * 4 = 240, so 512 is ample
    // and a refusal can't come from the size check.
    char out[512] = {};
    uint32_t outLen = sizeof(out);
    bool converted = false;
    const bool fired = WakeupTest::RunArmed(failAt, [&] {
        converted = UtfConverter::Utf32ToUtf8(utf32, utf8) &&
                    UtfConverter::Utf32ToUtf8(utf32.c_str(), static_cast<uint32_t>(utf32.size()), out, outLen);
    });
    EXPECT_TRUE(converted || fired);
    if (converted) {
        // outLen now holds the bytes written, 6 + 58 = 64. The array isn't terminated by the call,
        // so the length has to be passed along.
        EXPECT_EQ(std::string(out, outLen), utf8);
    }
    return fired;
}

// Whatever allocation fails, an installed store is held by the handle that installed it: a
// stranger's release leaves it, the holder's release ends it.
bool KeyStoreInstall(uint64_t failAt, const AllocSafeLog &log)
{
    constexpr uint64_t HOLDER = 0x1000;
    constexpr uint64_t STRANGER = 0x3000;
    auto cipher = std::make_shared<WakeupTest::XorCipher>();
    const bool fired = WakeupTest::RunArmed(failAt, [&] { KeyStoreUtils::CreateInstance(HOLDER, cipher); });
    // The store is process-wide, so success is read from GetInstance after the armed block, not
    // from the creating call.
    const bool installed = KeyStoreUtils::GetInstance() != nullptr;
    EXPECT_TRUE(installed || fired);
    if (fired && !installed) {
        // Two different allocations can prevent the install, each with its own message; which one
        // appears depends on the one that failed.
        EXPECT_TRUE(log.Has("add key store handle failed") || log.Has("Make shared bad alloc"));
    }
    KeyStoreUtils::ReleaseInstance(STRANGER);
    EXPECT_EQ(KeyStoreUtils::GetInstance() != nullptr, installed);
    // Also runs when nothing was installed, where it must do no harm. It leaves no instance
    // behind, which the next run with another failing allocation relies on.
    KeyStoreUtils::ReleaseInstance(HOLDER);
    EXPECT_EQ(KeyStoreUtils::GetInstance(), nullptr);
    return fired;
}

class UtilsAllocFailureTest : public ::testing::TestWithParam<WakeupTest::AllocFailureRow> {};

TEST_P(UtilsAllocFailureTest, EveryAllocationFailingInTurnIsHandled)
{
    WakeupTest::RunAllocFailureRow(GetParam());
}

// An operation is exercised only if it has a row here; defining the function alone runs nothing.
INSTANTIATE_TEST_SUITE_P(Operations, UtilsAllocFailureTest,
    ::testing::Values(WakeupTest::AllocFailureRow{"MessageCreation", MessageCreation},
        WakeupTest::AllocFailureRow{"QueueSend", QueueSend}, WakeupTest::AllocFailureRow{"QueueCreation", QueueCreation},
        WakeupTest::AllocFailureRow{"ParcelWrites", ParcelWrites}, WakeupTest::AllocFailureRow{"ParcelReads", ParcelReads},
        WakeupTest::AllocFailureRow{"JsonParse", JsonParse}, WakeupTest::AllocFailureRow{"Utf8To16And32", Utf8To16And32},
        WakeupTest::AllocFailureRow{"Utf32ToUtf8", Utf32ToUtf8},
        WakeupTest::AllocFailureRow{"KeyStoreInstall", KeyStoreInstall}),
    WakeupTest::AllocFailureRowName);

}  // namespace
