/*
 * Trims white space from both ends of UTF-8 text by decoding whole characters, so multi-byte
 * spaces such as U+2003 or U+3000 are removed too, while an invalid sequence at either end stops
 * the trim there.
 */
#include "text_trim.hpp"

#include <keldora/platform/unicode_text.hpp>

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
        // Backs up over at most three continuation bytes, enough for a four-byte character; if the
        // decode from there does not end exactly at the text's end, the tail is malformed and is
        // kept.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
            --start;
        const auto step = kp::decode_utf8(s, start);
        if (!step.valid || start + step.length != s.size() || !is_unicode_space(step.code_point)) break;
        s.remove_suffix(step.length);
    }
    return s;
}

}  // namespace self_update
