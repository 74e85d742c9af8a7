/*
 * Compares dotted version texts numerically. Each text loses surrounding Unicode white space and
 * leading 'v's and is split at dots. Every part that parses as an unsigned 64-bit number is kept,
 * and missing trailing parts count as zero.
 */
#include <keldora/platform/number_parse.hpp>
#include <self_update/rules.hpp>
#include <vector>

#include "text_trim.hpp"

namespace self_update {

std::string_view build_version() { return KELDORA_VERSION; }

namespace {

std::vector<std::uint64_t> version_numbers(std::string_view text) {
    text = trim_unicode_space(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const auto part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        const auto parsed = keldora::platform::parse_u64(part);
        // A part that does not parse is dropped rather than read as zero, so "1.x.3" becomes [1,
        // 3].
        if (const auto* n = std::get_if<std::uint64_t>(&parsed)) numbers.push_back(*n);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return numbers;
}

}  // namespace

bool is_newer_version(std::string_view current, std::string_view announced) {
    const auto a = version_numbers(announced);
    const auto c = version_numbers(current);
    for (std::size_t i = 0; i < std::max(a.size(), c.size()); ++i) {
        const std::uint64_t x = i < a.size() ? a[i] : 0;
        const std::uint64_t y = i < c.size() ? c[i] : 0;
        // Example: announced "1.10" against current "v1.9" gives [1, 10] and [1, 9], and 10 > 9
        // makes it newer; "1.2" against "1.2.0" runs out equal and returns false.
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace self_update
