/*
 * Takes key lists through the double-array trie: they are built into an array of 32-bit cells,
 * saved, opened again and searched. Helpers turn file bytes into cells and back, so a test can
 * inspect a saved array or change one cell and open the result. The suffix-merging automaton and
 * the builder that encodes offsets are also driven directly. Refusal tests usually reset the log
 * capture, make the failing call, then check its result and the logged text, and some check that
 * the earlier array or file is intact.
 */
#include "darray_trie.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "utils/dict/darray_trie_builder.h"
#include "utils/dict/key_lists.h"
#include "utils/dict/sam_builder.h"
#include "utils/file_size_limit.h"
#include "vex_log.h"

using AudioEngine::Speech::Utils::DArrayTrie;
using AudioEngine::Speech::Utils::DArrayTrieBuilder;
using AudioEngine::Speech::Utils::SamBuilder;
using WakeupTest::KeyValues;

namespace {
// Children of a state sit at a common base xor their byte, so 256 cells have room for each byte
// value. In a file a block takes 256 * 4 = 1024 bytes.
constexpr uint32_t BLOCK_CELLS = 256;
// Cell layout behind the raw constants below: bits 0-7 are the label, bit 8 says the state has a
// value, bit 9 multiplies the offset by 256, bits 10-30 are the offset, and bit 31 marks a value
// cell whose other 31 bits are the value.
constexpr uint32_t VALID_ROOT = 1U << 10;  // offset 1

// A path that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Decodes little-endian by hand, so the host's byte order and alignment do not matter: bytes 00 04
// 00 00 become 0x400. One to three bytes left at the end are dropped.
std::vector<uint32_t> CellsOf(const std::string &bytes)
{
    std::vector<uint32_t> cells(bytes.size() / sizeof(uint32_t));
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data()) + i * sizeof(uint32_t);
        // The top byte is made unsigned before the shift, because as a promoted int a value of
        // 0x80 or more would run into the sign bit.
        cells[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    return cells;
}

// Inverse of CellsOf: each cast keeps the low byte of the shifted cell, lowest byte first.
std::string BytesOf(const std::vector<uint32_t> &cells)
{
    std::string bytes;
    for (uint32_t cell : cells) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>(cell >> shift));
        }
    }
    return bytes;
}

// A first block that passes the load checks: a root with offset 1, every other cell zero.
std::vector<uint32_t> ValidCells(size_t count)
{
    // The count must be at least 1, since cell 0 is written unconditionally.
    std::vector<uint32_t> cells(count, 0);
    cells[0] = VALID_ROOT;
    return cells;
}

// The map hands over unique keys in ascending order of unsigned bytes, the order Build insists on.
// Tests of duplicate or unordered keys therefore call Build themselves.
int BuildFrom(DArrayTrie &trie, const KeyValues &keyValues)
{
    std::vector<std::string> keys;
    std::vector<int32_t> values;
    for (const auto &entry : keyValues) {
        keys.push_back(entry.first);
        values.push_back(entry.second);
    }
    return trie.Build(keys.size(), keys, values.data());
}

// Every key finds its value; proper prefixes and other keys that are not stored find nothing.
void ExpectSameAs(const DArrayTrie &trie, const KeyValues &keyValues, uint32_t seed)
{
    // Mismatches are counted, so a broken trie gives one failure instead of thousands.
    size_t wrong = 0;
    for (const auto &entry : keyValues) {
        wrong += trie.Search(entry.first) != entry.second;
        // For a one-byte key this is the empty string, which must find nothing either.
        const std::string prefix = entry.first.substr(0, entry.first.size() - 1);
        wrong += keyValues.count(prefix) == 0 && trie.Search(prefix) != -1;
    }
    // Random probes of up to 6 bytes can coincide with stored keys; the count check skips those.
    for (const auto &entry : WakeupTest::RandomByteKeys(2000, seed, 6)) {
        wrong += keyValues.count(entry.first) == 0 && trie.Search(entry.first) != -1;
    }
    EXPECT_EQ(wrong, 0U);
}

// The cell indices a search of the key passes, the root first.
std::vector<uint32_t> PathOf(const DArrayTrie &trie, const std::vector<uint32_t> &cells, const std::string &key)
{
    // The path has one entry more than the key has bytes. Its last index is the state where the
    // key ends, not the cell that holds the value.
    std::vector<uint32_t> path{0};
    uint32_t index = 0;
    for (const char byte : key) {
        // From a root with offset 1, 'a' (0x61) leads to 0 ^ 1 ^ 0x61 = 0x60. The cast keeps bytes
        // of 0x80 and more from being sign-extended into the upper index bits. The index is not
        // bounds-checked, so the key must be stored in these cells.
        index ^= trie.GetCellOffset(cells[index]) ^ static_cast<uint8_t>(byte);
        path.push_back(index);
    }
    return path;
}

// GoogleTest creates a new fixture object per test, so neither files nor captured messages carry
// over.
class DArrayTrieTest : public testing::Test {
protected:
    bool HasError(const std::string &tag, const std::string &text) const
    {
        return mLog.Has(VEX_LOG_ERROR, tag, text);
    }

    WakeupTest::TempDir mDir;
    WakeupTest::LogCapture mLog;
};
}  // namespace

TEST_F(DArrayTrieTest, GeneratedListsRoundTripThroughBuildSaveAndOpen)
{
    const struct {
        const char *name;
        KeyValues keys;
    } lists[] = {
        {"random bytes", WakeupTest::RandomByteKeys(30000, 11, 24)},
        {"shared prefixes", WakeupTest::SharedPrefixKeys(20000, 12)},
        {"one byte", WakeupTest::OneByteKeys()},
        {"utf-8 words", [] {
             KeyValues keys;
             int32_t value = 0;
             for (const std::string &word : WakeupTest::DictionaryWords(20000, 13)) {
                 // The words are distinct, so every emplace inserts: the values run 7, 14, 21 up
                 // to 140000, while the map sorts the shuffled words.
                 keys.emplace(word, value += 7);
             }
             return keys;
         }()},
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.name);
        DArrayTrie built;
        ASSERT_EQ(BuildFrom(built, list.keys), 0);
        ExpectSameAs(built, list.keys, 21);

        const std::string path = mDir.File("trie.dic");
        ASSERT_EQ(built.Save(path), 0);
        const std::string bytes = ReadFile(path);
        // A saved array consists of whole blocks, and even a tiny one fills at least one.
        ASSERT_EQ(bytes.size() % (BLOCK_CELLS * sizeof(uint32_t)), 0U);
        ASSERT_GE(bytes.size(), BLOCK_CELLS * sizeof(uint32_t));
        EXPECT_TRUE(built.CheckCells(bytes.size() / sizeof(uint32_t), CellsOf(bytes).data()));

        DArrayTrie loaded;
        ASSERT_EQ(loaded.Open(path), 0);
        ExpectSameAs(loaded, list.keys, 22);

        // The layout must depend on the keys and values alone: a second build of the same list has
        // to give the same bytes.
        DArrayTrie rebuilt;
        ASSERT_EQ(BuildFrom(rebuilt, list.keys), 0);
        ASSERT_EQ(rebuilt.Save(mDir.File("again.dic")), 0);
        EXPECT_EQ(ReadFile(mDir.File("again.dic")), bytes);
    }
    EXPECT_FALSE(mLog.Has(""));
}

TEST_F(DArrayTrieTest, SmallKeySetsFindTheirValues)
{
    // In the first row "a" is a key and also a prefix of "ab", so its state has both a value and a
    // child. In the second the repeated "ab" keeps its first value, 1. The last two rows use the
    // ends of the value range, 0x7FFFFFFF and 0, and bytes above 0x7F, which must be ordered as
    // unsigned.
    const struct {
        std::vector<std::string> keys;
        std::vector<int32_t> values;
        KeyValues expected;
    } cases[] = {
        {{"a", "ab", "b"}, {1, 2, 3}, {{"a", 1}, {"ab", 2}, {"b", 3}, {"abc", -1}, {"", -1}, {"c", -1}}},
        {{"ab", "ab", "b"}, {1, 2, 3}, {{"ab", 1}, {"b", 3}, {"a", -1}}},
        {{"ab", "cb"}, {5, 5}, {{"ab", 5}, {"cb", 5}, {"b", -1}, {"c", -1}}},
        {{"max"}, {0x7FFFFFFF}, {{"max", 0x7FFFFFFF}, {"ma", -1}}},
        {{"\xff\xfe", "\xff\xff"}, {0, 1}, {{"\xff\xfe", 0}, {"\xff\xff", 1}, {"\xff", -1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.front());
        DArrayTrie trie;
        ASSERT_EQ(trie.Build(c.keys.size(), c.keys, c.values.data()), 0);
        for (const auto &entry : c.expected) {
            EXPECT_EQ(trie.Search(entry.first), entry.second) << entry.first;
        }
    }
}

TEST_F(DArrayTrieTest, EqualSuffixesShareOneCrossingState)
{
    // Shared: the root, the terminal of value 5, the state of "b" (both met twice, so crossings)
    // and the root's children "a" and "c".
    SamBuilder sam;
    ASSERT_EQ(sam.Insert("ab", 5), SamBuilder::INSERT_OK);
    ASSERT_EQ(sam.Insert("cb", 5), SamBuilder::INSERT_OK);
    ASSERT_TRUE(sam.Finish());
    EXPECT_EQ(sam.GetSize(), 5U);
    EXPECT_EQ(sam.GetCrossingNum(), 2U);
    // One of the root's two children is reached as its child and the other as that child's
    // brother. Both must lead to the same state id, whichever comes first.
    const uint32_t stateOfB = sam.GetChild(sam.GetChild(0));
    EXPECT_EQ(sam.GetChild(sam.GetBrother(sam.GetChild(0))), stateOfB);
    EXPECT_TRUE(sam.IsCrossing(stateOfB));

    SamBuilder distinct;
    ASSERT_EQ(distinct.Insert("ab", 5), SamBuilder::INSERT_OK);
    ASSERT_EQ(distinct.Insert("cb", 6), SamBuilder::INSERT_OK);
    ASSERT_TRUE(distinct.Finish());
    // Different values give different terminals, so the "b" states cannot merge either: the root,
    // two first letters, two "b" states and two terminals make 7.
    EXPECT_EQ(distinct.GetSize(), 7U);
    EXPECT_EQ(distinct.GetCrossingNum(), 0U);
}

// Past the limit a state id would no longer fit its cell (a wrapped id reads as "no child"),
// so the automaton refuses to grow instead of losing a subtree.
TEST_F(DArrayTrieTest, AutomatonRefusesCellsPastItsLimit)
{
    // Each key gets its own value, so nothing is shared: counted as in the previous test, that is
    // 1 + 4 * 3 = 13 states.
    const std::vector<std::string> keys = {"ab", "cb", "db", "eb"};
    SamBuilder whole;
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(whole.Insert(keys[i], static_cast<int32_t>(i + 1)), SamBuilder::INSERT_OK);
    }
    ASSERT_TRUE(whole.Finish());
    const uint64_t needed = whole.GetSize();
    // The exact size suffices. With one less every insert still succeeds and Finish runs out; with
    // 3 an Insert already does.
    const struct {
        uint64_t limit;
        bool built;
        bool refusedByInsert;
    } cases[] = {{needed, true, false}, {needed - 1, false, false}, {3, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        mLog.Reset();
        SamBuilder sam(c.limit);
        int code = SamBuilder::INSERT_OK;
        for (size_t i = 0; i < keys.size() && code == SamBuilder::INSERT_OK; ++i) {
            code = sam.Insert(keys[i], static_cast<int32_t>(i + 1));
        }
        EXPECT_EQ(code, c.refusedByInsert ? SamBuilder::INSERT_NO_MEMORY : SamBuilder::INSERT_OK);
        // The short circuit calls Finish only when no insert was refused.
        EXPECT_EQ(code == SamBuilder::INSERT_OK && sam.Finish(), c.built);
        EXPECT_EQ(HasError("SamBuilder", "alloc node failed!"), !c.built);
    }
}

TEST_F(DArrayTrieTest, BuildRefusalsKeepThePreviousArray)
{
    // The count is separate from the lists so that a row can contradict itself, as 3 does with two
    // keys. The pair "a", "" is also out of order, yet its length is reported, so that check comes
    // first. "ab" and "ab\0" are in order, which leaves only the null byte to refuse.
    const struct {
        uint64_t n;
        std::vector<std::string> keys;
        std::vector<int32_t> values;
        const char *tag;
        const char *message;
    } cases[] = {
        {0, {"a"}, {1}, "DArrayTrie", "keys num is zero!"},
        {1, {}, {1}, "DArrayTrie", "keys or values is nullptr!"},
        {3, {"a", "b"}, {1, 2, 3}, "DArrayTrie", "keys num 3 is more than the 2 keys"},
        {1, {"a"}, {-1}, "SamBuilder", "insert fail, negative value"},
        {2, {"a", ""}, {1, 2}, "SamBuilder", "insert fail, length is zero"},
        {1, {std::string("a\0b", 3)}, {1}, "SamBuilder", "insert fail, character is null"},
        {2, {"ab", std::string("ab\0", 3)}, {1, 2}, "SamBuilder", "insert fail, character is null"},
        {2, {"b", "a"}, {1, 2}, "SamBuilder", "insert fail, key is not in order"},
        {2, {"ab", "aa"}, {1, 2}, "SamBuilder", "insert fail, key is not in order"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        DArrayTrie trie;
        ASSERT_EQ(BuildFrom(trie, {{"kept", 9}}), 0);
        // Clears anything the successful build logged, so the message found below belongs to the
        // refused call.
        mLog.Reset();
        EXPECT_EQ(trie.Build(c.n, c.keys, c.values.data()), -1);
        EXPECT_TRUE(HasError(c.tag, c.message));
        EXPECT_EQ(trie.Search("kept"), 9);
    }
    DArrayTrie trie;
    const std::vector<std::string> keys{"a"};
    EXPECT_EQ(trie.Build(1, keys, nullptr), -1);
    EXPECT_TRUE(HasError("DArrayTrie", "keys or values is nullptr!"));

    DArrayTrieBuilder builder;
    const std::vector<int32_t> values{1, 2};
    // The builder has a separate code for a refused key, where the trie returns a plain -1.
    EXPECT_EQ(builder.Build(2, {"b", "a"}, values.data()), DArrayTrieBuilder::BUILD_KEY_REFUSED);
}

// Offsets are set at one step; 2^29 and more cannot be encoded and must fail the build rather
// than leave the cell pointing elsewhere.
TEST_F(DArrayTrieTest, OffsetsBeyondTheEncodingAreRefused)
{
    DArrayTrieBuilder builder;
    const std::vector<int32_t> values{1};
    ASSERT_EQ(builder.Build(1, {"a"}, values.data()), DArrayTrieBuilder::BUILD_OK);
    DArrayTrie reader;
    // Offsets up to 0x1FFFFF (21 bits) are stored as they are. Larger ones need a zero low byte
    // and are stored divided by 256: 0x200000 as 0x2000, and 0x1FFFFF00 as 0x1FFFFF, the maximum.
    // 0x200001 would lose its last bit, and 2^29 and 0xFFFFFF00 still exceed 21 bits after the
    // division.
    const struct {
        uint32_t offset;
        bool stored;
    } cases[] = {
        {0x1FFFFF, true}, {0x200000, true}, {0x1FFFFF00, true}, {0x200001, false}, {1U << 29, false},
        {0xFFFFFF00, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        // Cell 0 keeps what the previous case stored, so the reference copy is taken anew each
        // time.
        std::unique_ptr<uint32_t[]> before;
        ASSERT_TRUE(builder.CopyData(&before));
        mLog.Reset();
        EXPECT_EQ(builder.SetCellOffset(0, c.offset), c.stored);
        std::unique_ptr<uint32_t[]> after;
        ASSERT_TRUE(builder.CopyData(&after));
        if (c.stored) {
            EXPECT_EQ(reader.GetCellOffset(after[0]), c.offset);
            // The mask selects the label, bit 8 and bit 31; storing an offset may change only bits
            // 9 to 30.
            EXPECT_EQ(after[0] & 0x800001FFU, before[0] & 0x800001FFU);
        } else {
            EXPECT_EQ(after[0], before[0]);
            EXPECT_TRUE(HasError("DArrayTrieBuilder", "cannot be stored"));
        }
    }
    EXPECT_FALSE(builder.CopyData(nullptr));
}

TEST_F(DArrayTrieTest, CellAccessorsDecodeBothKinds)
{
    DArrayTrie trie;
    EXPECT_EQ(trie.GetCellLabel(0x80000061U), 0x80000061U);  // a value cell never matches a byte
    EXPECT_EQ(trie.GetCellLabel(0x00000461U), 0x61U);
    EXPECT_TRUE(trie.HasLeaf(0x100U));
    EXPECT_EQ(trie.GetCellOffset(5U << 10), 5U);
    // Bit 9 scales the offset by 256, so 5 reads as 1280.
    EXPECT_EQ(trie.GetCellOffset((5U << 10) | 0x200U), 5U << 8);
    EXPECT_EQ(trie.GetCellValue(0xFFFFFFFFU), 0x7FFFFFFF);
}

TEST_F(DArrayTrieTest, OpenAcceptsWholeBlocksWithAValidFirstBlock)
{
    // Sizes are rounded down to whole cells, so 1025 and 1027 bytes still count as 256 cells. 1028
    // bytes are 257 cells, not a whole number of blocks, and 1020 bytes are 255, less than one
    // block.
    const struct {
        size_t bytes;
        int result;
    } sizes[] = {{1024, 0}, {1025, 0}, {1027, 0}, {2048, 0}, {1028, -1}, {1020, -1}, {0, -1}};
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.bytes);
        // Makes one cell more than the rounded-down size, then cuts to the exact byte count: 1025
        // is cut from 257 cells, or 1028 bytes. The extra cell also gives ValidCells its required
        // cell 0 when the size is 0.
        std::string bytes = BytesOf(ValidCells(c.bytes / sizeof(uint32_t) + 1)).substr(0, c.bytes);
        DArrayTrie trie;
        EXPECT_EQ(trie.Open(mDir.Write("size.dic", bytes)), c.result);
        EXPECT_EQ(trie.IsArrayEmpty(), c.result != 0);
    }
    DArrayTrie missing;
    EXPECT_EQ(missing.Open(mDir.File("missing.dic")), -1);
}

TEST_F(DArrayTrieTest, FirstBlockChecksRefuseBadRootsAndOffsets)
{
    // The root needs a nonzero offset and may carry no label, bit 8 or bit 31. Offsets elsewhere
    // in the first block meet the same limit: 511 passes and 512 fails, also when bit 9 produces
    // it as 2 * 256. Cell 255 with all bits set is a value cell, so its bits are not read as an
    // offset.
    const struct {
        size_t index;
        uint32_t cell;
        bool accepted;
    } cases[] = {
        {0, 0, false}, {0, 512U << 10, false}, {0, 511U << 10, true}, {0, (1U << 10) | 0x200U, true},
        {0, VALID_ROOT | 0x80000000U, false}, {0, VALID_ROOT | 0x100U, false}, {0, VALID_ROOT | 0x01U, false},
        {0, VALID_ROOT | 0x80U, false}, {7, 512U << 10, false}, {7, 511U << 10, true},
        {255, 0xFFFFFFFFU, true}, {255, 2U << 10 | 0x200U, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << std::hex << c.cell);
        // Two blocks are 512 cells, so offset 511 cannot lead outside: for an index below 256,
        // index ^ 511 ^ byte is at most 511.
        std::vector<uint32_t> cells = ValidCells(2 * BLOCK_CELLS);
        cells[c.index] = c.cell;
        DArrayTrie trie;
        EXPECT_EQ(trie.CheckCells(cells.size(), cells.data()), c.accepted);
        EXPECT_EQ(trie.Open(mDir.Write("check.dic", BytesOf(cells))) == 0, c.accepted);
    }
    DArrayTrie trie;
    EXPECT_FALSE(trie.CheckCells(BLOCK_CELLS, nullptr));
}

TEST_F(DArrayTrieTest, FailedOpenKeepsTheLoadedArray)
{
    DArrayTrie source;
    ASSERT_EQ(BuildFrom(source, {{"first", 1}}), 0);
    ASSERT_EQ(source.Save(mDir.File("first.dic")), 0);
    std::vector<uint32_t> badRoot = ValidCells(BLOCK_CELLS);
    badRoot[0] = 0;

    DArrayTrie trie;
    ASSERT_EQ(trie.Open(mDir.File("first.dic")), 0);
    // The refusals have three causes: a root with offset 0, an absent file, and 3 bytes, which do
    // not fill one cell.
    for (const std::string &bad : {mDir.Write("bad.dic", BytesOf(badRoot)), mDir.File("missing.dic"),
             mDir.Write("short.dic", "xyz")}) {
        EXPECT_EQ(trie.Open(bad), -1);
        EXPECT_EQ(trie.Search("first"), 1);
    }
    trie.Clear();
    EXPECT_TRUE(trie.IsArrayEmpty());
    EXPECT_EQ(trie.Search("first"), -1);
    EXPECT_TRUE(HasError("DArrayTrie", "the array is empty"));
}

TEST_F(DArrayTrieTest, SaveRefusesAnEmptyTrieAndNeverLeavesACutFile)
{
    DArrayTrie empty;
    EXPECT_EQ(empty.Save(mDir.File("empty.dic")), -1);
    EXPECT_FALSE(std::filesystem::exists(mDir.File("empty.dic")));

    DArrayTrie trie;
    // 5000 keys with random values need far more than the 1024 cells that fit in 4096 bytes, so
    // the save below hits the limit.
    ASSERT_EQ(BuildFrom(trie, WakeupTest::RandomByteKeys(5000, 3, 12)), 0);
    const std::string path = mDir.Write("kept.dic", "old content");
    {
        WakeupTest::FileSizeLimit limit(4096);
        EXPECT_EQ(trie.Save(path), -1);
    }
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(trie.Save(mDir.File("no/such/dir.dic")), -1);
    EXPECT_EQ(trie.Save(mDir.Path()), -1);  // a directory cannot be replaced by the file
    // A partial file left by one of the failed saves under another extension would show up here.
    for (const auto &entry : std::filesystem::directory_iterator(mDir.Path())) {
        EXPECT_EQ(entry.path().extension(), ".dic") << entry.path();
    }
}

TEST_F(DArrayTrieTest, DamagedFilesNeverLeadASearchOutOfTheArray)
{
    const KeyValues keys = WakeupTest::RandomByteKeys(3000, 5, 10);
    DArrayTrie built;
    ASSERT_EQ(BuildFrom(built, keys), 0);
    ASSERT_EQ(built.Save(mDir.File("whole.dic")), 0);
    const std::string bytes = ReadFile(mDir.File("whole.dic"));
    const std::vector<uint32_t> cells = CellsOf(bytes);
    ASSERT_GT(cells.size(), 2 * BLOCK_CELLS);

    // A key whose path leaves the first block, where the load checks nothing.
    std::string key;
    std::vector<uint32_t> path;
    for (const auto &entry : keys) {
        path = PathOf(built, cells, entry.first);
        // A one-byte key never qualifies, because the entry before its last is the root at index
        // 0. Both cells must lie past the first block, since both are damaged below and Open has
        // to accept them.
        if (path.back() >= BLOCK_CELLS && path[path.size() - 2] >= BLOCK_CELLS) {
            key = entry.first;
            break;
        }
    }
    ASSERT_FALSE(key.empty());
    const uint32_t node = path[path.size() - 2];
    const uint32_t leaf = path.back();
    // The largest offset that needs no scaling. The array is far smaller than two million cells,
    // so an xor with a valid index lands outside: a leaf at 1000 gives 1000 ^ 0x1FFFFF = 2096151.
    const uint32_t far = 0x1FFFFF;
    const struct {
        uint32_t index;
        std::string message;
    } damages[] = {
        {node, "child index " + std::to_string(node ^ far ^ static_cast<uint8_t>(key.back())) + " out of the array"},
        {leaf, "value index " + std::to_string(leaf ^ far) + " out of the array"},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.message);
        std::vector<uint32_t> damaged = cells;
        // The label and bit 8 stay, so the search still accepts the cell and goes on to use the
        // new offset. Bit 9 is cleared, so that offset is read unscaled.
        damaged[damage.index] = (damaged[damage.index] & 0x1FFU) | (far << 10);
        DArrayTrie trie;
        ASSERT_EQ(trie.Open(mDir.Write("damaged.dic", BytesOf(damaged))), 0);
        mLog.Reset();
        EXPECT_EQ(trie.Search(key), -1);
        EXPECT_TRUE(HasError("DArrayTrie", damage.message));
    }

    // Cut to its first block: refused by the checks, or every search stays inside.
    DArrayTrie cut;
    if (cut.Open(mDir.Write("cut.dic", bytes.substr(0, BLOCK_CELLS * sizeof(uint32_t)))) == 0) {
        for (const auto &entry : keys) {
            const int found = cut.Search(entry.first);
            // Cutting may lose keys, but a key that is still found must have its own value.
            EXPECT_TRUE(found == -1 || found == entry.second) << entry.first;
        }
    }
}
