// Two arbitrary version texts: the comparison is a strict order (never both newer than each other).
#include <cstdint>
#include <self_update/rules.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cut = text.find('\n');
    const std::string_view a = text.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    const bool ab = self_update::is_newer_version(a, b);
    const bool ba = self_update::is_newer_version(b, a);
    if (ab && ba) __builtin_trap();
    if (self_update::is_newer_version(a, a)) __builtin_trap();
    return 0;
}
