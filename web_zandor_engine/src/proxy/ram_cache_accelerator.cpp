/*
 * Estimates image delivery sizes and caches responses in memory. The format comes from substrings
 * of an Accept header, and the byte count is scaled by a per-format ratio. Cache entries are keyed
 * by host and path, tagged with a quoted SHA-256 ETag, stamped by the injected clock and served
 * within a fixed TTL. Lookups update counters that sit behind a mutex separate from the table's.
 */
#include <cmath>
#include <keldora/platform/sha256.hpp>
#include <keldora/platform/unicode_text.hpp>
#include <limits>
#include <mutex>
#include <web_zandor_engine/proxy/ram_cache_accelerator.hpp>

namespace zandor::proxy {

namespace kp = keldora::platform;

std::string_view format_name(ImageFormat format) noexcept {
    switch (format) {
        case ImageFormat::Avif:
            return "Avif";
        case ImageFormat::WebP:
            return "WebP";
        case ImageFormat::OriginalJpegPng:
            return "OriginalJpegPng";
    }
    // Reached only for a value outside the three enumerators, which is named like the original
    // format.
    return "OriginalJpegPng";
}

ImageFormat ImageWebBooster::negotiate_format(std::string_view accept) {
    const std::string lower = kp::to_lower(accept);
    // Avif is tested first, so a header naming both formats gets Avif in either order.
    if (lower.find("image/avif") != std::string::npos) return ImageFormat::Avif;
    if (lower.find("image/webp") != std::string::npos) return ImageFormat::WebP;
    return ImageFormat::OriginalJpegPng;
}

namespace {
std::uint64_t saturating_truncate(double value) noexcept {
    // NaN, zero and negative products give 0, so the cast below never sees them.
    if (std::isnan(value) || value <= 0.0) return 0;
    // 2^64 is the first double above the largest 64-bit value.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}
}  // namespace

// Worked case: WebP of 50 bytes gives 21 and of 3 bytes gives 1, both truncated. The original
// format returns the input unchanged, even at the uint64 maximum.
std::uint64_t ImageWebBooster::delivered_size(ImageFormat format, std::uint64_t input_bytes) noexcept {
    switch (format) {
        case ImageFormat::Avif:
            return saturating_truncate(static_cast<double>(input_bytes) * AVIF_RATIO);
        case ImageFormat::WebP:
            return saturating_truncate(static_cast<double>(input_bytes) * WEBP_RATIO);
        case ImageFormat::OriginalJpegPng:
            break;
    }
    return input_bytes;
}

std::pair<ImageFormat, std::uint64_t> ImageWebBooster::transcode_payload(std::uint64_t input_bytes) {
    // Negotiates against the fixed BOOSTER_ACCEPT rather than a caller's header; 12345 bytes come
    // out as Avif at 3950.
    const ImageFormat format = negotiate_format(BOOSTER_ACCEPT);
    return {format, delivered_size(format, input_bytes)};
}

double ImageWebBooster::saving_percent(std::uint64_t input_bytes, std::uint64_t delivered_bytes) noexcept {
    // Zero input gives 0 instead of dividing by zero; a delivered size above the input gives a
    // negative percent.
    if (input_bytes == 0) return 0.0;
    return (1.0 - static_cast<double>(delivered_bytes) / static_cast<double>(input_bytes)) * 100.0;
}

RamCacheAccelerator::RamCacheAccelerator(kp::UnixClock clock)
    : clock_(std::move(clock)),
      table_(kp::make_guarded<std::unordered_map<std::string, CachedResponse>>()),
      stats_(kp::make_guarded<CacheStats>()) {}

std::string RamCacheAccelerator::cache_key(std::string_view host, std::string_view path) {
    std::string key = kp::to_lower(host);
    // Only the host is lower-cased: "Store-Front" with "/api/x" is stored under
    // "store-front::/api/x", so paths stay case-sensitive.
    key.append("::").append(path);
    return key;
}

void RamCacheAccelerator::put(std::string_view host, std::string_view path, std::string body,
                              std::string content_type) {
    std::string key = cache_key(host, path);
    std::string etag = "\"" + kp::sha256_hex(body) + "\"";
    const std::uint64_t now = kp::unix_seconds(clock_());
    CachedResponse entry{key, std::move(content_type), std::move(body), std::move(etag),
                         now, CACHE_TTL_SECONDS};
    // Hashing happens before the lock is taken. A second put to the same key replaces body, ETag
    // and created_at.
    const std::lock_guard lock(table_->mutex);
    table_->value.insert_or_assign(std::move(key), std::move(entry));
}

std::optional<CachedResponse> RamCacheAccelerator::get(std::string_view host, std::string_view path) const {
    const std::string key = cache_key(host, path);
    // The stats lock is held across the whole lookup, so total_lookups always equals hits plus
    // misses.
    const std::lock_guard stats_lock(stats_->mutex);
    ++stats_->value.total_lookups;
    const std::lock_guard table_lock(table_->mutex);
    const auto it = table_->value.find(key);
    if (it != table_->value.end()) {
        const std::uint64_t now = kp::unix_seconds(clock_());
        const CachedResponse& entry = it->second;
        // created_at + ttl cannot overflow for any clock reading before the year 292 billion
        if (now < entry.created_at + entry.ttl_seconds) {
            ++stats_->value.hits;
            return entry;
        }
    }
    // Expired entries stay in the table and only count as misses until a put overwrites them.
    ++stats_->value.misses;
    return std::nullopt;
}

CacheStats RamCacheAccelerator::stats() const {
    const std::lock_guard lock(stats_->mutex);
    return stats_->value;
}

bool RamCacheAccelerator::holds(std::string_view host, std::string_view path) const {
    const std::string key = cache_key(host, path);
    const std::lock_guard lock(table_->mutex);
    // Ignores expiry and leaves the counters untouched.
    return table_->value.contains(key);
}

}  // namespace zandor::proxy
