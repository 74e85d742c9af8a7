// Float and unsigned conversions against the C library on every text they accept.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <keldora/platform/number_parse.hpp>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto f = keldora::platform::parse_f64(text);
    if (const auto* v = std::get_if<double>(&f)) {
        const double expected = std::strtod(text.c_str(), nullptr);
        // Every double accepted must equal what strtod reads from the same text. Two NaNs count as
        // equal because NaN never compares equal to itself.
        if (!(std::isnan(*v) && std::isnan(expected)) && *v != expected) __builtin_trap();
    }
    const auto u = keldora::platform::parse_u64(text);
    if (const auto* v = std::get_if<std::uint64_t>(&u)) {
        // Every unsigned value accepted must match strtoull in base 10.
        if (*v != std::strtoull(text.c_str(), nullptr, 10)) __builtin_trap();
    }
    return 0;
}
