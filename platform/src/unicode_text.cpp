/*
 * Decodes, validates and encodes UTF-8 by hand, and lowercases text through ICU's root-locale case
 * mapping. to_lower takes a pure-ASCII fast path. Otherwise it splits the input into runs of
 * well-formed UTF-8, lowercases each run with ICU and copies every undecodable byte through
 * unchanged, so invalid input never reaches ICU. decode_utf8 is the one validity rule that both
 * is_valid_utf8 and to_lower rely on. is_alphanumeric answers ASCII directly and asks ICU's
 * alphabetic property and number categories for everything else.
 */
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <keldora/platform/unicode_text.hpp>

namespace keldora::platform {

// Precondition: pos < text.size(), because the lead byte is read without a bounds check. Every
// refusal returns a default Utf8Step, which the tests expect to have length 1 and valid false, so
// a scanner can resume one byte later.
Utf8Step decode_utf8(std::string_view text, std::size_t pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes 0xC0 and 0xC1 fall through to rejection, because they could only encode values
    // below 0x80 in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return {};
    }
    // Refuses a sequence cut short by the end of the text; for example, \xE2\x82 needs 3 bytes but
    // only 2 remain.
    if (text.size() - pos < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char cont = byte(pos + i);
        if ((cont & 0xC0) != 0x80) return {};
        // Example "€" = E2 82 AC: cp starts at 0x2, becomes (0x2<<6)|0x02 = 0x82, then
        // (0x82<<6)|0x2C = 0x20AC.
        cp = (cp << 6) | (cont & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 yields 0, below 0x800), values past U+10FFFF such as F4 90
    // 80 80, and UTF-16 surrogates such as ED A0 80 = U+D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length, true};
}

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8(text, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values above U+10FFFF are not Unicode scalars, so U+FFFD is written instead
    // of ill-formed bytes.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // Example U+1F600: 0xF0|0, then 0x80|0x1F, 0x80|0x18 and 0x80|0x00 give F0 9F 98 80.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_ascii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

namespace {

void append_ascii_lower(std::string& out, std::string_view text) {
    // Only A-Z change; every other byte, including UTF-8 lead and continuation bytes, is copied as
    // is.
    for (const char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
}

// The caller must pass well-formed UTF-8. The root locale gives language-neutral mappings, which
// can change length (İ becomes i plus a combining dot) and apply final-sigma context within the
// run.
void append_unicode_lower(std::string& out, std::string_view valid_utf8) {
    if (is_ascii(valid_utf8)) {
        append_ascii_lower(out, valid_utf8);
        return;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(valid_utf8.data(), static_cast<int32_t>(valid_utf8.size())));
    text.toLower(icu::Locale::getRoot());
    // toUTF8String appends, so whatever out already holds is kept.
    text.toUTF8String(out);
}

}  // namespace

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (is_ascii(text)) {
        append_ascii_lower(out, text);
        return out;
    }
    // run_start is the first byte of the current well-formed run that has not yet been written to
    // out.
    std::size_t run_start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8(text, pos);
        if (step.valid) {
            pos += step.length;
            continue;
        }
        // Example "AB\xFFCD": at pos 2 the run "AB" is lowered, \xFF is copied and the next run
        // starts at 3.
        append_unicode_lower(out, text.substr(run_start, pos - run_start));
        out.push_back(text[pos]);
        ++pos;
        run_start = pos;
    }
    // Flushes the last run, which is empty when the text ends in an invalid byte.
    append_unicode_lower(out, text.substr(run_start));
    return out;
}

bool is_alphanumeric(char32_t code_point) noexcept {
    // ASCII is answered without ICU; only letters and digits count, so '_' does not.
    if (code_point < 0x80) {
        return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
               (code_point >= '0' && code_point <= '9');
    }
    const auto c = static_cast<UChar32>(code_point);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    // The number categories make digits such as ٣, Roman numerals and fractions such as ½ count as
    // alphanumeric.
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace keldora::platform
