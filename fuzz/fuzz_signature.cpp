// Arbitrary key, message and signature texts through hex decoding and Ed25519 verification.
#include <cctype>
#include <cstdint>
#include <keldora/platform/hex.hpp>
#include <self_update/rules.hpp>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The text is split at the first two line feeds into key, message and signature, and a missing
    // part is empty. Example: "k\nm\ns" gives key "k", message "m" and signature "s"; "k" alone
    // gives an empty message and signature.
    const auto first = text.find('\n');
    const auto second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    const std::string_view key = text.substr(0, first);
    const std::string_view message =
        first == std::string_view::npos ? "" : text.substr(first + 1, second - first - 1);
    const std::string_view signature = second == std::string_view::npos ? "" : text.substr(second + 1);
    (void)self_update::verify_update_signature(key, message, signature);

    // Hex that decodes must encode back to the same text in lowercase, so decoding accepts either
    // case and encoding writes lowercase.
    if (const auto decoded = keldora::platform::hex_decode(signature)) {
        std::string lower(signature);
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (keldora::platform::hex_encode(*decoded) != lower) __builtin_trap();
    }
    return 0;
}
