// The choice between the console's wide-character path and raw bytes, and the conversions behind it.

#include <gtest/gtest.h>

#include <keldora/platform/standard_streams.hpp>

using namespace keldora::platform;

namespace {
// Records what each sink receives, so a test can see which path was taken; both sinks always
// report success.
struct Captured {
    std::string bytes;
    std::u16string console;
    StreamSinks sinks() {
        return {[this](std::string_view b) {
                    bytes += b;
                    return std::error_code{};
                },
                [this](std::u16string_view t) {
                    console += t;
                    return std::error_code{};
                }};
    }
};
// Mixes ASCII with a 3-byte sign, Devanagari and a 4-byte emoji that UTF-16 needs a surrogate pair
// for, and ends with LF.
const std::string TEXT = "\u20B9 29900.00 \u0915\u0941\u0930\u094D\u0924\u093E \U0001F6D2\n";
}  // namespace

TEST(StandardStreams, ConsoleGetsUtf16AndEverythingElseGetsTheBytes) {
    Captured console;
    // write_text returns an error_code, so false means success; on the console path the byte sink
    // stays empty.
    EXPECT_FALSE(write_text(TEXT, StreamKind::Console, console.sinks()));
    EXPECT_EQ(console.bytes, "");
    EXPECT_EQ(console.console, u"\u20B9 29900.00 \u0915\u0941\u0930\u094D\u0924\u093E \U0001F6D2\n");

    Captured pipe;
    EXPECT_FALSE(write_text(TEXT, StreamKind::Bytes, pipe.sinks()));
    EXPECT_EQ(pipe.bytes, TEXT);  // LF stays LF, UTF-8 unchanged
    EXPECT_EQ(pipe.console, u"");
}

// Each stream kind returns only the error of its own sink.
TEST(StandardStreams, FailureOfTheChosenPathIsReturned) {
    const StreamSinks failing{
        [](std::string_view) { return std::make_error_code(std::errc::no_space_on_device); },
        [](std::u16string_view) { return std::make_error_code(std::errc::io_error); }};
    EXPECT_EQ(write_text("x", StreamKind::Bytes, failing), std::errc::no_space_on_device);
    EXPECT_EQ(write_text("x", StreamKind::Console, failing), std::errc::io_error);
}

TEST(StandardStreams, ConversionsRoundTripAndReplaceInvalidInput) {
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(TEXT)), TEXT);
    // Each invalid byte becomes one U+FFFD: the lone \xFF gives one, and the truncated \xE0\x80
    // gives two.
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b\xE0\x80"),
              u"a\uFFFDb\uFFFD\uFFFD");
    // Unpaired surrogates, high or low, become U+FFFD in UTF-8.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b'}),
              "a\uFFFD"
              "b");
    EXPECT_EQ(utf16_to_utf8(std::u16string{char16_t(0xDC00)}), "\uFFFD");
}
