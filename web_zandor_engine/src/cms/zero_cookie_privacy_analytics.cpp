/*
 * Counts page views without cookies by keying each visitor on a SHA-256 hex digest of IP address,
 * user agent and daily salt, kept in a set for the unique-visitor count. The set, the total, and
 * the per-path, per-referrer and per-country tables each sit in their own guarded value with its
 * own mutex. record_pageview updates them one lock at a time, and summary holds all five together
 * to copy them.
 */
#include <keldora/platform/sha256.hpp>
#include <mutex>
#include <web_zandor_engine/cms/zero_cookie_privacy_analytics.hpp>

namespace zandor::cms {

namespace kp = keldora::platform;

ZeroCookieAnalytics::ZeroCookieAnalytics(std::string daily_salt)
    : daily_salt_(std::move(daily_salt)),
      visitor_set_(kp::make_guarded<std::unordered_set<std::string>>()),
      total_pageviews_(kp::make_guarded<std::uint64_t>()),
      page_counts_(kp::make_guarded<CountTable>()),
      referrer_counts_(kp::make_guarded<CountTable>()),
      country_counts_(kp::make_guarded<CountTable>()) {}

std::string ZeroCookieAnalytics::visitor_hash(const std::string& ip_address, const std::string& user_agent,
                                              const std::string& daily_salt) {
    std::string input;
    input.reserve(ip_address.size() + user_agent.size() + daily_salt.size());
    // The same IP and user agent hash differently under another salt, so the visitor set counts
    // unique visitors only within one salt.
    input.append(ip_address).append(user_agent).append(daily_salt);
    return kp::sha256_hex(input);
}

void ZeroCookieAnalytics::record_pageview(PageViewBeacon beacon) {
    std::string visitor = visitor_hash(beacon.ip_address, beacon.user_agent, daily_salt_);
    // Locks only the given table; operator[] creates a missing key at zero, so a first sighting
    // ends at a count of one.
    const auto bump = [](auto& guarded, const std::string& key) {
        const std::lock_guard lock(guarded->mutex);
        ++guarded->value[key];
    };
    {
        // Each update takes its own lock and drops it, so a summary running alongside may see this
        // visitor counted but not yet the pageview or path.
        const std::lock_guard lock(visitor_set_->mutex);
        visitor_set_->value.insert(std::move(visitor));
    }
    {
        const std::lock_guard lock(total_pageviews_->mutex);
        ++total_pageviews_->value;
    }
    bump(page_counts_, beacon.path);
    if (beacon.referrer) bump(referrer_counts_, *beacon.referrer);
    bump(country_counts_, beacon.country_code);
}

AnalyticsSummary ZeroCookieAnalytics::summary() const {
    // All five locks are held at once so the copy is one consistent snapshot; record_pageview
    // never holds two locks together, so it cannot deadlock against this order.
    const std::lock_guard total_lock(total_pageviews_->mutex);
    const std::lock_guard visitor_lock(visitor_set_->mutex);
    const std::lock_guard page_lock(page_counts_->mutex);
    const std::lock_guard referrer_lock(referrer_counts_->mutex);
    const std::lock_guard country_lock(country_counts_->mutex);
    return AnalyticsSummary{total_pageviews_->value, visitor_set_->value.size(), page_counts_->value,
                            referrer_counts_->value, country_counts_->value};
}

}  // namespace zandor::cms
