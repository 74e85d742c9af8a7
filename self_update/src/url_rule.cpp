#include <boost/url/parse.hpp>
#include <self_update/rules.hpp>

namespace self_update {

namespace {

// The text test: plain http only when the text names the loopback host right after the scheme.
bool names_loopback_first(std::string_view url) {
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

// The host the request would go to: "http://127.0.0.1:1@some.host/" passes the text test, but the part
// before "@" is user information and the host is some.host.
bool goes_to_loopback(std::string_view url) {
    const auto parsed = boost::urls::parse_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->has_userinfo()) return false;
    const auto host = parsed->encoded_host();
    return host == "127.0.0.1" || host == "localhost";
}

}  // namespace

bool is_allowed_download_url(std::string_view url) {
    if (url.starts_with("https://")) return true;
    return names_loopback_first(url) && goes_to_loopback(url);
}

}  // namespace self_update
