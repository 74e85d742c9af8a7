// Two arbitrary version texts: the comparison is a strict order (never both newer than each other). The
// same bytes as a file's contents: a version found in them is well formed and stands behind the prefix.
#include <cstdint>
#include <self_update/rules.hpp>
#include <string>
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

    if (const auto found = self_update::find_marked_version(text)) {
        if (found->empty() || found->size() > self_update::MAX_MARKED_VERSION_LENGTH) __builtin_trap();
        for (const char c : *found) {
            if (!self_update::is_marked_version_character(c)) __builtin_trap();
        }
        const std::string marker = std::string(self_update::VERSION_MARKER_PREFIX) + *found + '\0';
        if (text.find(marker) == std::string_view::npos) __builtin_trap();
    }
    return 0;
}
