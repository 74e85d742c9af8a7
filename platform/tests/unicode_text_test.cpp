/*
 * Checks the hand-written UTF-8 decoder and encoder, ICU-backed lowercasing and the alphanumeric
 * test, including how each treats malformed input.
 */
#include <gtest/gtest.h>

#include <keldora/platform/unicode_text.hpp>

namespace kp = keldora::platform;

TEST(ToLower, MapsFullUnicode) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"Lether BAG 4K", "lether bag 4k"},
        {"ΣΑΣ ΟΔΟΣ", "σας οδος"},  // final sigma at the end of each word only
        {"İ", "i\xCC\x87"},        // one code point becomes two
        {"ẞ", "ß"},
        {"CAFÉ CRÈME", "café crème"},
        {"ПРИВЕТ мир", "привет мир"},
    };
    for (const auto& c : cases) EXPECT_EQ(kp::to_lower(c.in), c.out) << c.in;
}

// Invalid bytes pass through unchanged while the text around them is still lowered. In the second
// case the \xC3 is followed by another lead byte, not a continuation, so only that one byte is
// copied.
TEST(ToLower, LeavesInvalidBytesInPlace) {
    EXPECT_EQ(kp::to_lower("AB\xFF"
                           "CD"),
              "ab\xFF"
              "cd");
    EXPECT_EQ(kp::to_lower("\xC3"
                           "ÉX"),
              "\xC3"
              "éx");  // truncated lead byte before a valid letter
    EXPECT_EQ(kp::to_lower("\xE2\x82"), "\xE2\x82");
}

TEST(Utf8, DecodesAndRejects) {
    EXPECT_EQ(kp::decode_utf8("€", 0).code_point, U'€');
    EXPECT_EQ(kp::decode_utf8("€", 0).length, 3u);
    // Covers overlong, surrogate, above-U+10FFFF, stray-continuation and truncated sequences. Each
    // reports length 1, and each makes the whole text invalid.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
        const auto step = kp::decode_utf8(bad, 0);
        EXPECT_FALSE(step.valid) << bad;
        EXPECT_EQ(step.length, 1u);
        EXPECT_FALSE(kp::is_valid_utf8(std::string("ok ") + bad)) << bad;
    }
    EXPECT_TRUE(kp::is_valid_utf8(""));
    EXPECT_TRUE(kp::is_valid_utf8("Namaste \u20B9 \U0001F600"));
}

TEST(Utf8, EncodesEveryLengthAndReplacesWhatIsNotAScalar) {
    const struct {
        char32_t code_point;
        const char* utf8;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {U'\u20B9', "\u20B9"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {U'\U0001F600', "\U0001F600"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\uFFFD"},
        {0x110000, "\uFFFD"},
    };
    for (const auto& c : cases) {
        std::string out;
        kp::append_utf8(out, c.code_point);
        EXPECT_EQ(out, c.utf8) << static_cast<std::uint32_t>(c.code_point);
        // Only scalars are decoded back, because surrogates and out-of-range values were replaced
        // by U+FFFD.
        if (c.code_point < 0xD800 || (c.code_point > 0xDFFF && c.code_point <= 0x10FFFF)) {
            EXPECT_EQ(kp::decode_utf8(out, 0).code_point, c.code_point);  // round trip
        }
    }
}

TEST(Alphanumeric, FollowsLetterAndNumberProperties) {
    // Letters of several scripts, an Arabic-Indic digit, a Roman numeral and a fraction count;
    // spaces, punctuation, symbols, emoji and the underscore do not.
    for (char32_t c : {U'a', U'Z', U'7', U'é', U'σ', U'中', U'٣', U'Ⅻ', U'½'})
        EXPECT_TRUE(kp::is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
    for (char32_t c : {U' ', U'-', U'&', U'\'', U'/', U'€', U'—', U'😀', U'_'})
        EXPECT_FALSE(kp::is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
}
