/*
 * Converts bytes to lowercase hex, two digits per byte with the high nibble first, and converts
 * hex back to bytes. Decoding accepts either letter case and returns nullopt for an odd length or
 * for any non-hex character.
 */
#include <keldora/platform/hex.hpp>

namespace keldora::platform {

std::string hex_encode(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A byte 0xA7 becomes DIGITS[10] then DIGITS[7], which gives "a7".
        out[2 * i] = DIGITS[b >> 4];
        out[2 * i + 1] = DIGITS[b & 0x0F];
    }
    return out;
}

namespace {
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // The value -1 marks a non-hex character, and hex_decode checks for it before shifting.
    return -1;
}
}  // namespace

std::optional<std::string> hex_decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out(text.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = nibble(text[2 * i]);
        const int lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<char>((hi << 4) | lo);
    }
    return out;
}

}  // namespace keldora::platform
