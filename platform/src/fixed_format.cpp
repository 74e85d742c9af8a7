/*
 * Formats doubles as fixed-point text with two or one decimal places, rounding through fmt, and
 * spells any NaN as "NaN".
 */
#include <fmt/format.h>

#include <cmath>
#include <keldora/platform/fixed_format.hpp>

namespace keldora::platform {

namespace {
std::string fixed(double value, int digits) {
    if (std::isnan(value)) return "NaN";
    return fmt::format("{:.{}f}", value, digits);
}
}  // namespace

std::string fixed2(double value) { return fixed(value, 2); }
std::string fixed1(double value) { return fixed(value, 1); }

}  // namespace keldora::platform
