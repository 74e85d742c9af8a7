#pragma once

// The updater's pure rules, with no runtime and no network: the announcement reader, the version order,
// the download URL rule and the signature check.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace self_update {

inline constexpr std::uint64_t MAX_UPDATE_BYTES = 157286400;  // 150 MiB

// The version of this build (the project's version).
std::string_view build_version();

struct UpdateMetadata {
    std::string version_available;
    std::string download_url;
    std::string sha256;
    std::optional<std::string> signature_hex;  // absent or null: unsigned
    bool mandatory = false;
};

// An updater failure: the outer message is what gets printed; the cause is kept for diagnosis only.
struct UpdateError {
    std::string message;
    std::optional<std::string> cause;
};

template <typename T>
using Result = std::variant<T, UpdateError>;

// Reads an announcement: a JSON object with the keys above (unknown keys ignored). A missing required key,
// a value of the wrong type, a repeated key or anything but a JSON object gives the reason it is invalid.
Result<UpdateMetadata> parse_update_metadata(std::string_view json);

// The key of the first of `version_available`, `download_url` and `sha256` whose text holds a control
// character (U+0000-U+001F, U+007F-U+009F); those texts are printed, so such an announcement is refused.
std::optional<std::string_view> key_with_control_character(const UpdateMetadata& metadata);

// "Update announcement rejected: <key> holds a control character"
std::string control_character_refusal(std::string_view key);

// Versions compare by their dot-separated numbers after an optional leading "v"; missing parts count as 0.
bool is_newer_version(std::string_view current, std::string_view announced);

// Whether a download URL is acceptable: https, or plain http to the loopback host (127.0.0.1 or localhost)
// with an optional port and path. Case-sensitive. A plain http URL must also parse, without user
// information, to exactly that host. Redirect targets are held to the same rule.
bool is_allowed_download_url(std::string_view url);

// Standard Ed25519 verification (RFC 8032) of `message` with a 32-byte public key and a 64-byte signature,
// both given in hexadecimal. Nothing on success.
std::optional<UpdateError> verify_update_signature(std::string_view public_key_hex, std::string_view message,
                                                   std::string_view signature_hex);

// A build of the program carries its version inside its file, so that another program (the updater tool)
// can read it without running it: VERSION_MARKER_PREFIX, the version (1 to MAX_MARKED_VERSION_LENGTH
// characters of 0-9, A-Z, a-z, '.', '+', '-'), then a NUL byte.
inline constexpr std::string_view VERSION_MARKER_PREFIX = "KELDORA-COMMERCE-VERSION=";
inline constexpr std::size_t MAX_MARKED_VERSION_LENGTH = 64;

constexpr bool is_marked_version_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '+' || c == '-';
}

// The marker's bytes, built at compile time from the version text of a string literal.
template <std::size_t N>
struct VersionMarker {
    char text[VERSION_MARKER_PREFIX.size() + N];  // the prefix, the version and its NUL
    constexpr std::string_view version() const { return {text + VERSION_MARKER_PREFIX.size(), N - 1}; }
};

template <std::size_t N>
consteval VersionMarker<N> version_marker(const char (&version)[N]) {
    static_assert(N >= 2 && N - 1 <= MAX_MARKED_VERSION_LENGTH, "a marked version has 1 to 64 characters");
    VersionMarker<N> marker{};
    for (std::size_t i = 0; i < VERSION_MARKER_PREFIX.size(); ++i) marker.text[i] = VERSION_MARKER_PREFIX[i];
    for (std::size_t i = 0; i + 1 < N; ++i) {
        // Not a constant expression, so a version the reader would not accept fails to compile.
        if (!is_marked_version_character(version[i]))
            throw "a marked version holds 0-9, A-Z, a-z, '.', '+', '-'";
        marker.text[VERSION_MARKER_PREFIX.size() + i] = version[i];
    }
    marker.text[VERSION_MARKER_PREFIX.size() + N - 1] = '\0';
    return marker;
}

// The version of the first well-formed marker in `bytes`, if any.
std::optional<std::string> find_marked_version(std::string_view bytes);

// Reads the version marked in a program file, scanning it in blocks (whatever its size, it is never held
// whole). Fails when the file cannot be read or holds no well-formed marker: such a file is not a build
// whose version can be known, never "version 0".
Result<std::string> read_marked_version(const std::filesystem::path& program);

}  // namespace self_update
