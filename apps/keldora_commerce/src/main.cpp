// keldora-commerce: one command per run. Start the task runtime, accept the command line, build and seed
// the engines, run one handler, exit without waiting for background work.

#include <keldora/platform/standard_streams.hpp>
#include <keldora_commerce/program.hpp>
#include <self_update/updater.hpp>

namespace kp = keldora::platform;

// This build's version, in a form keldora-update reads from the file without running it. External, and
// read once below, so that neither the compiler nor the linker's section collection drops it.
extern const auto VERSION_MARKER = self_update::version_marker(KELDORA_VERSION);

int main(int argc, char** argv) {
    static_cast<void>(*static_cast<const volatile char*>(VERSION_MARKER.text));
    kp::prepare_standard_streams();
    const std::vector<std::string> arguments = kp::utf8_arguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());

    keldora::ProgramOptions options;
    // Announcements reach the updater through the library API (offer_update); the command line has no
    // update command (keldora-update installs new builds). The context exists for the whole run and costs
    // nothing until a download starts.
    options.on_runtime = [](const boost::asio::any_io_executor& executor) -> std::shared_ptr<void> {
        self_update::UpdateSettings settings = self_update::UpdateSettings::defaults();
        settings.current_version = VERSION_MARKER.version();
        return std::make_shared<self_update::UpdateContext>(executor, std::move(settings));
    };
    keldora::run_program(args, options);
}
