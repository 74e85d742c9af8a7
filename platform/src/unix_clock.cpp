/*
 * Reads the wall clock as whole Unix seconds and clamps the result to an unsigned count for
 * callers that cannot take negative times.
 */
#include <chrono>
#include <keldora/platform/unix_clock.hpp>

namespace keldora::platform {

std::int64_t unix_time_now() noexcept {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // floor, not truncation: 0.5 s before 1970 is second -1
    return std::chrono::floor<std::chrono::seconds>(since_epoch).count();
}

std::uint64_t unix_seconds(std::int64_t unix_time) noexcept {
    return unix_time < 0 ? 0 : static_cast<std::uint64_t>(unix_time);
}

}  // namespace keldora::platform
