// keldora-commerce: one command per run. Start the task runtime, accept the command line, build and seed
// the engines, run one handler, exit without waiting for background work.

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdlib>
#include <keldora/platform/standard_streams.hpp>
#include <keldora_commerce/program.hpp>
#include <optional>
#include <self_update/updater.hpp>
#include <string_view>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace kp = keldora::platform;

namespace {

asio::awaitable<int> main_task(std::vector<std::string_view> args) { co_return keldora::run_command(args); }

}  // namespace

int main(int argc, char** argv) {
    kp::prepare_standard_streams();
    const std::vector<std::string> arguments = kp::utf8_arguments(argc, argv);
    std::vector<std::string_view> args(arguments.begin(), arguments.end());

    std::optional<asio::thread_pool> runtime;
    try {
        runtime.emplace(std::max(1U, std::thread::hardware_concurrency()));
    } catch (const std::exception& e) {
        kp::write_text(kp::StandardStream::Err,
                       std::string("Failed building the Runtime: ") + e.what() + "\n");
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
        kp::write_text(kp::StandardStream::Err, std::string("keldora-commerce: ") + e.what() + "\n");
        status = 1;
    }

    // Background work (an update still downloading) is abandoned, not awaited.
    runtime->stop();
    std::_Exit(status);
}
