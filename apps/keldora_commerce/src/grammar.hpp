/*
 * Declares the typed commands, the variant that holds one of them, the Cli that may hold none, the
 * program name, the grammar, and the conversion from an accepted parse. The numeric fields default
 * to zero.
 */
#pragma once

#include <cstdint>
#include <keldora/platform/command_line.hpp>
#include <optional>
#include <string>
#include <variant>

namespace keldora {

namespace command {
struct Status {};
struct Search {
    std::string query;
};
struct Cart {
    std::string id;
    std::string phone;
    double value_inr = 0.0;
};
struct Rto {
    std::string order_id;
    std::string phone;
    std::string pincode;
    double amount = 0.0;
};
struct Analytics {};
struct Optimize {
    std::uint64_t bytes = 0;
};
struct Chat {
    std::string query;
};
struct Backup {
    std::string store;
};
struct Demo {};
struct Mcp {};
}  // namespace command

using CliCommand =
    std::variant<command::Status, command::Search, command::Cart, command::Rto, command::Analytics,
                 command::Optimize, command::Chat, command::Backup, command::Demo, command::Mcp>;

// An empty command means the command line named no subcommand.
struct Cli {
    std::optional<CliCommand> command;
};

inline constexpr const char* PROGRAM_NAME = "keldora-commerce";

// The parser's grammar, built once and then shared.
const platform::cli::Grammar& grammar();

// The typed command of an accepted parse.
Cli to_cli(const platform::cli::Accepted& accepted);

}  // namespace keldora
