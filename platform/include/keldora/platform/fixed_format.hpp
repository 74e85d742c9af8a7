#pragma once

#include <string>

namespace keldora::platform {

// Fixed-point text with exactly two (or one) digits after the point, rounded to nearest, no grouping.
// Not-a-number prints as "NaN", infinities as "inf" and "-inf".
std::string fixed2(double value);
std::string fixed1(double value);

}  // namespace keldora::platform
