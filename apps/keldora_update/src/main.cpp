// keldora-update: installs a newer signed build of keldora-commerce from an announcement feed.

#include <keldora/platform/os_files.hpp>
#include <keldora_update/update_tool.hpp>

namespace kp = keldora::platform;

int main(int argc, char** argv) {
    kp::prepare_standard_streams();
    const std::vector<std::string> arguments = kp::utf8_arguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());

    keldora::update_tool::ToolOptions options;
    // The key that update signatures must verify with; the build sets it (see the README).
    options.settings.signing_key_hex = KELDORA_UPDATE_SIGNING_KEY;
    options.own_path = &kp::running_executable_path;
    options.draw_progress = kp::is_terminal(kp::StandardStream::Err);
    return keldora::update_tool::run_update_tool(args, std::move(options));
}
