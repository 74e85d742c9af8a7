#pragma once

// UTF-8 decoding, encoding and validation, Unicode lower-casing and the alphanumeric test: the one place
// the program walks UTF-8.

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

// Whether every byte of the text belongs to a well-formed UTF-8 sequence (no surrogates, nothing past
// U+10FFFF, no overlong forms).
bool is_valid_utf8(std::string_view text) noexcept;

// Appends the UTF-8 form of a code point; a surrogate or a value past U+10FFFF appends U+FFFD instead.
void append_utf8(std::string& out, char32_t code_point);

bool is_ascii(std::string_view text) noexcept;

// Full Unicode lower-case mapping of a text (one-to-many mappings, final sigma). ASCII text never
// reaches ICU. Bytes that are not valid UTF-8 are copied unchanged; the valid runs between them are
// lower-cased on their own.
std::string to_lower(std::string_view text);

// ASCII letter or digit, or a non-ASCII character with the Alphabetic property or a numeric general
// category (Nd, Nl, No).
bool is_alphanumeric(char32_t code_point) noexcept;

}  // namespace keldora::platform
