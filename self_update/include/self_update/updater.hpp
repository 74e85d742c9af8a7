#pragma once

// The self-updater's runtime side. An announcement of a newer version starts one detached task on the
// program's runtime: download over HTTPS (plain HTTP from the loopback host only), check the SHA-256 digest
// and the Ed25519 signature over the announced digest, then swap the new file in place of the running
// executable with a rollback. Progress goes to standard output, failures to standard error; nothing is ever
// run.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <self_update/rules.hpp>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace self_update {

// Where the swap finds the running executable and how it renames and deletes files; tests replace them.
struct SwapEnvironment {
    std::function<std::optional<std::filesystem::path>()> executable_path;
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename;
    std::function<std::error_code(const std::filesystem::path&)> remove;
    std::uint64_t process_id = 0;

    static SwapEnvironment system();
};

struct UpdateSettings {
    std::string current_version{build_version()};
    std::string signing_key_hex;  // the build's verifying key by default
    std::chrono::seconds request_timeout{120};
    // An extra trust anchor (PEM file) beside the system roots; for tests with a private authority.
    std::optional<std::filesystem::path> extra_ca_file;
    std::size_t max_redirects = 5;
    SwapEnvironment swap = SwapEnvironment::system();
    // Where the progress and failure lines go.
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    // Called when an update task has ended, whatever its outcome.
    std::function<void()> on_task_end;
    // Called on the download's thread each time bytes of the new build arrive: the bytes received so far,
    // and the length the server declared when it declared one. Not called for an announcement feed.
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)> on_progress;
    // When set, a verified build is put in place only if the version marked inside it is the announced
    // one: the signature covers the digest and not the version, so an older signed build announced as a
    // newer version is refused (and the next run does not offer the same update again).
    bool require_marked_version = false;

    static UpdateSettings defaults();
};

// Shared by the announcement intake and every update task for the life of the process. Creating it costs
// nothing: TLS and OpenSSL are set up only when a download starts.
class UpdateContext {
  public:
    UpdateContext(boost::asio::any_io_executor executor, UpdateSettings settings);

    const UpdateSettings& settings() const { return settings_; }
    const boost::asio::any_io_executor& executor() const { return executor_; }

    // Adds the version to the attempted set; false when it was there already.
    bool mark_attempted(const std::string& version);
    bool was_attempted(const std::string& version) const;

    // Runs `install` for `version` unless that version is not newer than one this context already put in
    // place. Installs are serialised in a process; the version counts as in place when `install` returns
    // no error.
    std::optional<UpdateError> install_if_newer(const std::string& version,
                                                const std::function<std::optional<UpdateError>()>& install);

  private:
    boost::asio::any_io_executor executor_;
    UpdateSettings settings_;
    mutable std::mutex attempted_mutex_;
    std::set<std::string> attempted_versions_;
    std::mutex install_mutex_;
    std::optional<std::string> installed_version_;  // under install_mutex_
};

// The most an announcement feed may hold.
inline constexpr std::uint64_t MAX_FEED_BYTES = 65536;  // 64 KiB

// "[OTA UPDATER] New version available: v<announced> (Current: v<current>) | Mandatory: <true|false>\n"
std::string announcement_line(const UpdateMetadata& metadata, std::string_view current_version);

// Announcement intake: once per version text, for newer versions only, prints the announcement line and
// starts run_update detached. May be called from any thread.
void offer_update(const std::shared_ptr<UpdateContext>& context, const UpdateMetadata& metadata);

// The update task: update_now, then the context's on_task_end.
boost::asio::awaitable<void> run_update(UpdateMetadata metadata, std::shared_ptr<UpdateContext> context);

// download_and_verify, then swap_in_place. Progress lines go to the context's `out`, a failure to its
// `err` as one line, never thrown. True when the new build is in place.
boost::asio::awaitable<bool> update_now(UpdateMetadata metadata, std::shared_ptr<UpdateContext> context);

// Fetches an announcement feed: one announcement as JSON, at most MAX_FEED_BYTES, from a URL under the
// download's rule, time-out, redirects and trust; read by parse_update_metadata, and refused when one of
// its printed texts holds a control character.
boost::asio::awaitable<Result<UpdateMetadata>> fetch_announcement(std::string feed_url,
                                                                  std::shared_ptr<UpdateContext> context);

// Returns the verified bytes of the new executable.
boost::asio::awaitable<Result<std::string>> download_and_verify(const UpdateMetadata& metadata,
                                                                std::shared_ptr<UpdateContext> context);

// Writes the verified bytes next to the running executable and renames them into its place, keeping the
// old file as "<name>.old"; rolls back when the final rename fails. Nothing on success.
std::optional<UpdateError> swap_in_place(std::string_view bytes, std::string_view announced_sha256,
                                         UpdateContext& context);

}  // namespace self_update
