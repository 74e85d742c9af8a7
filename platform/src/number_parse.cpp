/*
 * Parses decimal text into a double or an unsigned 64-bit integer, returning either the value or
 * an error message in a Parsed. Floats take an optional sign, then a case-insensitive inf,
 * infinity or nan, or else a plain decimal literal. That literal is checked by hand before
 * std::from_chars converts it, and strtod handles results that are out of range. Integers take an
 * optional '+' followed by digits only, and overflow is caught before each multiply.
 */
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <keldora/platform/number_parse.hpp>
#include <limits>

namespace keldora::platform {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a is lowered, so b must be passed in lowercase, as every literal given to it here
        // is.
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the decimal form; std::from_chars alone would also take "nan(...)" and leading zeros of hex.
bool is_decimal_literal(std::string_view s) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // A lone "." or an empty body has no digits and is refused, while "5." and ".5" pass.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
        // "1e" and "1e+" are refused because the exponent needs at least one digit.
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

Parsed<double> parse_f64(std::string_view text) {
    if (text.empty()) return std::string("cannot parse float from empty string");
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (iequals(body, "inf") || iequals(body, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    // NaN drops the sign, so "-nan" returns the same quiet NaN as "nan".
    if (iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // The sign was already stripped, so "+-1" arrives here as "-1" and fails the digit check.
    if (!is_decimal_literal(body)) return std::string("invalid float literal");

    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value unset; strtod gives the rounded infinity or (sub)normal result.
        const std::string copy(body);
        value = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::string("invalid float literal");
    }
    // The sign is applied after conversion, so "-0" gives negative zero and "-1e400" gives
    // negative infinity.
    return sign * value;
}

Parsed<std::uint64_t> parse_u64(std::string_view text) {
    if (text.empty()) return std::string("cannot parse integer from empty string");
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    // A lone "+" is refused with the same message as a stray character.
    if (digits.empty()) return std::string("invalid digit found in string");
    std::uint64_t value = 0;
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    for (const char c : digits) {
        if (!is_digit(c)) return std::string("invalid digit found in string");
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The check value <= (MAX - digit) / 10 keeps value * 10 + digit within range without
        // overflowing. At value 1844674407370955161, digit 5 gives exactly the maximum, but digit
        // 6 gives a bound of 1844674407370955160, so the input is refused.
        if (value > (MAX - digit) / 10) return std::string("number too large to fit in target type");
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace keldora::platform
