/*
 * Converts between UTF-8 and UTF-16 and writes UTF-8 text to standard output or standard error.
 * For each stream it picks either a raw byte write or a UTF-16 console write. Invalid input
 * becomes U+FFFD in both directions instead of being rejected. The path helpers work on a path's
 * native string, whose character type differs by platform, and overloading chooses the matching
 * conversion or validity check.
 */
#include <keldora/platform/standard_streams.hpp>
#include <keldora/platform/unicode_text.hpp>

namespace keldora::platform {

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit, since a four-byte sequence becomes two
    // units, so the input size is an upper bound.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8(text, pos);
        pos += step.length;
        const char32_t cp = step.valid ? step.code_point : U'\uFFFD';
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // U+1F600 becomes 0xD83D followed by 0xDE00, because cp - 0x10000 is 0xF600, whose top
            // ten bits are 0x3D and whose low ten bits are 0x200.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    // The input length is a lower bound on the output, and the string grows past it as needed.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // This reverses the pair formula, so 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
            // 0x200, which is 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, cp);  // an unpaired surrogate becomes U+FFFD
    }
    return out;
}

namespace {

// Paths hold UTF-8 bytes on POSIX and UTF-16 on Windows; both overloads exist so each platform takes its
// own without a platform test.
[[maybe_unused]] std::string native_to_utf8(const std::string& native) { return native; }
[[maybe_unused]] std::string native_to_utf8(const std::wstring& native) {
    std::u16string text(native.begin(), native.end());
    return utf16_to_utf8(text);
}

[[maybe_unused]] bool is_valid_native(const std::string& native) { return is_valid_utf8(native); }
// A wide name is invalid if it has a lone low surrogate or a high surrogate without a low one
// after it.
[[maybe_unused]] bool is_valid_native(const std::wstring& native) {
    for (std::size_t i = 0; i < native.size(); ++i) {
        const auto c = static_cast<char32_t>(native[i]);
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= native.size() || native[i + 1] < 0xDC00 || native[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::string path_to_utf8(const std::filesystem::path& path) { return native_to_utf8(path.native()); }

bool is_valid_unicode_name(const std::filesystem::path& name) { return is_valid_native(name.native()); }

// Console streams receive UTF-16 through sinks.console, and every other kind receives the UTF-8
// bytes unchanged. Taking the sinks as an argument lets a caller replace the real stream writes.
std::error_code write_text(std::string_view utf8, StreamKind kind, const StreamSinks& sinks) {
    if (kind == StreamKind::Console) return sinks.console(utf8_to_utf16(utf8));
    return sinks.bytes(utf8);
}

// Binds both sinks to the real stream and lets stream_kind choose between them.
std::error_code write_text(StandardStream stream, std::string_view utf8) {
    const StreamSinks sinks{
        [stream](std::string_view b) { return write_stream_bytes(stream, b); },
        [stream](std::u16string_view t) { return write_console_utf16(stream, t); },
    };
    return write_text(utf8, stream_kind(stream), sinks);
}

}  // namespace keldora::platform
