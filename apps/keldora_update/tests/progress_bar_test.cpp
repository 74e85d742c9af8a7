/*
 * Checks the text of the download progress display. render_progress turns received bytes, an
 * optional total and elapsed seconds into one line, and byte_size_text formats a byte count.
 * ProgressBar draws through a callback, starting each drawing with a carriage return so it
 * overwrites the line. It skips drawings that come too soon after the last one, except when the
 * download is complete, and writes a line feed only when a bar is showing.
 */
#include <gtest/gtest.h>

#include <keldora_update/progress_bar.hpp>

using namespace keldora::update_tool;

namespace {
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;
}  // namespace

TEST(ProgressBar, Renders) {
    // Each case holds bytes received, the total (absent when unknown), seconds elapsed and the
    // expected line. Example: 15 MiB of 30 MiB after 5 s is 50%, so ten of twenty marks are
    // filled; the rate is 15 / 5 = 3.0 MiB/s, and the 15 MiB left take 5 s at that rate, hence
    // "0:05 left".
    const struct {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        double seconds;
        std::string line;
    } cases[] = {
        {0, 30 * MiB, 0, "[....................]    0%  0 B / 30.0 MiB"},
        {15 * MiB, 30 * MiB, 5, "[##########..........]   50%  15.0 MiB / 30.0 MiB  3.0 MiB/s  0:05 left"},
        {3 * MiB, 30 * MiB, 1, "[##..................]   10%  3.0 MiB / 30.0 MiB  3.0 MiB/s  0:09 left"},
        {30 * MiB, 30 * MiB, 10, "[####################]  100%  30.0 MiB / 30.0 MiB  3.0 MiB/s"},
        {1, 2 * GiB, 1, "[....................]    0%  1 B / 2.0 GiB  1 B/s  --:-- left"},  // beyond 10 hours
        {MiB, 7200 * MiB + MiB, 1, "[....................]    0%  1.0 MiB / 7.0 GiB  1.0 MiB/s  2h00m left"},
        {12 * MiB + MiB / 2, std::nullopt, 0.01, "12.5 MiB"},  // too soon for a rate
        {12 * MiB + MiB / 2, std::nullopt, 2.5, "12.5 MiB  5.0 MiB/s"},
        {0, 0, 0, "[####################]  100%  0 B / 0 B"},
    };
    // The expected line is streamed as the failure message so a mismatch names its case.
    for (const auto& c : cases) EXPECT_EQ(render_progress(c.received, c.total, c.seconds), c.line) << c.line;

    // The widest line still fits an 80-column terminal.
    EXPECT_LE(render_progress(1073636966, 999 * GiB, 1024).size(), 79U);  // 1023.9 MiB at 1023.9 KiB/s
}

TEST(ProgressBar, ByteSizes) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048524, "1023.9 KiB"},
        {1048575, "1.0 MiB"},
        {157286400, "150.0 MiB"},
        {5 * GiB / 2, "2.5 GiB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_size_text(bytes), text) << bytes;
}

TEST(ProgressBar, DrawsInPlaceAndEndsItsLineBeforeOtherText) {
    std::string screen;
    // The callback appends to a string standing in for the terminal. With an interval of one hour,
    // only the first drawing and a complete one can appear during the test.
    ProgressBar bar([&](std::string_view t) { screen += t; }, std::chrono::hours(1));
    bar.end_line();
    EXPECT_EQ(screen, "");  // nothing showing, nothing to end
    bar.update(0, 100);
    EXPECT_EQ(screen, "\r[....................]    0%  0 B / 100 B");
    bar.update(50, 100);  // too soon after the last drawing
    EXPECT_EQ(screen, "\r[....................]    0%  0 B / 100 B");
    screen.clear();
    bar.update(100, 100);  // complete: always drawn
    ASSERT_FALSE(screen.empty());
    // Only the start is compared because the rest of the line holds a rate that depends on the
    // real time elapsed.
    EXPECT_EQ(screen.substr(0, 34), "\r[####################]  100%  100");
    screen.clear();
    bar.end_line();
    bar.end_line();
    // Two calls give one line feed: once the line is ended, nothing is showing.
    EXPECT_EQ(screen, "\n");
}
