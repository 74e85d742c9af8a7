/*
 * Tests the image booster's negotiation and size arithmetic, the RAM cache's keys, ETags, expiry,
 * sharing and counters, and the snapshot vault's records and capped log. A fake clock lets a test
 * move time after handing the clock to an object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <keldora/platform/sha256.hpp>
#include <thread>
#include <web_zandor_engine/appliance/hot_snapshot_backup_vault.hpp>
#include <web_zandor_engine/proxy/ram_cache_accelerator.hpp>

using namespace zandor;
using proxy::ImageFormat;
using proxy::ImageWebBooster;

// Matching ignores case for ASCII only; the full-width first letter in the last case defeats the
// substring test and leaves the original format.
TEST(ImageBooster, NegotiatesBySubstring) {
    const struct {
        const char* accept;
        ImageFormat format;
    } cases[] = {
        {"image/avif,image/webp", ImageFormat::Avif},  {"IMAGE/AVIF", ImageFormat::Avif},
        {"image/webp,image/avif", ImageFormat::Avif},  {"image/webp", ImageFormat::WebP},
        {"image/png", ImageFormat::OriginalJpegPng},   {"", ImageFormat::OriginalJpegPng},
        {"ＩMAGE/WEBP", ImageFormat::OriginalJpegPng},
    };
    for (const auto& c : cases) EXPECT_EQ(ImageWebBooster::negotiate_format(c.accept), c.format) << c.accept;
    EXPECT_EQ(proxy::format_name(ImageFormat::WebP), "WebP");
    EXPECT_EQ(proxy::format_name(ImageFormat::OriginalJpegPng), "OriginalJpegPng");
}

TEST(ImageBooster, RatiosTruncateAndSaturate) {
    // Both WebP results are truncated, not rounded.
    EXPECT_EQ(ImageWebBooster::delivered_size(ImageFormat::WebP, 50), 21u);
    EXPECT_EQ(ImageWebBooster::delivered_size(ImageFormat::WebP, 3), 1u);
    EXPECT_EQ(ImageWebBooster::delivered_size(ImageFormat::OriginalJpegPng, 18446744073709551615ULL),
              18446744073709551615ULL);
    // transcode_payload ignores any caller preference and picks Avif from its fixed Accept string.
    EXPECT_EQ(ImageWebBooster::transcode_payload(12345),
              std::make_pair(ImageFormat::Avif, std::uint64_t{3950}));
    // Even the uint64 maximum, scaled for Avif, stays below the saturation bound.
    EXPECT_EQ(ImageWebBooster::transcode_payload(18446744073709551615ULL).second, 5902958103587056640ULL);
    EXPECT_EQ(ImageWebBooster::saving_percent(100, 100), 0.0);
    // Zero input reports 0 rather than dividing by zero.
    EXPECT_EQ(ImageWebBooster::saving_percent(0, 0), 0.0);
}

namespace {
struct FakeClock {
    // The shared counter lets a test advance time after the cache has copied the clock function,
    // since every returned lambda reads the same value.
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1'700'000'000);
    keldora::platform::UnixClock fn() const {
        return [n = now] { return *n; };
    }
};
const std::string BODY = R"({"featured":[1,2,3]})";
}  // namespace

TEST(RamCache, StoresAndCounts) {
    FakeClock clock;
    proxy::RamCacheAccelerator cache(clock.fn());
    EXPECT_FALSE(cache.get("shop", "/x").has_value());
    auto s = cache.stats();
    EXPECT_EQ(s.total_lookups, 1u);
    EXPECT_EQ(s.misses, 1u);

    // Host case differs between put and get but matches after folding; path case must match
    // exactly.
    cache.put("Store-Front", "/api/catalog/featured", BODY, "application/json");
    const auto hit = cache.get("STORE-front", "/api/catalog/featured");
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->key, "store-front::/api/catalog/featured");
    EXPECT_EQ(hit->body, BODY);
    EXPECT_EQ(hit->body.size(), 20u);
    EXPECT_EQ(hit->content_type, "application/json");
    EXPECT_EQ(hit->ttl_seconds, 300u);
    EXPECT_EQ(hit->etag, "\"" + keldora::platform::sha256_hex(BODY) + "\"");
    // 66 = 64 hex digits plus the two quote characters.
    EXPECT_EQ(hit->etag.size(), 66u);
    EXPECT_FALSE(cache.get("store-front", "/API/catalog/featured").has_value());  // path keeps its case
    s = cache.stats();
    // Three lookups: the initial miss, the hit, and the path-case miss.
    EXPECT_EQ(s.total_lookups, 3u);
    EXPECT_EQ(s.hits, 1u);
    EXPECT_EQ(s.misses, 2u);
}

TEST(RamCache, SecondPutReplacesAndEmptyBodyIsTagged) {
    FakeClock clock;
    proxy::RamCacheAccelerator cache(clock.fn());
    cache.put("h", "/p", "one", "text/plain");
    *clock.now += 10;
    cache.put("h", "/p", "", "text/html");
    const auto e = cache.get("h", "/p");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->body, "");
    EXPECT_EQ(e->content_type, "text/html");
    // The replacement's created_at comes from the clock after it was advanced by 10 s.
    EXPECT_EQ(e->created_at, 1'700'000'010u);
    // An empty body still gets a quoted 64-digit tag.
    EXPECT_EQ(e->etag, "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"");
}

TEST(RamCache, ExpiresAtThreeHundredSecondsButKeepsEntry) {
    FakeClock clock;
    proxy::RamCacheAccelerator cache(clock.fn());
    cache.put("h", "/p", "x", "t");
    *clock.now += 299;
    // 299 s after the put is still inside the 300 s ttl. At 300 s the get misses, holds still
    // finds the entry, and one miss is counted.
    EXPECT_TRUE(cache.get("h", "/p").has_value());
    *clock.now += 1;
    EXPECT_FALSE(cache.get("h", "/p").has_value());
    EXPECT_TRUE(cache.holds("h", "/p"));
    EXPECT_EQ(cache.stats().misses, 1u);
}

TEST(RamCache, CopiesShareOneCache) {
    proxy::RamCacheAccelerator a;
    // A copy shares table and stats: b sees a's put, and b's hit shows in a's counters.
    const proxy::RamCacheAccelerator b = a;
    a.put("h", "/p", "x", "t");
    EXPECT_TRUE(b.get("h", "/p").has_value());
    EXPECT_EQ(a.stats().hits, 1u);
}

TEST(RamCache, ConcurrentLookupsKeepEveryCount) {
    proxy::RamCacheAccelerator cache;
    constexpr int THREADS = 4;
    constexpr int OPS = 3000;
    std::atomic<std::uint64_t> seen_hits{0};
    std::atomic<std::uint64_t> seen_misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // Gets race with other threads' puts, so each thread tallies what it saw. The cache's
        // counters must match those tallies exactly and sum to 12000 lookups.
        threads.emplace_back([&, t] {
            for (int i = 0; i < OPS; ++i) {
                const std::string path = "/k" + std::to_string(i % 7);
                // (i + t) % 3 staggers which thread writes at each step.
                if ((i + t) % 3 == 0) cache.put("Shop", path, std::to_string(i), "t");
                (cache.get("shop", path) ? seen_hits : seen_misses)++;
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto s = cache.stats();
    EXPECT_EQ(s.total_lookups, std::uint64_t{THREADS * OPS});
    EXPECT_EQ(s.total_lookups, s.hits + s.misses);
    EXPECT_EQ(s.hits, seen_hits.load());
    EXPECT_EQ(s.misses, seen_misses.load());
}

TEST(SnapshotVault, RecordFields) {
    FakeClock clock;
    appliance::SnapshotVault vault(clock.fn());
    const auto r = vault.create_backup("flagship_store_01", 1200, 48000);
    // The payload is 71 bytes: bytes_stored is its length and sha256_hex its digest, read at clock
    // 1700000000.
    const std::string payload = "STORE=flagship_store_01&PRODUCTS=1200&ORDERS=48000&TIMESTAMP=1700000000";
    EXPECT_EQ(payload.size(), 71u);
    EXPECT_EQ(r.bytes_stored, 71u);
    EXPECT_EQ(r.sha256_hex, keldora::platform::sha256_hex(payload));
    EXPECT_EQ(r.snapshot_id, "snap_flagship_store_01_1700000000");
    EXPECT_EQ(r.object_path,
              "r2://tarvessa-downloads/flagship_store_01/snap_flagship_store_01_1700000000.enc.tar");
    EXPECT_EQ(r.created_at, 1'700'000'000u);

    const auto dotted = vault.create_backup("shop.eu.main", 1, 2);
    // Dots in the store name become underscores in the id but stay in the path.
    EXPECT_EQ(dotted.snapshot_id, "snap_shop_eu_main_1700000000");
    EXPECT_EQ(dotted.object_path,
              "r2://tarvessa-downloads/shop.eu.main/snap_shop_eu_main_1700000000.enc.tar");
    // An empty store leaves two underscores in a row.
    EXPECT_EQ(vault.create_backup("", 1, 2).snapshot_id, "snap__1700000000");
}

TEST(SnapshotVault, TimestampBeforeEpochIsSignedInPayloadAndZeroInId) {
    appliance::SnapshotVault vault([] { return std::int64_t{-5}; });
    const auto r = vault.create_backup("s", 1, 2);
    EXPECT_EQ(r.sha256_hex, keldora::platform::sha256_hex("STORE=s&PRODUCTS=1&ORDERS=2&TIMESTAMP=-5"));
    EXPECT_EQ(r.snapshot_id, "snap_s_0");
}

TEST(SnapshotVault, SameSecondTwiceAndCapOfFifty) {
    FakeClock clock;
    appliance::SnapshotVault vault(clock.fn());
    const auto a = vault.create_backup("s", 1, 2);
    const auto b = vault.create_backup("s", 1, 2);
    // Two calls in the same second produce identical records, and both are logged.
    EXPECT_EQ(a.snapshot_id, b.snapshot_id);
    EXPECT_EQ(a.sha256_hex, b.sha256_hex);
    EXPECT_EQ(vault.log().size(), 2u);
    // 49 more records, each after a clock tick, make 51 in all, one over the cap of 50.
    for (int i = 2; i < 51; ++i) {
        *clock.now += 1;
        vault.create_backup("s", static_cast<std::uint64_t>(i), 0);
    }
    const auto log = vault.log();
    ASSERT_EQ(log.size(), 50u);
    EXPECT_EQ(log.front().snapshot_id, b.snapshot_id);  // the first call's record was pushed out
    // The last call has PRODUCTS=50 and clock 1700000049 after 49 ticks.
    EXPECT_EQ(log.back().bytes_stored,
              std::string("STORE=s&PRODUCTS=50&ORDERS=0&TIMESTAMP=1700000049").size());
}

TEST(SnapshotVault, ConcurrentAppendsStayCapped) {
    appliance::SnapshotVault vault;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                vault.create_backup("store" + std::to_string(t), static_cast<std::uint64_t>(i), 0);
        });
    }
    for (auto& th : threads) th.join();
    // 400 appends from four threads still leave exactly 50 records.
    EXPECT_EQ(vault.log().size(), 50u);
}
