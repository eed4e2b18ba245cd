/*
 * Exercises two factories that turn a failed allocation or a length error into a null shared
 * pointer plus an error line, while an exception of another type passes through. Tracked supplies
 * the failures: its counters are static and shared by the tests, so a test that uses it calls
 * Reset before the factory. A LogCapture is created ahead of the call whose line it must hold.
 * Results are judged by the returned pointer, the logged text and the balance of constructions
 * against destructions.
 */
#include "utils/make_shared_no_throw.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/log_capture.h"
#include "unit_constants.h"

using WakeupTest::LogCapture;

namespace {

// Counts constructions and destructions; the constructor can be told to throw.
struct Tracked {
    static int built;
    static int destroyed;
    // One-based number of the construction that throws. Zero disables the failure, because built +
    // 1 starts at 1.
    static int throwAt;
    static bool throwLength;
    Tracked()
    {
        // The check comes before the increment, so built counts only finished objects. With
        // throwAt at 4, three constructions succeed and the fourth throws while built is still 3.
        if (built + 1 == throwAt) {
            if (throwLength) {
                throw std::length_error("too long");
            }
            throw std::bad_alloc();
        }
        ++built;
    }
    // Runs only for objects whose constructor finished, so after a failed array the two counters
    // must be equal.
    ~Tracked() { ++destroyed; }
    static void Reset(int at, bool length)
    {
        built = 0;
        destroyed = 0;
        throwAt = at;
        throwLength = length;
    }
};
int Tracked::built = 0;
int Tracked::destroyed = 0;
int Tracked::throwAt = 0;
bool Tracked::throwLength = false;

// A constructor failure and the line it must leave.
struct FailureCase {
    // False makes Tracked throw std::bad_alloc, true makes it throw std::length_error.
    bool length;
    const char *message;
};

struct ThrowsOther {
    ThrowsOther() { throw std::runtime_error("other"); }
};

TEST(MakeSharedNoThrowTest, ConstantsHoldTheirValues)
{
    using namespace AudioEngine::Speech::Utils;
    // The value equals 500 * 1024 * 1024. It caps the number of elements, not their total size in
    // bytes.
    EXPECT_EQ(MAX_SHARED_ARRAY_SIZE, 524288000);
    EXPECT_EQ(MB_PER_KB, 1024);
    EXPECT_EQ(KB_PER_B, 1024);
    EXPECT_EQ(H_PER_MIN, 60);
    EXPECT_EQ(MIN_PER_S, 60);
    EXPECT_EQ(S_PER_MS, 1000);
    EXPECT_EQ(MS_PER_US, 1000);
    EXPECT_EQ(US_PER_NS, 1000);
}

TEST(MakeSharedNoThrowTest, ArrayCountOutsideLimitsIsRefused)
{
    // The cap itself is allowed, so MAX_SHARED_ARRAY_SIZE + 1 is the first count refused at the
    // upper end, and 0 is the first at the lower end.
    for (int32_t count : {0, -1, MAX_SHARED_ARRAY_SIZE + 1, INT32_MIN}) {
        SCOPED_TRACE(count);
        LogCapture logs;
        EXPECT_EQ(MakeSharedArrayNoThrow<char>(count), nullptr);
        EXPECT_TRUE(logs.Has(6, "TRY_CATCH_UTILS", "Make shared array size is error"));
    }
}

// True when the only line logged is text, written from the named factory.
bool OnlyLineFrom(const LogCapture &logs, const std::string &function, const std::string &text)
{
    auto records = logs.Records();
    // rfind with position 0 is a prefix test, and the added "<" ends the function name where its
    // template arguments start. Requiring a single record ties the prefix and the text to the same
    // line.
    return records.size() == 1 && records[0].text.rfind(function + "<", 0) == 0 && logs.Has(text);
}

TEST(MakeSharedNoThrowTest, LinesNameTheirFactory)
{
    {
        LogCapture logs;
        EXPECT_EQ(MakeSharedArrayNoThrow<char>(0), nullptr);
        EXPECT_TRUE(OnlyLineFrom(logs, "MakeSharedArrayNoThrow", "Make shared array size is error"));
    }
    Tracked::Reset(1, false);
    LogCapture logs;
    EXPECT_EQ(MakeSharedNoThrow<Tracked>(), nullptr);
    EXPECT_TRUE(OnlyLineFrom(logs, "MakeSharedNoThrow", "Make shared bad alloc"));
}

// Elements so large that the array's byte size cannot be represented: the request fails
// before any storage is taken, and the process goes on.
struct Huge {
    unsigned char bytes[1ULL << 40];
};

TEST(MakeSharedNoThrowTest, ArrayTooLargeToAllocateIsAnEmptyResult)
{
    LogCapture logs;
    // The count passes the cap check, so the failure has to come from the size: 500 * 2^20
    // elements of 2^40 bytes make 500 * 2^60 bytes, more than 64 bits can hold.
    EXPECT_EQ(MakeSharedArrayNoThrow<Huge>(MAX_SHARED_ARRAY_SIZE), nullptr);
    EXPECT_TRUE(OnlyLineFrom(logs, "MakeSharedArrayNoThrow", "Make shared array bad alloc"));
}

TEST(MakeSharedNoThrowTest, ArrayAtTheCapIsAllocated)
{
    LogCapture logs;
    auto array = MakeSharedArrayNoThrow<unsigned char>(MAX_SHARED_ARRAY_SIZE);
    ASSERT_NE(array, nullptr);
    // Writing the last element shows that the storage reaches the full count.
    array.get()[MAX_SHARED_ARRAY_SIZE - 1] = 1;
    EXPECT_TRUE(logs.Records().empty());
}

TEST(MakeSharedNoThrowTest, ObjectConstructorFailuresBecomeEmptyResults)
{
    for (const FailureCase &c :
        {FailureCase{false, "Make shared bad alloc"}, FailureCase{true, "Make shared length error"}}) {
        SCOPED_TRACE(c.message);
        Tracked::Reset(1, c.length);
        LogCapture logs;
        EXPECT_EQ(MakeSharedNoThrow<Tracked>(), nullptr);
        EXPECT_TRUE(logs.Has(6, "TRY_CATCH_UTILS", c.message));
    }
    // Only the two allocation-related exception types are absorbed; a std::runtime_error from the
    // constructor must reach the caller.
    EXPECT_THROW(MakeSharedNoThrow<ThrowsOther>(), std::runtime_error);
}

TEST(MakeSharedNoThrowTest, PartlyBuiltArrayReleasesWhatWasBuilt)
{
    for (const FailureCase &c :
        {FailureCase{false, "Make shared array bad alloc"}, FailureCase{true, "Make shared array length error"}}) {
        SCOPED_TRACE(c.message);
        // Construction stops at the fourth of ten elements, so three finished ones must be
        // destroyed before the null result is returned.
        Tracked::Reset(4, c.length);
        LogCapture logs;
        EXPECT_EQ(MakeSharedArrayNoThrow<Tracked>(10), nullptr);
        EXPECT_EQ(Tracked::built, 3);
        EXPECT_EQ(Tracked::destroyed, 3);
        EXPECT_TRUE(logs.Has(6, "TRY_CATCH_UTILS", c.message));
    }
}

TEST(MakeSharedNoThrowTest, ArrayElementsLiveUntilTheLastOwnerLetsGo)
{
    Tracked::Reset(0, false);
    auto array = MakeSharedArrayNoThrow<Tracked>(5);
    ASSERT_NE(array, nullptr);
    auto second = array;
    // The second owner still holds the array, so dropping the first must destroy nothing; the five
    // destructors run when the last owner goes.
    array.reset();
    EXPECT_EQ(Tracked::destroyed, 0);
    second.reset();
    EXPECT_EQ(Tracked::destroyed, 5);
}

TEST(MakeSharedNoThrowTest, ObjectsAreValueInitialisedAndTakeArguments)
{
    struct Plain {
        int a;
        double b;
    };
    // Plain has no constructor, so its members are zero only if the factory value-initialises the
    // object. Default initialisation would leave them indeterminate.
    auto plain = MakeSharedNoThrow<Plain>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->a, 0);
    EXPECT_EQ(plain->b, 0.0);
    // The arguments must reach the count-and-character constructor, which gives "xxx"; brace
    // initialisation would prefer the initializer-list constructor instead.
    auto text = MakeSharedNoThrow<std::string>(3, 'x');
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "xxx");
}

}  // namespace
