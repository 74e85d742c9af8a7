#pragma once

// Edge delivery: the RAM response cache and, beside it, the image format booster (ImageWebBooster).

#include <cstdint>
#include <keldora/platform/guarded.hpp>
#include <keldora/platform/unix_clock.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zandor::proxy {

// ---- Image format booster: a fixed delivered-size ratio per negotiated format; no pixels are touched.

enum class ImageFormat { Avif, WebP, OriginalJpegPng };

std::string_view format_name(ImageFormat format) noexcept;

inline constexpr std::string_view BOOSTER_ACCEPT = "image/avif,image/webp";
inline constexpr double AVIF_RATIO = 0.32;
inline constexpr double WEBP_RATIO = 0.42;

struct ImageWebBooster {
    // Full Unicode lower-casing, then plain substring tests; AVIF wins over WebP wherever they stand.
    static ImageFormat negotiate_format(std::string_view accept);
    // Delivered size for a given format: input × ratio in double precision, truncated and saturated.
    static std::uint64_t delivered_size(ImageFormat format, std::uint64_t input_bytes) noexcept;
    // Negotiates against BOOSTER_ACCEPT.
    static std::pair<ImageFormat, std::uint64_t> transcode_payload(std::uint64_t input_bytes);
    // (1 - delivered / input) × 100 in double precision; an empty input saves nothing (0.0, not 0 ÷ 0).
    static double saving_percent(std::uint64_t input_bytes, std::uint64_t delivered_bytes) noexcept;
};

// ---- RAM response cache

struct CachedResponse {
    std::string key;
    std::string content_type;
    std::string body;  // bytes, stored unchanged
    std::string etag;  // quoted SHA-256 hex of the body
    std::uint64_t created_at = 0;
    std::uint64_t ttl_seconds = 0;
};

struct CacheStats {
    std::uint64_t total_lookups = 0;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
};

inline constexpr std::uint64_t CACHE_TTL_SECONDS = 300;

// Responses kept in memory under lower-cased host + "::" + path for 300 s. Copies of the engine share
// one table and one set of counters. Lock order: statistics before table; only get takes both.
// Expired entries stay until a put for the same key replaces them.
class RamCacheAccelerator {
  public:
    explicit RamCacheAccelerator(keldora::platform::UnixClock clock = keldora::platform::system_clock());

    void put(std::string_view host, std::string_view path, std::string body, std::string content_type);
    std::optional<CachedResponse> get(std::string_view host, std::string_view path) const;

    CacheStats stats() const;
    // Whether an entry, fresh or expired, is stored under the key of host and path.
    bool holds(std::string_view host, std::string_view path) const;

    static std::string cache_key(std::string_view host, std::string_view path);

  private:
    keldora::platform::UnixClock clock_;
    std::shared_ptr<keldora::platform::Guarded<std::unordered_map<std::string, CachedResponse>>> table_;
    std::shared_ptr<keldora::platform::Guarded<CacheStats>> stats_;
};

}  // namespace zandor::proxy
