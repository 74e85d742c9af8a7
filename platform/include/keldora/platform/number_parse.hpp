#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace keldora::platform {

// A conversion result: the value, or the reason it was refused.
template <typename T>
using Parsed = std::variant<T, std::string>;

// Optional sign, then "inf", "infinity" or "nan" (any case), or decimal digits with an optional point and
// fraction (at least one digit) and an optional exponent. Correctly rounded; out-of-range values become
// infinity or zero. No white space, no hexadecimal.
Parsed<double> parse_f64(std::string_view text);

// Optional "+", then decimal digits only.
Parsed<std::uint64_t> parse_u64(std::string_view text);

}  // namespace keldora::platform
