#include <keldora/platform/number_parse.hpp>
#include <keldora/platform/unicode_text.hpp>
#include <self_update/updater.hpp>
#include <vector>

#include "text_trim.hpp"

namespace self_update {

namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
    namespace kp = keldora::platform;
    // leading
    while (!s.empty()) {
        const auto step = kp::decode_utf8(s, 0);
        if (!step.valid || !is_unicode_space(step.code_point)) break;
        s.remove_prefix(step.length);
    }
    // trailing: step back over continuation bytes to the start of the last character
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
            --start;
        const auto step = kp::decode_utf8(s, start);
        if (!step.valid || start + step.length != s.size() || !is_unicode_space(step.code_point)) break;
        s.remove_suffix(step.length);
    }
    return s;
}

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
        if (x != y) return x > y;
    }
    return false;
}

bool is_allowed_download_url(std::string_view url) {
    if (url.starts_with("https://")) return true;
    for (const std::string_view prefix : {"http://127.0.0.1", "http://localhost"}) {
        if (!url.starts_with(prefix)) continue;
        const std::string_view rest = url.substr(prefix.size());
        if (rest.empty() || rest.front() == ':' || rest.front() == '/' || rest.front() == '?' ||
            rest.front() == '#') {
            return true;
        }
    }
    return false;
}

}  // namespace self_update
