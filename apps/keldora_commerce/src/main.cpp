// keldora-commerce: one command per run. Start the task runtime, accept the command line, build and seed
// the engines, run one handler, exit without waiting for background work.

#include <keldora/platform/standard_streams.hpp>
#include <keldora_commerce/program.hpp>
#include <self_update/updater.hpp>

namespace kp = keldora::platform;

int main(int argc, char** argv) {
    kp::prepare_standard_streams();
    const std::vector<std::string> arguments = kp::utf8_arguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());

    keldora::ProgramOptions options;
    // Announcements reach the updater through the library API (offer_update); the command line has no
    // update command. The context exists for the whole run and costs nothing until a download starts.
    options.on_runtime = [](const boost::asio::any_io_executor& executor) -> std::shared_ptr<void> {
        return std::make_shared<self_update::UpdateContext>(executor,
                                                            self_update::UpdateSettings::defaults());
    };
    keldora::run_program(args, options);
}
