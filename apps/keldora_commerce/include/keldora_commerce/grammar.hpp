#pragma once

// The program's command line: the typed commands, and one grammar row per command that holds its options
// and the step that turns an accepted parse into the typed command.

#include <cstdint>
#include <keldora/platform/command_line.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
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

struct Cli {
    std::optional<CliCommand> command;
};

inline constexpr const char* PROGRAM_NAME = "keldora-commerce";

// One subcommand: what the parser needs to know of it, and how its parsed values become the typed command.
template <class Command>
struct CommandRow {
    platform::cli::CommandSpec syntax;
    Command (*build)(const platform::cli::ParsedCommand&);
};

namespace detail {
template <class Variant>
struct RowsOf;
template <class... Commands>
struct RowsOf<std::variant<Commands...>> {
    using type = std::tuple<CommandRow<Commands>...>;
};
}  // namespace detail

// Exactly one row per alternative of CliCommand, in the variant's order.
using CommandRows = typename detail::RowsOf<CliCommand>::type;

// The table of rows; a row missing, repeated, out of order or extra does not compile.
template <class... Rows>
CommandRows make_command_rows(Rows&&... rows) {
    static_assert(std::is_same_v<std::tuple<std::remove_cvref_t<Rows>...>, CommandRows>,
                  "every command of CliCommand needs exactly one grammar row, in the order of the variant");
    return CommandRows{std::forward<Rows>(rows)...};
}

const CommandRows& command_rows();

// The parser's view of the rows.
const platform::cli::Grammar& grammar();

// The typed command of an accepted parse. A parsed name that matches no row is a programming error and
// throws std::logic_error.
Cli to_cli(const platform::cli::Accepted& accepted);

}  // namespace keldora
