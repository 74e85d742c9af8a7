/*
 * Turns an update announcement's JSON text into UpdateMetadata and finds control characters in its
 * printed texts. Parsing fails on invalid JSON, on a key repeated within one object, on a
 * non-object root, and on missing or mistyped fields, each with an "Invalid update announcement"
 * text. key_with_control_character names the first offending field, and control_character_refusal
 * builds the message for it.
 */
#include <keldora/platform/unicode_text.hpp>
#include <nlohmann/json.hpp>
#include <self_update/rules.hpp>
#include <set>

namespace self_update {

namespace {

// Walks the text one decoded UTF-8 step at a time; bytes that don't decode are skipped rather than
// counted as controls. C0 codes, DEL and the C1 range 0x80 to 0x9F all count.
bool holds_control_character(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = keldora::platform::decode_utf8(text, pos);
        pos += step.length;
        if (!step.valid) continue;
        const char32_t c = step.code_point;
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

UpdateError invalid(const std::string& reason) {
    return UpdateError{"Invalid update announcement: " + reason, std::nullopt};
}

}  // namespace

Result<UpdateMetadata> parse_update_metadata(std::string_view text) {
    using nlohmann::json;
    // Refuse a repeated key at any depth while parsing: the last-one-wins default would let a second
    // "sha256" silently override the first.
    std::vector<std::set<std::string>> keys_per_level;
    std::optional<std::string> repeated;
    // Each object start clears the set at its own depth, and that object's keys find the set at
    // their depth minus one. A nested object therefore leaves its parent's set intact, and sibling
    // objects such as {"a":{"x":1},"b":{"x":2}} don't collide. Only the first repeat is kept.
    const json::parser_callback_t refuse_repeats = [&](int depth, json::parse_event_t event, json& parsed) {
        const auto level = static_cast<std::size_t>(depth);
        switch (event) {
            case json::parse_event_t::object_start:
                if (keys_per_level.size() <= level) keys_per_level.resize(level + 1);
                keys_per_level[level].clear();
                break;
            case json::parse_event_t::key: {
                auto& seen = keys_per_level.at(level - 1);
                if (!seen.insert(parsed.get<std::string>()).second && !repeated)
                    repeated = parsed.get<std::string>();
                break;
            }
            default:
                break;
        }
        // Returning true keeps every value. A repeat is reported only after parsing ends, so
        // invalid JSON is reported first.
        return true;
    };
    json doc;
    try {
        doc = json::parse(text.begin(), text.end(), refuse_repeats);
    } catch (const json::exception& e) {
        return UpdateError{"Invalid update announcement: not valid JSON", e.what()};
    }
    if (repeated) return invalid("key '" + *repeated + "' appears more than once");
    if (!doc.is_object()) return invalid("expected a JSON object");

    UpdateMetadata m;
    const auto required_string = [&](const char* key, std::string& into) -> std::optional<UpdateError> {
        const auto it = doc.find(key);
        if (it == doc.end()) return invalid(std::string("missing key '") + key + "'");
        if (!it->is_string()) return invalid(std::string("key '") + key + "' must be a string");
        into = it->get<std::string>();
        return std::nullopt;
    };
    // The three keys are checked in this order, and the first failing one is returned.
    for (const auto& [key, field] :
         {std::pair{"version_available", &m.version_available}, std::pair{"download_url", &m.download_url},
          std::pair{"sha256", &m.sha256}}) {
        if (auto e = required_string(key, *field)) return *e;
    }
    // An absent or null signature leaves signature_hex unset, and download_and_verify refuses the
    // download later.
    if (const auto it = doc.find("signature_hex"); it != doc.end() && !it->is_null()) {
        if (!it->is_string()) return invalid("key 'signature_hex' must be a string or null");
        m.signature_hex = it->get<std::string>();
    }
    if (const auto it = doc.find("mandatory"); it != doc.end()) {
        if (!it->is_boolean()) return invalid("key 'mandatory' must be a boolean");
        m.mandatory = it->get<bool>();
    }
    return m;
}

std::optional<std::string_view> key_with_control_character(const UpdateMetadata& metadata) {
    for (const auto& [key, text] :
         {std::pair{"version_available", &metadata.version_available},
          std::pair{"download_url", &metadata.download_url}, std::pair{"sha256", &metadata.sha256}}) {
        if (holds_control_character(*text)) return key;
    }
    return std::nullopt;
}

std::string control_character_refusal(std::string_view key) {
    return "Update announcement rejected: " + std::string(key) + " holds a control character";
}

}  // namespace self_update
