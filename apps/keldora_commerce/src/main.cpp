// keldora-commerce: one command per run. Start the task runtime, accept the command line, build and seed
// the engines, run one handler, exit without waiting for background work.

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <self_update/updater.hpp>
#include <string_view>
#include <thread>
#include <vector>

#include "dispatch.hpp"
#include "engine_set.hpp"
#include "grammar.hpp"

namespace asio = boost::asio;

namespace {

int run_command(const std::vector<std::string_view>& args) {
    namespace cli = keldora::platform::cli;
    const cli::ParseResult parsed = cli::parse(keldora::grammar(), args);
    if (const auto* help = std::get_if<cli::HelpRequested>(&parsed)) {
        std::fwrite(help->text.data(), 1, help->text.size(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
        std::fwrite(error->text.data(), 1, error->text.size(), stderr);
        return 2;
    }
    const keldora::Cli command = keldora::to_cli(std::get<cli::Accepted>(parsed));
    keldora::EngineSet engines;
    keldora::seed(engines);
    keldora::dispatch(command, engines);
    return 0;
}

asio::awaitable<int> main_task(std::vector<std::string_view> args) { co_return run_command(args); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv, argv + argc);

    std::optional<asio::thread_pool> runtime;
    try {
        runtime.emplace(std::max(1U, std::thread::hardware_concurrency()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
        return 101;
    }

    // Announcements reach the updater through the library API (offer_update); the command line has no
    // update command. The context exists for the whole run and costs nothing until a download starts.
    const auto updates = std::make_shared<self_update::UpdateContext>(
        runtime->get_executor(), self_update::UpdateSettings::defaults());

    int status = 0;
    try {
        status = asio::co_spawn(*runtime, main_task(std::move(args)), asio::use_future).get();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keldora-commerce: %s\n", e.what());
        status = 1;
    }

    // Background work (an update still downloading) is abandoned, not awaited.
    runtime->stop();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
