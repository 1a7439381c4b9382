// Numbers in dialog edits, and the length-prefixed strings they travel in.
#include <gtest/gtest.h>

#include <string>

#include "core/pstring.h"
#include "dialogs/numbers.h"

namespace {

TEST(FormatNumberTest, RoundsHalfUpByHalfTheLastDecimalWithItsQuirks) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {1.0, 1, "1.0"},
        {2.5, 0, "3"},
        {-0.04, 1, "0.0"},   // x = 0.01: positive, no sign
        {-0.2, 1, "-0.1"},   // x = -0.15: "-0." then the digit 1
        {-1.26, 1, "-1.2"},  // x = -1.21: negative values round toward zero
        {-0.6, 0, "0"},      // x = -0.1 without decimals: no "-0"
        {12.5, 1, "12.5"},
        {1000.0, 0, "1000"},
        {0.05f * 100, 0, "5"},  // the skin opacity shown after the lower limit
        {35.01, 0, "35"},
        {0.125, 3, "0.125"},
        {7.0, 2, "7.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.decimals).str(), c.text) << c.value << " with " << c.decimals;
}

TEST(FormatNumberTest, HugeValuesAndManyDecimalsStayWithinTheString) {
    EXPECT_EQ(FormatNumber(1e300, 0).str(), "9000000000000000000");
    const PString many = FormatNumber(0.5, 1000);
    EXPECT_EQ(many.length(), 255);  // "0." and digits up to the string's limit
    EXPECT_EQ(many.str().substr(0, 4), "0.50");
}

TEST(ParseNumberTest, DigitsSignAndEitherDecimalPoint) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1,5", 1.5},   {"12-", -12.0}, {"abc", 0.0},      {"3.25", 3.25},  {"-0.5", -0.5},
        {"", 0.0},      {"1 000", 1000.0}, {" 42 %", 42.0}, {"1.2.3", 1.203}, {"--7", -7.0},
        {"0.05", 0.05},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseNumberTest, ReadsAtMost255Characters) {
    const std::string spaces(254, ' ');
    EXPECT_DOUBLE_EQ(ParseNumber((spaces + "7").c_str()), 7.0);   // the 255th character counts
    EXPECT_DOUBLE_EQ(ParseNumber((spaces + " 7").c_str()), 0.0);  // the 256th does not
}

TEST(PStringTest, AppendingAddsLengthsAndCutsAt255) {
    PString s = MakePString("Set ");
    AppendPString(&s, MakePString("Radius"));
    EXPECT_EQ(s.length(), 10);
    EXPECT_EQ(s.str(), "Set Radius");

    const std::string long200(200, 'a');
    PString full = MakePString(long200.c_str());
    AppendPString(&full, MakePString(long200.c_str()));
    EXPECT_EQ(full.length(), 255);
    EXPECT_EQ(full.str(), std::string(255, 'a'));

    char text[256];
    PStringToCString(s, text);
    EXPECT_STREQ(text, "Set Radius");
    EXPECT_EQ(MakePString(std::string(300, 'b').c_str()).length(), 255);
}

}  // namespace
