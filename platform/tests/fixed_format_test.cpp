/*
 * Checks fixed-point formatting to one or two decimals, including a value too large for 64-bit
 * integers and the texts for NaN and infinities.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <keldora/platform/fixed_format.hpp>

namespace kp = keldora::platform;

TEST(FixedFormat, RoundsToTheGivenDigits) {
    EXPECT_EQ(kp::fixed2(29900.0), "29900.00");
    EXPECT_EQ(kp::fixed2(7.5), "7.50");
    EXPECT_EQ(kp::fixed2(1e20), "100000000000000000000.00");
    EXPECT_EQ(kp::fixed1(96.0), "96.0");
    EXPECT_EQ(kp::fixed1(71.42857142857143), "71.4");
    EXPECT_EQ(kp::fixed2(NAN), "NaN");
    EXPECT_EQ(kp::fixed2(INFINITY), "inf");
    EXPECT_EQ(kp::fixed2(-INFINITY), "-inf");
}
