/*
 * Implements the keldora-update run. RequestParser turns the argument vector into a Request, a
 * help request or a usage error. run_update_tool prints help or the refusal, or otherwise calls
 * update, which finds the target, reads its marked version and fetches the announcement; unless
 * the target is up to date or only a check was asked for, it installs the build. A Terminal
 * carries the run's output: it ends a showing progress bar before other text and turns a lost
 * standard output into status 1 at finish. update runs the updater's coroutines on a two-thread
 * pool and blocks on each one.
 */
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <keldora/platform/standard_streams.hpp>
#include <keldora_update/progress_bar.hpp>
#include <keldora_update/update_tool.hpp>
#include <memory>
#include <mutex>

namespace keldora::update_tool {

namespace fs = std::filesystem;
namespace kp = platform;
namespace cli = platform::cli;

namespace {

// SELF prefixes the tool's own failures (exceptions, lost output); TAG prefixes the updater's
// failures and the up-to-date line.
const std::string SELF = "keldora-update: ";
const std::string TAG = "[OTA UPDATER] ";
constexpr std::string_view USAGE_TAIL = " [OPTIONS] <FEED_URL>";
constexpr std::string_view TARGET_FLAGS = "--target <PATH>";

class RequestParser {
  public:
    // args[0] is passed as an empty view when args is empty, with "keldora-update" given as the
    // fallback name.
    explicit RequestParser(const std::vector<std::string_view>& args)
        : args_(args),
          usage_(cli::program_file_name(args.empty() ? std::string_view{} : args[0], "keldora-update") +
                 std::string(USAGE_TAIL)) {}

    ParsedRequest run() const {
        Request request;
        bool seen_check = false;
        bool seen_url = false;
        bool only_positionals = false;
        // Starts at 1 to skip the program path.
        for (std::size_t i = 1; i < args_.size(); ++i) {
            const std::string_view word = args_[i];
            // A word shorter than two characters or not starting with '-' is positional, so "-"
            // alone is taken as the feed URL; after "--" every word is positional. Only one
            // positional word is allowed.
            if (only_positionals || word.size() < 2 || word.front() != '-') {
                if (seen_url) return error("unexpected argument '" + std::string(word) + "' found");
                request.feed_url = std::string(word);
                seen_url = true;
                continue;
            }
            if (word == "--") {
                only_positionals = true;
            } else if (word == "-h" || word == "--help") {
                // Help returns at once; an error found in an earlier word has already returned
                // first.
                return cli::HelpRequested{help()};
            } else if (word == "--check") {
                if (seen_check) return error("the argument '--check' cannot be used multiple times");
                seen_check = request.check_only = true;
            } else if (word.starts_with("--check=")) {
                return error("unexpected value '" + std::string(word.substr(8)) +
                             "' for '--check' found; no more were expected");
            } else if (word == "--target" || word.starts_with("--target=")) {
                if (request.target) {
                    return error("the argument '" + std::string(TARGET_FLAGS) +
                                 "' cannot be used multiple times");
                }
                std::string_view value;
                // "--target" itself has 8 characters, so a longer word is the "--target=" form and
                // substr(9) skips "--target=". "--target=" with nothing after it yields an empty
                // value and the error below.
                if (word.size() > 8) {
                    value = word.substr(9);
                } else if (i + 1 < args_.size() && !is_option(args_[i + 1])) {
                    value = args_[++i];
                }
                if (value.empty()) {
                    return error("a value is required for '" + std::string(TARGET_FLAGS) +
                                 "' but none was supplied");
                }
                // Built from a u8string so the bytes are read as UTF-8 whatever the locale.
                request.target = fs::path(std::u8string(value.begin(), value.end()));
            } else {
                const std::string_view name =
                    word.starts_with("--") ? word.substr(0, word.find('=')) : word.substr(0, 2);
                return error("unexpected argument '" + std::string(name) + "' found");
            }
        }
        // Checked after the loop, so a command line made only of options is refused.
        if (!seen_url) return error("the following required arguments were not provided:\n  <FEED_URL>");
        return request;
    }

  private:
    const std::vector<std::string_view>& args_;
    std::string usage_;

    static bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

    cli::UsageError error(const std::string& message) const {
        return cli::UsageError{cli::usage_error_text(usage_, message)};
    }

    std::string help() const {
        return "Download, verify and install a newer signed build of keldora-commerce\n"
               "\n"
               "Usage: " +
               usage_ +
               "\n"
               "\n"
               "Arguments:\n"
               "  <FEED_URL>  Where the update announcement is published (https://, or http:// on this "
               "machine)\n"
               "\n"
               "Options:\n"
               "      --check          Only say whether a newer version is available\n"
               "      --target <PATH>  The keldora-commerce to update [default: the one beside "
               "keldora-update]\n"
               "  -h, --help           Print help\n";
    }
};

// Standard output and error for the run: a progress bar showing on standard error is ended before any
// other line, and a failed write to standard output is remembered (the run then fails, as a caller must
// never take lost output for an answer).
class Terminal {
  public:
    explicit Terminal(bool draw_progress) {
        if (draw_progress) {
            bar_ = std::make_unique<ProgressBar>(
                [](std::string_view t) { kp::write_text(kp::StandardStream::Err, t); });
        }
    }

    void out(std::string_view text) {
        end_bar();
        const std::error_code failure = kp::write_text(kp::StandardStream::Out, text);
        const std::lock_guard lock(mutex_);
        // Only the first failure is kept; later writes are still attempted.
        if (failure && !out_failure_) out_failure_ = failure;
    }
    void err(std::string_view text) {
        end_bar();
        kp::write_text(kp::StandardStream::Err, text);
    }
    ProgressBar* bar() { return bar_.get(); }

    // The run's status once its own answer is `status`.
    int finish(int status) {
        end_bar();
        const std::lock_guard lock(mutex_);
        if (!out_failure_) return status;
        kp::write_text(kp::StandardStream::Err,
                       SELF + "cannot write to standard output: " + out_failure_.message() + "\n");
        // A lost stdout turns success into 1 but keeps any nonzero status the run already had.
        return status == 0 ? 1 : status;
    }

  private:
    void end_bar() {
        if (bar_) bar_->end_line();
    }

    std::unique_ptr<ProgressBar> bar_;
    std::mutex mutex_;
    std::error_code out_failure_;  // under mutex_
};

template <typename T>
T wait_for(boost::asio::thread_pool& runtime, boost::asio::awaitable<T> task) {
    // get() blocks until the coroutine finishes on the pool and rethrows its exception, which
    // run_update_tool then catches.
    return boost::asio::co_spawn(runtime, std::move(task), boost::asio::use_future).get();
}

int update(const Request& request, ToolOptions& options, Terminal& terminal) {
    const auto fail = [&](const std::string& message) {
        terminal.err(TAG + message + "\n");
        return 1;
    };
    // own_path may be an empty function, in which case there is no default.
    const std::optional<fs::path> named =
        request.target ? request.target
                       : default_target(options.own_path ? options.own_path() : std::nullopt);
    if (!named)
        return fail("Cannot find the folder of keldora-update; name the program to update with --target");
    std::error_code ec;
    // The swap works in the target's folder and replaces the file a link points to, not the link.
    fs::path target = fs::absolute(*named, ec);
    // When absolute() fails, the path is used as given.
    if (ec) target = *named;
    auto installed = self_update::read_marked_version(target);
    if (const auto* failure = std::get_if<self_update::UpdateError>(&installed))
        return fail(failure->message);
    const std::string current = std::move(std::get<std::string>(installed));
    // Links are resolved only after the version is read; if that fails, for example on a missing
    // file, the absolute path stays the target.
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;

    self_update::UpdateSettings& s = options.settings;
    s.current_version = current;
    s.require_marked_version = true;
    s.swap.executable_path = [target] { return std::optional<fs::path>(target); };
    s.out = [&terminal](std::string_view t) { terminal.out(t); };
    s.err = [&terminal](std::string_view t) { terminal.err(t); };
    // A progress callback is installed only when a bar exists.
    if (ProgressBar* bar = terminal.bar()) {
        s.on_progress = [bar](std::uint64_t received, std::optional<std::uint64_t> total) {
            bar->update(received, total);
        };
    }

    boost::asio::thread_pool runtime(2);
    const auto context = std::make_shared<self_update::UpdateContext>(runtime.get_executor(), std::move(s));
    // Every return after the pool exists goes through finish, so its threads are joined before
    // update returns.
    const auto finish = [&](int status) {
        runtime.join();
        return status;
    };
    auto announced = wait_for(runtime, self_update::fetch_announcement(request.feed_url, context));
    if (const auto* failure = std::get_if<self_update::UpdateError>(&announced))
        return finish(fail(failure->message));
    const self_update::UpdateMetadata& metadata = std::get<self_update::UpdateMetadata>(announced);

    // For example, installed 1.2.0 and announced 1.2.0 prints "Already up to date" and returns 0.
    if (!self_update::is_newer_version(current, metadata.version_available)) {
        terminal.out(TAG + "Already up to date: v" + current + " (announced: v" + metadata.version_available +
                     ")\n");
        return finish(0);
    }
    terminal.out(self_update::announcement_line(metadata, current));
    // With --check the run stops after announcing, with status 0 whatever the answer.
    if (request.check_only) return finish(0);
    const bool updated = wait_for(runtime, self_update::update_now(metadata, context));
    return finish(updated ? 0 : 1);
}

}  // namespace

ParsedRequest parse_request(const std::vector<std::string_view>& args) { return RequestParser(args).run(); }

std::optional<fs::path> default_target(const std::optional<fs::path>& own_path) {
    if (!own_path || !own_path->has_parent_path()) return std::nullopt;
    // For example, /opt/k/keldora-update.exe gives /opt/k/keldora-commerce.exe; a path without an
    // extension gives a target without one.
    return own_path->parent_path() / ("keldora-commerce" + own_path->extension().string());
}

int run_update_tool(const std::vector<std::string_view>& args, ToolOptions options) {
    const ParsedRequest parsed = parse_request(args);
    if (const auto* refused = std::get_if<cli::UsageError>(&parsed)) {
        // A refusal bypasses Terminal and goes straight to stderr with status 2.
        kp::write_text(kp::StandardStream::Err, refused->text);
        return 2;
    }
    Terminal terminal(options.draw_progress);
    if (const auto* help = std::get_if<cli::HelpRequested>(&parsed)) {
        terminal.out(help->text);
        // Help goes through finish, so a lost stdout makes even help end with 1.
        return terminal.finish(0);
    }
    // Stays 1 when update throws.
    int status = 1;
    try {
        status = update(std::get<Request>(parsed), options, terminal);
    } catch (const std::exception& e) {
        terminal.err(SELF + e.what() + "\n");
    }
    return terminal.finish(status);
}

}  // namespace keldora::update_tool
