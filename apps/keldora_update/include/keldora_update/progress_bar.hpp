#pragma once

// A one-line download progress bar for a terminal, redrawn in place with a carriage return.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace keldora::update_tool {

// One state of the bar, without the carriage return:
//   "[########............]   42%  12.6 MiB / 30.0 MiB  4.2 MiB/s  0:04 left"
// or, when the length is unknown, "12.6 MiB  4.2 MiB/s". The rate and time left show once some time
// has passed. At most 79 columns for any size up to 999 GiB.
std::string render_progress(std::uint64_t received, std::optional<std::uint64_t> total,
                            double elapsed_seconds);

// "512 B", "1.5 KiB", "12.6 MiB", "1.2 GiB".
std::string byte_size_text(std::uint64_t bytes);

class ProgressBar {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressBar(std::function<void(std::string_view)> write,
                         Clock::duration redraw_every = std::chrono::milliseconds(100));

    // Redraws when the bar was last drawn at least `redraw_every` ago, on the first call and when the
    // download is complete. Elapsed time counts from the first call.
    void update(std::uint64_t received, std::optional<std::uint64_t> total);

    // Ends a drawn bar's line so that the next text starts on a line of its own; nothing when no bar is
    // showing.
    void end_line();

  private:
    std::function<void(std::string_view)> write_;
    Clock::duration redraw_every_;
    std::mutex mutex_;
    std::optional<Clock::time_point> started_;  // under mutex_
    Clock::time_point last_drawn_;              // under mutex_
    std::size_t drawn_width_ = 0;               // under mutex_; 0 when no bar is showing
};

}  // namespace keldora::update_tool
