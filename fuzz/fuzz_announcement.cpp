// Arbitrary text as an update announcement; what it accepts goes through the URL and version rules.
#include <cstdint>
#include <self_update/rules.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = self_update::parse_update_metadata(text);
    if (const auto* m = std::get_if<self_update::UpdateMetadata>(&parsed)) {
        (void)self_update::is_allowed_download_url(m->download_url);
        (void)self_update::is_newer_version(self_update::build_version(), m->version_available);
    }
    return 0;
}
