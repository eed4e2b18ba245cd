#include <gtest/gtest.h>

#include "wakeup_engine_fixture.h"

namespace {

class WakeupEngineParameterTextTest : public WakeupTest::WakeupEngineFixture {};

// JSON texts that are no object carry no keys: they change nothing and throw nothing, and the
// engine still takes the object texts that follow.
TEST_F(WakeupEngineParameterTextTest, JsonThatIsNoObjectIsIgnored)
{
    InitEngine({"multi_cmds"});  // the driving scene needs the command words
    StartRecognition();
    for (const char *text : {"[1, 2]", R"("WakeupScene")", "5", "true", "null", R"([{"WakeupScene": 1}])"}) {
        EXPECT_NO_THROW(mEngine->SetParameter(text)) << text;
        EXPECT_NO_THROW(mEngine->GetParameter(text)) << text;
    }
    EXPECT_EQ(mEngine->Scene(), 0);
    mEngine->SetParameter(R"({"WakeupScene": 1})");
    EXPECT_EQ(mEngine->Scene(), 1);
}

}  // namespace
