// The audio intake of a recognition's first buffer: the pre-filter's untouched head, the head
// read 4 bytes later with the border offset, and the headset header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kws_script.h"
#include "support/log_capture.h"
#include "vpr_script.h"
#include "wakeup_engine_fixture.h"

namespace {
using namespace AudioEngine::Wakeup;
using AudioEngine::Speech::Asr::Testing::KwsScript;
using AudioEngine::Speech::Asr::Testing::ScopedKwsScript;
using AudioEngine::Vpr::Testing::ScopedVprScript;
using WakeupTest::DspHead;

bool SameBytes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, size_t from, size_t to)
{
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(from), a.begin() + static_cast<std::ptrdiff_t>(to),
        b.begin() + static_cast<std::ptrdiff_t>(from));
}

struct FilterRow {
    const char *name;
    bool iirEnable;
    int32_t frameBytes;
    size_t firstBytes;
    size_t untouched;  // leading bytes of the first buffer the filter leaves as they are
};

const FilterRow FILTER_ROWS[] = {
    {"FilterOff", false, 320, 960, 960},
    {"FirstBufferOf640", true, 2, 640, 640},
    {"FirstBufferOf641", true, 1, 641, 641},
    {"FirstBufferOf642", true, 2, 642, 640},
    {"FirstBufferOf960", true, 320, 960, 640},
};

void PrintTo(const FilterRow &row, std::ostream *out)
{
    *out << row.name;
}

class WakeupEngineFilterTest : public WakeupTest::WakeupEngineFixture, public testing::WithParamInterface<FilterRow> {
protected:
    ScopedKwsScript mKwsScript;
    ScopedVprScript mVprScript;
};

// The filter works in place on the host's buffer: the first buffer keeps its first 640 bytes
// (the head), and is not filtered at all below 642 bytes; later buffers are filtered whole.
TEST_P(WakeupEngineFilterTest, FirstBufferKeepsItsHead)
{
    const FilterRow &row = GetParam();
    mParams.mFrameBytes = row.frameBytes;
    InitEngine(row.iirEnable ? std::vector<std::string> {"iir_enable"} : std::vector<std::string> {});
    StartRecognition();
    std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
    WakeupTest::WriteHead(audio, DspHead());
    std::vector<uint8_t> first(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(row.firstBytes));
    const std::vector<uint8_t> firstAsGiven = first;
    ASSERT_EQ(mEngine->WritePCM(first.data(), static_cast<uint32_t>(first.size())), 0);
    EXPECT_TRUE(SameBytes(first, firstAsGiven, 0, row.untouched));
    EXPECT_EQ(SameBytes(first, firstAsGiven, row.untouched, first.size()), row.untouched == first.size());
    // A later buffer from the middle of the word.
    std::vector<uint8_t> later(audio.begin() + 12800, audio.begin() + 12800 + 640);
    const std::vector<uint8_t> laterAsGiven = later;
    ASSERT_EQ(mEngine->WritePCM(later.data(), static_cast<uint32_t>(later.size())), 0);
    EXPECT_EQ(later == laterAsGiven, !row.iirEnable);
}

INSTANTIATE_TEST_SUITE_P(Rows, WakeupEngineFilterTest, testing::ValuesIn(FILTER_ROWS),
    [](const testing::TestParamInfo<FilterRow> &info) { return std::string(info.param.name); });

class WakeupEngineHeadTest : public WakeupTest::WakeupEngineFixture {
protected:
    ScopedKwsScript mKwsScript;
    ScopedVprScript mVprScript;
};

// With the border offset the head's fields lie 4 bytes later; the record shows the word border
// and the echo energy of the head that was read.
TEST_F(WakeupEngineHeadTest, BorderOffsetMovesTheHead)
{
    struct Case {
        bool borderOffset;
        size_t headStart;
    };
    for (const Case &c : {Case {false, 0}, Case {true, 4}}) {
        SCOPED_TRACE(c.headStart);
        TearDown();
        mEngine = std::make_unique<WakeupTest::TestWakeupEngine>();
        mListener = std::make_shared<WakeupTest::RecordingListener>();
        mParams.mResPath = mRes.Path() + "/x";
        InitEngine(c.borderOffset ? std::vector<std::string> {"border_offset"} : std::vector<std::string> {});
        KwsScript::QueueEndMarkAnswer({{KWS2_NOTIFY_FINAL_RESULT, 0, 0, WakeupTest::WakeupResultText()}});
        StartRecognition();
        std::vector<uint8_t> audio = WakeupTest::SyntheticWord();
        DspHead decoy;
        decoy.start = 10;
        decoy.end = 60;
        WakeupTest::WriteHead(audio, decoy);
        DspHead head;
        head.start = 50;
        head.end = 120;
        head.echoEnergy = -1234;
        WakeupTest::WriteHead(audio, head, c.headStart);
        Feed(audio);
        mEngine->SetParameter("end_of_pcm");
        ASSERT_TRUE(mListener->WaitFor(EVENT_WAKEUP_RESULT));
        Json::Value report = WakeupTest::ParseJson(mListener->Of(EVENT_WAKEUP_RESULT)[0].text);
        EXPECT_EQ(report["VexEventWakeupInfo"]["EchoSignalEnergy"].asInt(), -1234);
        EXPECT_EQ(report["VexEventWakeupInfo"]["SignalAngle"].asInt(), 0);
        EXPECT_EQ(report["VprInfo"]["BeginFrame"].asInt(), 50);
    }
}

// In the headset scene the first buffer carries a 64-byte header in front of whole frames;
// nothing of the scene's audio is kept in the two-second buffer.
TEST_F(WakeupEngineHeadTest, HeadsetFirstBufferNeedsItsHeader)
{
    InitEngine({"multi_cmds", R"({"WakeupScene": 3})"});
    ASSERT_EQ(mEngine->Scene(), 3);
    StartRecognition();
    struct Case {
        size_t bytes;
        int result;
        const char *log;
    };
    const Case cases[] = {
        {64, ERR_FAILED, "headset first buf size(64) is invalid"},
        {64 + 100, ERR_FAILED, "buf size(100) is invalid"},
        {64 + 320, ERR_OK, nullptr},
        {320, ERR_OK, nullptr},  // later buffers have no header
        {64 + 320, ERR_FAILED, "buf size(384) is invalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        WakeupTest::LogCapture logs;
        std::vector<uint8_t> buffer(c.bytes, 1);
        EXPECT_EQ(mEngine->WritePCM(buffer.data(), static_cast<uint32_t>(buffer.size())), c.result);
        if (c.log != nullptr) {
            EXPECT_TRUE(logs.Has(c.log));
        }
        EXPECT_EQ(mEngine->StoredPcmBytes(), 0u);
    }
}

}  // namespace
