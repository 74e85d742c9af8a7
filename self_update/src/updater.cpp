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
    if (!settings_.out) settings_.out = [](std::string_view t) { write_to(kp::StandardStream::Out, t); };
    if (!settings_.err) settings_.err = [](std::string_view t) { write_to(kp::StandardStream::Err, t); };
    if (!settings_.on_task_end) settings_.on_task_end = [] {};
}

bool UpdateContext::mark_attempted(const std::string& version) {
    const std::lock_guard lock(attempted_mutex_);
    return attempted_versions_.insert(version).second;
}

bool UpdateContext::was_attempted(const std::string& version) const {
    const std::lock_guard lock(attempted_mutex_);
    return attempted_versions_.contains(version);
}

void offer_update(const std::shared_ptr<UpdateContext>& context, const UpdateMetadata& metadata) {
    const UpdateSettings& s = context->settings();
    if (!is_newer_version(s.current_version, metadata.version_available)) return;
    if (!context->mark_attempted(metadata.version_available)) return;
    s.out("[OTA UPDATER] New version available: v" + metadata.version_available + " (Current: v" +
          s.current_version + ") | Mandatory: " + (metadata.mandatory ? "true" : "false") + "\n");
    boost::asio::co_spawn(context->executor(), run_update(metadata, context), boost::asio::detached);
}

namespace {

// Holds the swap lock and refuses a version that is not newer than one already swapped in.
std::optional<UpdateError> swap_newest_only(const std::string& bytes, const UpdateMetadata& metadata,
                                            UpdateContext& context) {
    const std::lock_guard lock(context.swap_mutex());
    auto& installed = context.installed_version();
    if (installed && !is_newer_version(*installed, metadata.version_available)) {
        return UpdateError{"Binary swap skipped: v" + metadata.version_available + " is not newer than v" +
                               *installed + ", which is already in place",
                           std::nullopt};
    }
    auto failure = swap_in_place(bytes, metadata.sha256, context);
    if (!failure) installed = metadata.version_available;
    return failure;
}

}  // namespace

boost::asio::awaitable<void> run_update(UpdateMetadata metadata, std::shared_ptr<UpdateContext> context) {
    struct EndNotice {
        UpdateContext& c;
        ~EndNotice() { c.settings().on_task_end(); }
    } end_notice{*context};
    const UpdateSettings& s = context->settings();
    try {
        Result<std::string> downloaded = co_await download_and_verify(metadata, context);
        if (const auto* failure = std::get_if<UpdateError>(&downloaded)) {
            s.err("[OTA UPDATER] Background download failed: " + failure->message + "\n");
            co_return;
        }
        const std::string bytes = std::move(std::get<std::string>(downloaded));
        if (const auto failure = swap_newest_only(bytes, metadata, *context)) {
            s.err("[OTA UPDATER] Failed to apply binary swap: " + failure->message + "\n");
        }
    } catch (const std::exception& e) {
        // Out of memory or a library fault: still one line, and the running command is unaffected.
        s.err(std::string("[OTA UPDATER] Background download failed: ") + e.what() + "\n");
    }
}

}  // namespace self_update
