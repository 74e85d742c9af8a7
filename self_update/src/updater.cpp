/*
 * Ties the update flow together. offer_update refuses announcements with control characters, keeps
 * only versions newer than the running one, and lets the first offer of each version spawn one
 * detached task. That task downloads and verifies the build, optionally checks the version marked
 * inside it, and swaps it in under a lock. UpdateContext holds the settings plus two mutex-guarded
 * pieces of state shared by concurrent tasks: the versions already attempted and the version last
 * installed.
 */
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <keldora/platform/standard_streams.hpp>
#include <self_update/updater.hpp>

#ifndef KELDORA_UPDATE_SIGNING_KEY
#error "KELDORA_UPDATE_SIGNING_KEY must be set by the build"
#endif

namespace self_update {

namespace {
namespace kp = keldora::platform;
// The background lines are best effort: a failed write never changes the outcome of the update.
void write_to(kp::StandardStream stream, std::string_view text) { kp::write_text(stream, text); }

// A build is accepted when neither version is newer than the other, and missing trailing parts
// count as zero, so a build marked "1.2" matches an announced "1.2.0" while "1.3" does not.
std::optional<std::string> marked_version_refusal(std::string_view build, const std::string& announced) {
    const std::optional<std::string> carried = find_marked_version(build);
    if (!carried) return "the downloaded build declares no version";
    if (is_newer_version(*carried, announced) || is_newer_version(announced, *carried)) {
        return "the downloaded build is v" + *carried + ", not the announced v" + announced;
    }
    return std::nullopt;
}
}  // namespace

UpdateSettings UpdateSettings::defaults() {
    UpdateSettings s;
    s.signing_key_hex = KELDORA_UPDATE_SIGNING_KEY;
    s.out = [](std::string_view t) { write_to(kp::StandardStream::Out, t); };
    s.err = [](std::string_view t) { write_to(kp::StandardStream::Err, t); };
    s.on_task_end = [] {};
    return s;
}

UpdateContext::UpdateContext(boost::asio::any_io_executor executor, UpdateSettings settings)
    : executor_(std::move(executor)), settings_(std::move(settings)) {
    // Callbacks left empty in caller-supplied settings get the defaults, so the update code can
    // call them without checking first.
    if (!settings_.out) settings_.out = [](std::string_view t) { write_to(kp::StandardStream::Out, t); };
    if (!settings_.err) settings_.err = [](std::string_view t) { write_to(kp::StandardStream::Err, t); };
    if (!settings_.on_task_end) settings_.on_task_end = [] {};
}

bool UpdateContext::mark_attempted(const std::string& version) {
    const std::lock_guard lock(attempted_mutex_);
    // insert reports true only for the first caller with a given version, so of several threads
    // offering it at once exactly one proceeds.
    return attempted_versions_.insert(version).second;
}

bool UpdateContext::was_attempted(const std::string& version) const {
    const std::lock_guard lock(attempted_mutex_);
    return attempted_versions_.contains(version);
}

std::optional<UpdateError> UpdateContext::install_if_newer(
    const std::string& version, const std::function<std::optional<UpdateError>()>& install) {
    const std::lock_guard lock(install_mutex_);
    // install_mutex_ is held through the whole swap, so installs run one at a time; with v1.2 in
    // place, a later v1.1 or v1.2 is skipped and v2.0 is installed.
    if (installed_version_ && !is_newer_version(*installed_version_, version)) {
        return UpdateError{"Binary swap skipped: v" + version + " is not newer than v" + *installed_version_ +
                               ", which is already in place",
                           std::nullopt};
    }
    auto failure = install();
    // Only a successful install updates installed_version_, so a failed swap leaves the earlier
    // version as the bar.
    if (!failure) installed_version_ = version;
    return failure;
}

void offer_update(const std::shared_ptr<UpdateContext>& context, const UpdateMetadata& metadata) {
    const UpdateSettings& s = context->settings();
    if (const auto key = key_with_control_character(metadata)) {
        // Nothing of it is printed or remembered: a line feed in a version would forge progress lines.
        s.err("[OTA UPDATER] " + control_character_refusal(*key) + "\n");
        return;
    }
    if (!is_newer_version(s.current_version, metadata.version_available)) return;
    // Marking happens before the spawn, so a repeated or concurrent offer of the same version
    // returns here without printing or starting a task.
    if (!context->mark_attempted(metadata.version_available)) return;
    s.out(announcement_line(metadata, s.current_version));
    boost::asio::co_spawn(context->executor(), run_update(metadata, context), boost::asio::detached);
}

std::string announcement_line(const UpdateMetadata& metadata, std::string_view current_version) {
    return "[OTA UPDATER] New version available: v" + metadata.version_available + " (Current: v" +
           std::string(current_version) + ") | Mandatory: " + (metadata.mandatory ? "true" : "false") + "\n";
}

boost::asio::awaitable<void> run_update(UpdateMetadata metadata, std::shared_ptr<UpdateContext> context) {
    // Its destructor runs when the coroutine frame is destroyed, so on_task_end is called at the
    // end of every task that started, however update_now finishes.
    struct EndNotice {
        UpdateContext& c;
        ~EndNotice() { c.settings().on_task_end(); }
    } end_notice{*context};
    co_await update_now(std::move(metadata), context);
}

boost::asio::awaitable<bool> update_now(UpdateMetadata metadata, std::shared_ptr<UpdateContext> context) {
    const UpdateSettings& s = context->settings();
    try {
        Result<std::string> downloaded = co_await download_and_verify(metadata, context);
        if (const auto* failure = std::get_if<UpdateError>(&downloaded)) {
            s.err("[OTA UPDATER] Background download failed: " + failure->message + "\n");
            co_return false;
        }
        const std::string bytes = std::move(std::get<std::string>(downloaded));
        // The version check is opt-in and runs on the verified bytes, before any file is touched.
        if (s.require_marked_version) {
            if (const auto refusal = marked_version_refusal(bytes, metadata.version_available)) {
                s.err("[OTA UPDATER] Update rejected: " + *refusal + "\n");
                co_return false;
            }
        }
        const auto failure = context->install_if_newer(
            metadata.version_available, [&] { return swap_in_place(bytes, metadata.sha256, *context); });
        if (failure) {
            s.err("[OTA UPDATER] Failed to apply binary swap: " + failure->message + "\n");
            co_return false;
        }
        co_return true;
    } catch (const std::exception& e) {
        // Out of memory or a library fault: still one line, and the running command is unaffected.
        s.err(std::string("[OTA UPDATER] Background download failed: ") + e.what() + "\n");
    }
    co_return false;
}

}  // namespace self_update
