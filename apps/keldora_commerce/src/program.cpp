#include <boost/asio/post.hpp>
#include <cstdlib>
#include <future>
#include <keldora/platform/standard_streams.hpp>
#include <keldora_commerce/dispatch.hpp>
#include <keldora_commerce/engine_set.hpp>
#include <keldora_commerce/grammar.hpp>
#include <keldora_commerce/program.hpp>
#include <new>
#include <optional>

namespace keldora {

namespace kp = platform;
namespace cli = platform::cli;

namespace {

// The program's name in its own failure messages, whatever name it was started by.
const std::string SELF = "keldora-commerce: ";

// Writes the command's output. When it cannot be written (closed, full, a reader that left), the run
// says so on standard error and fails: a caller must never take lost output for a report.
int write_output(std::string_view text) {
    const std::error_code failure = kp::write_text(kp::StandardStream::Out, text);
    if (!failure) return 0;
    // When standard error fails too, the status alone tells.
    kp::write_text(kp::StandardStream::Err,
                   SELF + "cannot write to standard output: " + failure.message() + "\n");
    return 1;
}

}  // namespace

int run_command(const std::vector<std::string_view>& args) {
    const cli::ParseResult parsed = cli::parse(grammar(), args);
    if (const auto* help = std::get_if<cli::HelpRequested>(&parsed)) return write_output(help->text);
    if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
        kp::write_text(kp::StandardStream::Err, error->text);  // status 2 whether or not it was written
        return 2;
    }
    const Cli command = to_cli(std::get<cli::Accepted>(parsed));
    EngineSet engines;
    seed(engines);
    return write_output(dispatch(command, engines));
}

std::string describe_failure(const std::exception& failure) {
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "out of memory";
    return failure.what();
}

void run_program(const std::vector<std::string_view>& args, const ProgramOptions& options) {
    std::optional<TaskRuntime> runtime;
    try {
        runtime.emplace(options.worker_threads, options.start_thread);
    } catch (const std::exception& e) {
        kp::write_text(kp::StandardStream::Err, "Failed building the Runtime: " + describe_failure(e) + "\n");
        std::_Exit(101);
    }
    int status = 1;
    std::shared_ptr<void> companion;  // kept until the process ends
    try {
        if (options.on_runtime) companion = options.on_runtime(runtime->executor());
        // The command is one task on the runtime; this thread waits for it.
        std::packaged_task<int()> command([&args] { return run_command(args); });
        std::future<int> finished = command.get_future();
        boost::asio::post(runtime->executor(), std::move(command));
        status = finished.get();
    } catch (const std::exception& e) {
        kp::write_text(kp::StandardStream::Err, SELF + describe_failure(e) + "\n");
    }
    // Background work (an update still downloading) is abandoned with the process, not awaited.
    runtime->stop();
    std::_Exit(status);
}

}  // namespace keldora
