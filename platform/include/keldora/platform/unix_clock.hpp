#pragma once

#include <cstdint>
#include <functional>

namespace keldora::platform {

// Whole seconds since 1970-01-01 00:00:00 UTC; negative before that instant.
std::int64_t unix_time_now() noexcept;

// The same reading, floored at 0 for a clock set before 1970.
std::uint64_t unix_seconds(std::int64_t unix_time) noexcept;

// Engines that read the time take one of these, so tests can place events in time without sleeping.
using UnixClock = std::function<std::int64_t()>;

inline UnixClock system_clock() { return &unix_time_now; }

}  // namespace keldora::platform
