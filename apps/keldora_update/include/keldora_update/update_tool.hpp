#pragma once

// keldora-update: installs a newer signed build of keldora-commerce from an announcement feed.
//
//   keldora-update [--check] [--target PATH] FEED_URL
//
// Reads the version marked in the installed program (by default the keldora-commerce beside this
// program), fetches the feed's announcement and, when it names a newer version, downloads the build,
// verifies its digest and signature and swaps it in place of the program, keeping the old file as
// "<name>.old". With --check it only says whether a newer version is available.
//
// Exit statuses: 0 when the program was updated or is up to date (with --check: whatever the answer);
// 1 when anything failed, with one line on standard error saying what; 2 for a refused command line.

#include <filesystem>
#include <functional>
#include <keldora/platform/command_line.hpp>
#include <optional>
#include <self_update/updater.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace keldora::update_tool {

struct Request {
    std::string feed_url;
    std::optional<std::filesystem::path> target;
    bool check_only = false;
};

using ParsedRequest = std::variant<Request, platform::cli::HelpRequested, platform::cli::UsageError>;

// `args` is the whole argument vector, program path first (it may be empty).
ParsedRequest parse_request(const std::vector<std::string_view>& args);

struct ToolOptions {
    // The updater's settings: the trusted key, the time-out, the swap's process id. The current version,
    // the swap's target and the output functions are set by the run.
    self_update::UpdateSettings settings = self_update::UpdateSettings::defaults();
    // This program's own path, for the default target beside it.
    std::function<std::optional<std::filesystem::path>()> own_path;
    // Draw a progress bar on standard error while the build downloads.
    bool draw_progress = false;
};

// The whole run after the streams are prepared; returns the exit status.
int run_update_tool(const std::vector<std::string_view>& args, ToolOptions options);

// The target when none is named: "keldora-commerce" beside this program, with this program's extension
// (".exe" on Windows).
std::optional<std::filesystem::path> default_target(const std::optional<std::filesystem::path>& own_path);

}  // namespace keldora::update_tool
