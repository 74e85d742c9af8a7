#include <keldora/platform/standard_streams.hpp>
#include <keldora_commerce/dispatch.hpp>
#include <keldora_commerce/engine_set.hpp>
#include <keldora_commerce/grammar.hpp>
#include <keldora_commerce/program.hpp>

namespace keldora {

namespace kp = platform;
namespace cli = platform::cli;

int run_command(const std::vector<std::string_view>& args) {
    const cli::ParseResult parsed = cli::parse(grammar(), args);
    if (const auto* help = std::get_if<cli::HelpRequested>(&parsed)) {
        kp::write_text(kp::StandardStream::Out, help->text);
        return 0;
    }
    if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
        kp::write_text(kp::StandardStream::Err, error->text);
        return 2;
    }
    const Cli command = to_cli(std::get<cli::Accepted>(parsed));
    EngineSet engines;
    seed(engines);
    dispatch(command, engines);
    return 0;
}

}  // namespace keldora
