#include <keldora/platform/os_files.hpp>
#include <keldora/platform/sha256.hpp>
#include <keldora/platform/standard_streams.hpp>
#include <self_update/updater.hpp>

#include "digest_compare.hpp"

namespace self_update {

namespace fs = std::filesystem;
namespace kp = keldora::platform;

SwapEnvironment SwapEnvironment::system() {
    return SwapEnvironment{
        &kp::running_executable_path,
        &kp::rename_file,
        &kp::remove_file,
        kp::current_process_id(),
    };
}

namespace {

fs::path backup_file_name(const fs::path& executable) {
    fs::path name = executable.filename();
    if (name.empty() || !kp::is_valid_unicode_name(name)) return "app.old";
    name += ".old";
    return name;
}

UpdateError os_failure(const char* message, const std::error_code& ec) {
    return UpdateError{message, ec.message()};
}

}  // namespace

std::optional<UpdateError> swap_in_place(std::string_view bytes, std::string_view announced_sha256,
                                         UpdateContext& context) {
    const std::string computed = kp::sha256_hex(bytes);
    if (!digest_equal_ignoring_case(announced_sha256, computed)) {
        return UpdateError{"Binary swap aborted: SHA-256 digest mismatch. Expected: " +
                               std::string(announced_sha256) + ", Got: " + computed,
                           std::nullopt};
    }
    const SwapEnvironment& env = context.settings().swap;
    const std::optional<fs::path> executable = env.executable_path();
    if (!executable) return UpdateError{"Failed to resolve current running executable path", std::nullopt};
    const fs::path directory = executable->parent_path();
    if (directory.empty())
        return UpdateError{"Cannot determine parent directory of current executable", std::nullopt};

    // The new file must be able to start: it gets the permission bits of the file it replaces.
    std::error_code ec;
    const fs::file_status status = fs::status(*executable, ec);
    const std::optional<fs::perms> permissions =
        ec ? std::nullopt : std::optional<fs::perms>(status.permissions());

    // The staging name is predictable, so whatever already holds it (a file left by an earlier process
    // with this id, or a link planted to redirect the write) is removed as a name, never followed, and
    // the file is then created anew: if something takes the name again in between, the write fails.
    const fs::path staging = directory / (".update_new_" + std::to_string(env.process_id) + ".tmp");
    env.remove(staging);
    if (const auto write_error = kp::create_file_durably(staging, bytes, permissions)) {
        return os_failure("Failed to write new binary to staging path", write_error);
    }

    const fs::path backup = directory / backup_file_name(*executable);
    // A failure here shows in the next rename: on Windows a backup that is still running cannot be
    // deleted, so the executable cannot be moved onto it and stays where it is.
    if (fs::exists(backup, ec)) env.remove(backup);

    if (const auto rename_error = env.rename(*executable, backup)) {
        return os_failure("Failed to rename currently running executable to .old", rename_error);
    }
    if (const auto rename_error = env.rename(staging, *executable)) {
        env.rename(backup, *executable);
        env.remove(staging);
        return UpdateError{"Failed to swap new binary into place, rolled back: " + rename_error.message(),
                           rename_error.message()};
    }
    kp::sync_directory(directory);  // best effort: the swap itself has happened
    context.settings().out("[OTA UPDATER] Atomic binary swap successful. Updated binary in place: " +
                           kp::path_to_utf8(*executable) + "\n");
    return std::nullopt;
}

}  // namespace self_update
