/*
 * Turns download progress into one line of text and draws it in place on a terminal.
 * render_progress builds the bar, percentage, sizes, rate and time left from a byte count and the
 * elapsed seconds, with help from byte_size_text and duration_text. ProgressBar::update limits how
 * often it redraws, measures time from its first call, and writes each line after a carriage
 * return, padded to cover the previous one. end_line closes the line. One mutex serializes update
 * and end_line, so they may be called from different threads.
 */
#include <algorithm>
#include <cmath>
#include <keldora/platform/fixed_format.hpp>
#include <keldora_update/progress_bar.hpp>

namespace keldora::update_tool {

namespace {

// Together with the brackets, the bar takes 22 columns.
constexpr std::size_t BAR_CELLS = 20;

// "0:07", "59:59", then "1h00m" to "9h59m"; "--:--" beyond, or when unknown. Never over 5 columns.
std::string duration_text(double seconds) {
    // !(seconds >= 0) also rejects NaN. 36000 s is ten hours, whose text "10h00m" would exceed 5
    // columns.
    if (!(seconds >= 0) || seconds >= 36000) return "--:--";
    // Rounds up, so 0.2 s left shows as "0:01" rather than "0:00".
    const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
    const auto two = [](std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    // For example, 3725 s gives "1h02m".
    if (whole >= 3600) return std::to_string(whole / 3600) + "h" + two(whole / 60 % 60) + "m";
    return std::to_string(whole / 60) + ":" + two(whole % 60);
}

}  // namespace

std::string byte_size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr const char* UNITS[] = {"KiB", "MiB", "GiB", "TiB"};
    // For example, 1536 bytes gives 1.5, printed as "1.5 KiB"; TiB is the largest unit.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Rounded to one decimal, 1023.96 KiB would print as "1024.0 KiB": move up a unit first.
    while (value >= 1023.95 && unit + 1 < std::size(UNITS)) {
        value /= 1024;
        ++unit;
    }
    return platform::fixed1(value) + " " + UNITS[unit];
}

std::string render_progress(std::uint64_t received, std::optional<std::uint64_t> total,
                            double elapsed_seconds) {
    // Under 0.05 s no rate is shown, so a tiny elapsed time cannot produce a huge rate; a rate of
    // 0 also leaves out the time left.
    const bool timed = elapsed_seconds >= 0.05;
    const double rate = timed ? static_cast<double>(received) / elapsed_seconds : 0;
    std::string rate_text = timed ? "  " + byte_size_text(static_cast<std::uint64_t>(rate)) + "/s" : "";
    if (!total) return byte_size_text(received) + rate_text;

    // A total of 0 counts as complete, and bytes past the total are capped at 100%.
    const double fraction =
        *total == 0 ? 1.0 : std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
    // Truncates: 42% gives 0.42 × 20 = 8.4, so 8 filled cells.
    const auto filled = static_cast<std::size_t>(fraction * BAR_CELLS);
    std::string line = "[" + std::string(filled, '#') + std::string(BAR_CELLS - filled, '.') + "] ";
    const std::string percent = std::to_string(static_cast<int>(fraction * 100));
    // The percentage is right-aligned in 4 columns: "42" becomes "  42" and "100" becomes " 100".
    line += std::string(4 - percent.size(), ' ') + percent + "%  " + byte_size_text(received) + " / " +
            byte_size_text(*total) + rate_text;
    // Once the total is reached, the time-left field is left out.
    if (received >= *total) return line;
    if (rate > 0) line += "  " + duration_text(static_cast<double>(*total - received) / rate) + " left";
    return line;
}

ProgressBar::ProgressBar(std::function<void(std::string_view)> write, Clock::duration redraw_every)
    : write_(std::move(write)), redraw_every_(redraw_every) {}

void ProgressBar::update(std::uint64_t received, std::optional<std::uint64_t> total) {
    const Clock::time_point now = Clock::now();
    const std::lock_guard lock(mutex_);
    const bool first = !started_;
    if (first) started_ = now;
    const bool complete = total && received >= *total;
    // The first call and a completing call always draw, even inside the interval.
    if (!first && !complete && now - last_drawn_ < redraw_every_) return;
    last_drawn_ = now;
    const std::string line =
        render_progress(received, total, std::chrono::duration<double>(now - *started_).count());
    // A shorter line than the last one would leave that line's end on screen: it is covered with spaces.
    const std::size_t cover = drawn_width_ > line.size() ? drawn_width_ - line.size() : 0;
    write_("\r" + line + std::string(cover, ' '));
    drawn_width_ = line.size();
}

void ProgressBar::end_line() {
    const std::lock_guard lock(mutex_);
    if (drawn_width_ == 0) return;
    write_("\n");
    drawn_width_ = 0;
}

}  // namespace keldora::update_tool
