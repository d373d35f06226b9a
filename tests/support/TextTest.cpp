/*
 * Fixes the text helpers' output. formatDouble always keeps a fractional part and writes no
 * exponent, and formatFloat writes the shortest digits that read back as the same float. cat joins
 * mixed values, and parseDecimal accepts only an optional minus sign followed by digits.
 */
#include "support/Text.h"

#include <gtest/gtest.h>

#include <limits>

namespace fadewell {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

TEST(FormatDouble, ShortestRoundTripWithFraction) {
    // Whole numbers keep ".0", and 1e-5 comes out as plain decimals rather than in exponent form.
    const DoubleCase cases[] = {
        {-20.0, "-20.0"},  {-37.5, "-37.5"},           {0.0, "0.0"}, {-96.0, "-96.0"}, {0.1, "0.1"},
        {1e-5, "0.00001"}, {12345678.0, "12345678.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatDouble(c.value), c.text);
    }
}

TEST(FormatFloat, ShortestThatReadsBackAsTheSameFloat) {
    EXPECT_EQ(formatFloat(0.5f), "0.5");
    EXPECT_EQ(formatFloat(1.0f), "1.0");
    EXPECT_EQ(formatFloat(0.25f), "0.25");
    EXPECT_EQ(formatFloat(0.5f + 1.0f / 27.0f), "0.537037");
    EXPECT_EQ(formatFloat(1.0f / 27.0f * -1.0f), "-0.037037037");
}

TEST(FormatDouble, ExtremesDoNotOverflow) {
    EXPECT_FALSE(formatDouble(std::numeric_limits<double>::max()).empty());
    EXPECT_FALSE(formatDouble(std::numeric_limits<double>::denorm_min()).empty());
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::infinity()), "inf");
}

TEST(Cat, JoinsTextNumbersAndBooleans) {
    EXPECT_EQ(cat("Total devices is ", 3), "Total devices is 3");
    // Booleans print as true or false, and doubles go through formatDouble, so -20.0 keeps its
    // fraction.
    EXPECT_EQ(cat("x", true, ' ', -20.0, "/", std::string("y")), "xtrue -20.0/y");
}

TEST(ParseDecimal, AcceptsOnlyWholeNumbers) {
    long long v = 0;
    EXPECT_TRUE(parseDecimal("12", v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(parseDecimal("-3", v));
    EXPECT_EQ(v, -3);
    for (const char* bad : {"", "x", "1x", " 1", "+1", "1.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseDecimal(bad, v));
    }
}

}  // namespace
}  // namespace fadewell
