/*
 * Builds a text payload from the store name, the counts and a clock reading, hashes it with
 * SHA-256, and wraps the hash in a snapshot record whose id and object path derive from the store
 * name and creation second. create_backup does all string and hash work before taking the log
 * mutex, then appends to the shared deque and trims it to the newest MAX_SNAPSHOTS. log() copies
 * the deque under the same mutex.
 */
#include <algorithm>
#include <keldora/platform/sha256.hpp>
#include <mutex>
#include <web_zandor_engine/appliance/hot_snapshot_backup_vault.hpp>

namespace zandor::appliance {

namespace kp = keldora::platform;

SnapshotVault::SnapshotVault(kp::UnixClock clock)
    : clock_(std::move(clock)), log_(kp::make_guarded<std::deque<SnapshotRecord>>()) {}

std::string SnapshotVault::payload(std::string_view store_name, std::uint64_t product_count,
                                   std::uint64_t order_count, std::int64_t unix_time) {
    std::string text = "STORE=";
    text.append(store_name);
    text += "&PRODUCTS=" + std::to_string(product_count) + "&ORDERS=" + std::to_string(order_count) +
            "&TIMESTAMP=" + std::to_string(unix_time);
    return text;
}

SnapshotRecord SnapshotVault::create_backup(std::string_view store_name, std::uint64_t product_count,
                                            std::uint64_t order_count) {
    const std::string text = payload(store_name, product_count, order_count, clock_());
    SnapshotRecord record;
    record.sha256_hex = kp::sha256_hex(text);
    record.created_at = kp::unix_seconds(clock_());
    std::string sanitized(store_name);
    // Dots are replaced only in the id; object_path keeps the raw name. With "shop.in" created at
    // second 1000, the id is "snap_shop_in_1000".
    std::replace(sanitized.begin(), sanitized.end(), '.', '_');
    record.snapshot_id = "snap_" + sanitized + "_" + std::to_string(record.created_at);
    record.store_name = std::string(store_name);
    record.object_path = "r2://" + std::string(SNAPSHOT_BUCKET) + "/" + record.store_name + "/" +
                         record.snapshot_id + ".enc.tar";
    // The length of the hashed payload text, not of any stored archive.
    record.bytes_stored = text.size();

    const std::lock_guard lock(log_->mutex);
    // Pushes the newest record at the back and pops the oldest from the front, so the 51st backup
    // drops the first.
    log_->value.push_back(record);
    while (log_->value.size() > MAX_SNAPSHOTS) log_->value.pop_front();
    return record;
}

std::vector<SnapshotRecord> SnapshotVault::log() const {
    const std::lock_guard lock(log_->mutex);
    return {log_->value.begin(), log_->value.end()};
}

}  // namespace zandor::appliance
