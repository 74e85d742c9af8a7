#pragma once

// A small table-driven command-line parser: the grammar is data, the parser knows no program.
// One optional subcommand, options with values only (short and long forms), no positionals,
// a `help` subcommand, generated help and error texts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace keldora::platform::cli {

enum class ValueKind { Text, Float64, UInt64 };

struct OptionSpec {
    std::string id;            // key of the converted value
    char short_name = '\0';    // '\0' when the option has no short form
    std::string long_name;     // without the leading "--"
    std::string value_name;    // shown in angle brackets
    std::string default_text;  // converted like a typed value
    ValueKind kind = ValueKind::Text;
};

struct CommandSpec {
    std::string name;
    std::string about;
    std::vector<OptionSpec> options;
};

struct Grammar {
    std::string program_name;  // used when argv[0] gives no file name
    std::string about;
    std::vector<CommandSpec> commands;
};

using Value = std::variant<std::string, double, std::uint64_t>;

struct ParsedCommand {
    std::string name;
    std::map<std::string, Value, std::less<>> values;  // every option of the command, by id

    // The value of an option by id; std::logic_error when the command has no such option or it holds
    // another kind of value.
    const std::string& text(std::string_view id) const;
    double float64(std::string_view id) const;
    std::uint64_t uint64(std::string_view id) const;
};

// Accepted: the subcommand, absent when none was given.
struct Accepted {
    std::optional<ParsedCommand> command;
};
// Help was asked for: the text belongs on standard output, status 0.
struct HelpRequested {
    std::string text;
};
// The command line was refused: the text belongs on standard error, status 2.
struct UsageError {
    std::string text;
};

using ParseResult = std::variant<Accepted, HelpRequested, UsageError>;

// `args` is the whole argument vector, program path first (it may be empty).
ParseResult parse(const Grammar& grammar, const std::vector<std::string_view>& args);

// What help, the manual page and shell completions show of a grammar, so the three never disagree.
inline constexpr std::string_view HELP_SUBCOMMAND = "help";
inline constexpr std::string_view HELP_SUBCOMMAND_ABOUT =
    "Print this message or the help of the given subcommand(s)";
// "-q, --query <QUERY>", or "--pincode <PINCODE>" for an option without a short form.
std::string option_flags(const OptionSpec& option);
// "[default: 4500]", quoted when the default holds whitespace.
std::string default_note(const OptionSpec& option);
// What follows "Usage: ": the program alone ("keldora-commerce [COMMAND]") or one of its commands.
std::string usage_text(std::string_view program, const CommandSpec* command);

// A refused command line: "error: <message>", a blank line, "Usage: <usage>", a blank line and the hint
// "For more information, try '--help'.", each line ending in a line feed.
std::string usage_error_text(std::string_view usage, std::string_view message);

// The file name of a program path, or `fallback` when it has none.
std::string program_file_name(std::string_view argv0, std::string_view fallback);

}  // namespace keldora::platform::cli
