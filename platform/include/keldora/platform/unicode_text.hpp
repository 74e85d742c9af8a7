#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keldora::platform {

// One step of a UTF-8 walk. An invalid or truncated sequence yields `valid == false` with a length of
// one byte, so a walk always advances and never reads past the end.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

Utf8Step decode_utf8(std::string_view text, std::size_t pos) noexcept;

bool is_ascii(std::string_view text) noexcept;

// Full Unicode lower-case mapping of a text (one-to-many mappings, final sigma). ASCII text never
// reaches ICU. Bytes that are not valid UTF-8 are copied unchanged; the valid runs between them are
// lower-cased on their own.
std::string to_lower(std::string_view text);

// ASCII letter or digit, or a non-ASCII character with the Alphabetic property or a numeric general
// category (Nd, Nl, No).
bool is_alphanumeric(char32_t code_point) noexcept;

}  // namespace keldora::platform
