#pragma once

// Cookieless page-view analytics: salted visitor digests and per-page, referrer and country counts.

#include <cstdint>
#include <keldora/platform/guarded.hpp>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zandor::cms {

struct PageViewBeacon {
    std::string site_host;  // carried, not counted
    std::string path;
    std::string country_code;
    std::string ip_address;
    std::string user_agent;
    std::optional<std::string> referrer;
};

using CountTable = std::unordered_map<std::string, std::uint64_t>;

struct AnalyticsSummary {
    std::uint64_t total_pageviews = 0;
    std::uint64_t unique_visitors = 0;
    CountTable page_counts;
    CountTable referrer_counts;
    CountTable country_counts;
};

// Page views and distinct visitors without cookies. A visitor is known only by
// SHA-256(ip_address + user_agent + daily_salt); neither the address nor the user agent is kept. The salt
// is the caller's setting: the engine has no value of its own.
//
// Each table has its own lock. record_pageview takes one lock at a time (visitor set, counter, pages,
// referrers, countries); summary nests all five in the order counter, visitor set, pages, referrers,
// countries. Since record never holds two, the nesting cannot deadlock against it.
class ZeroCookieAnalytics {
  public:
    explicit ZeroCookieAnalytics(std::string daily_salt);

    void record_pageview(PageViewBeacon beacon);
    AnalyticsSummary summary() const;

    static std::string visitor_hash(const std::string& ip_address, const std::string& user_agent,
                                    const std::string& daily_salt);

  private:
    template <typename T>
    using Shared = std::shared_ptr<keldora::platform::Guarded<T>>;

    std::string daily_salt_;
    Shared<std::unordered_set<std::string>> visitor_set_;
    Shared<std::uint64_t> total_pageviews_;
    Shared<CountTable> page_counts_;
    Shared<CountTable> referrer_counts_;
    Shared<CountTable> country_counts_;
};

}  // namespace zandor::cms
