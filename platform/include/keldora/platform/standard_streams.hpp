#pragma once

// Writing the program's texts to standard output and error: raw UTF-8 bytes to files and pipes, wide
// characters to a Windows console so that ₹ and Devanagari show as such. Every line ends with LF alone.

#include <filesystem>
#include <functional>
#include <keldora/platform/os_files.hpp>
#include <string>
#include <string_view>
#include <system_error>

namespace keldora::platform {

// UTF-8 to UTF-16; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// A path as UTF-8 text for messages: the bytes as they are on POSIX, converted from UTF-16 on Windows.
std::string path_to_utf8(const std::filesystem::path& path);

// Whether a file name is valid Unicode in the system's own form: UTF-8 bytes on POSIX, UTF-16 without an
// unpaired surrogate on Windows.
bool is_valid_unicode_name(const std::filesystem::path& name);

// Where a stream's text goes, by kind: the seam that lets the choice be tested without a console.
struct StreamSinks {
    std::function<std::error_code(std::string_view)> bytes;
    std::function<std::error_code(std::u16string_view)> console;
};

std::error_code write_text(std::string_view utf8, StreamKind kind, const StreamSinks& sinks);

// Writes to the real standard stream, choosing the path by what the stream is attached to.
std::error_code write_text(StandardStream stream, std::string_view utf8);

}  // namespace keldora::platform
