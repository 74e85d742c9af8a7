#include <self_update/rules.hpp>

namespace self_update {

bool is_allowed_download_url(std::string_view url) {
    if (url.starts_with("https://")) return true;
    for (const std::string_view prefix : {"http://127.0.0.1", "http://localhost"}) {
        if (!url.starts_with(prefix)) continue;
        const std::string_view rest = url.substr(prefix.size());
        if (rest.empty() || rest.front() == ':' || rest.front() == '/' || rest.front() == '?' ||
            rest.front() == '#') {
            return true;
        }
    }
    return false;
}

}  // namespace self_update
