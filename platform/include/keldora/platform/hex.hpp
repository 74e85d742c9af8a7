#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keldora::platform {

// Lower-case hexadecimal, high nibble first.
std::string hex_encode(std::string_view bytes);

// Accepts upper- and lower-case digits; nothing for an odd length or a non-hexadecimal character.
std::optional<std::string> hex_decode(std::string_view text);

}  // namespace keldora::platform
