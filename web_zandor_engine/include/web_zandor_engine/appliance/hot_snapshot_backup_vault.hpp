#pragma once

// Store snapshot vault: SHA-256-sealed snapshot records of a store, the newest kept in memory.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <keldora/platform/guarded.hpp>
#include <keldora/platform/unix_clock.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zandor::appliance {

struct SnapshotRecord {
    std::string snapshot_id;  // "snap_" + store name with '.' as '_' + "_" + created_at
    std::string store_name;
    std::string sha256_hex;   // of the payload
    std::string object_path;  // "r2://" + bucket + "/" + store name + "/" + snapshot_id + ".enc.tar"
    std::uint64_t bytes_stored = 0;
    std::uint64_t created_at = 0;
};

inline constexpr std::string_view SNAPSHOT_BUCKET = "tarvessa-downloads";
inline constexpr std::size_t MAX_SNAPSHOTS = 50;

// Seals "STORE=<name>&PRODUCTS=<n>&ORDERS=<n>&TIMESTAMP=<unix>" with SHA-256 and keeps the newest
// snapshots in an append-only log. Hashing and text building happen outside the log lock.
class SnapshotVault {
  public:
    explicit SnapshotVault(keldora::platform::UnixClock clock = keldora::platform::system_clock());

    SnapshotRecord create_backup(std::string_view store_name, std::uint64_t product_count,
                                 std::uint64_t order_count);

    // A copy of the log, oldest first.
    std::vector<SnapshotRecord> log() const;
    std::size_t max_snapshots() const { return MAX_SNAPSHOTS; }

    static std::string payload(std::string_view store_name, std::uint64_t product_count,
                               std::uint64_t order_count, std::int64_t unix_time);

  private:
    keldora::platform::UnixClock clock_;
    std::shared_ptr<keldora::platform::Guarded<std::deque<SnapshotRecord>>> log_;
};

}  // namespace zandor::appliance
