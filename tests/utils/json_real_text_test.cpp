/*
 * Checks that a real number in JSON text is rewritten without its decimal point and keeps its
 * value, while all other text passes through unchanged.
 */
#include "utils/json_real_text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using AudioEngine::Speech::Utils::WithoutDecimalPoints;

namespace {

TEST(JsonRealTextTest, RealsLoseTheirPointAndNothingElseChanges)
{
    // The digits after the point are counted and taken off the exponent. 12.5e3 has one, so it
    // becomes 125 with exponent 3 - 1 = 2; -0.25 has two and becomes -025e-2, keeping its leading
    // zero.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.5", "15e-1"},
        {"[-0.25, 12.5e3, 1.0E-2, 2.50e+1]", "[-025e-2, 125e2, 10e-3, 250e-1]"},
        {"{\"a\": 0.5}", "{\"a\": 05e-1}"},
        // Integers, strings, comments and malformed numbers are the JSON library's to judge.
        {"[1, -2, 3e2]", "[1, -2, 3e2]"},
        {"\"1.5\" \"a\\\"2.5\" 3.5", "\"1.5\" \"a\\\"2.5\" 35e-1"},
        {"// 1.5\n/* 2.5 */ 3.5", "// 1.5\n/* 2.5 */ 35e-1"},
        {"[1., .5, 1.5e, 1.5.2, -.5, 1.5e1234567890]", "[1., .5, 1.5e, 1.5.2, -.5, 1.5e1234567890]"},
        {"\"open 1.5", "\"open 1.5"},
        {"/* open 1.5", "/* open 1.5"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(WithoutDecimalPoints(text), expected) << text;
    }
}

}  // namespace
