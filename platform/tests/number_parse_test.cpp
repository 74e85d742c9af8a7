/*
 * Checks the decimal parsers, which return either the number or a reason text. The tests fix both
 * the accepted forms and the exact wording of each refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <keldora/platform/number_parse.hpp>
#include <limits>

namespace kp = keldora::platform;

// Overflow to infinity and underflow to zero are values, not errors. inf, infinity and nan are
// accepted in any letter case and with a sign.
TEST(ParseF64, AcceptsDecimalForms) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"14900", 14900.0}, {"1e4", 10000.0},     {"+7.5", 7.5},
        {"-2", -2.0},       {"1.", 1.0},          {".5", 0.5},
        {"5E-1", 0.5},      {"1e+2", 100.0},      {"0.1", 0.1},
        {"007", 7.0},       {"1e400", INFINITY},  {"-1e400", -INFINITY},
        {"1e-400", 0.0},    {"inf", INFINITY},    {"-Infinity", -INFINITY},
        {"INF", INFINITY},  {"5000.01", 5000.01},
    };
    for (const auto& c : cases) {
        const auto r = kp::parse_f64(c.text);
        ASSERT_TRUE(std::holds_alternative<double>(r)) << c.text;
        EXPECT_EQ(std::get<double>(r), c.value) << c.text;
    }
    // NaN never equals itself, so these cases are checked with isnan instead of EXPECT_EQ.
    for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
        const auto r = kp::parse_f64(nan);
        ASSERT_TRUE(std::holds_alternative<double>(r)) << nan;
        EXPECT_TRUE(std::isnan(std::get<double>(r)));
    }
}

TEST(ParseF64, RefusesEverythingElse) {
    EXPECT_EQ(std::get<std::string>(kp::parse_f64("")), "cannot parse float from empty string");
    // Whitespace, hex, grouping separators, a bare sign or dot, an exponent without digits and NaN
    // payloads all get the same generic reason; only the empty string has its own.
    for (const char* bad : {"abc", ".", "+", "-", "1e", "e5", " 1", "1 ", "0x10", "1,5", "1e+", "infx",
                            "nan(1)", "1..2", "--1", "1_000", "in"}) {
        const auto r = kp::parse_f64(bad);
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << bad;
        EXPECT_EQ(std::get<std::string>(r), "invalid float literal") << bad;
    }
}

TEST(ParseU64, AcceptsDigitsWithOptionalPlus) {
    EXPECT_EQ(std::get<std::uint64_t>(kp::parse_u64("+42")), 42u);
    EXPECT_EQ(std::get<std::uint64_t>(kp::parse_u64("0")), 0u);
    EXPECT_EQ(std::get<std::uint64_t>(kp::parse_u64("18446744073709551615")),
              std::numeric_limits<std::uint64_t>::max());
}

// The reasons separate empty input, a non-digit (a minus sign or a lone plus included) and
// overflow. 2^64-1 parses; one more does not.
TEST(ParseU64, RefusalReasons) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "cannot parse integer from empty string"},
        {"+", "invalid digit found in string"},
        {"-1", "invalid digit found in string"},
        {"12a", "invalid digit found in string"},
        {" 1", "invalid digit found in string"},
        {"18446744073709551616", "number too large to fit in target type"},
        {"99999999999999999999999", "number too large to fit in target type"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::get<std::string>(kp::parse_u64(c.text)), c.reason) << c.text;
}
