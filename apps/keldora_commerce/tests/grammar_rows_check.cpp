// Built by the test suite, never by default: each KELDORA_ROWS_CASE but 0 is a table of grammar rows that
// must not compile. Case 0 is the same table done right, so a failure of the others is the mismatch alone.

#include <keldora_commerce/grammar.hpp>

namespace keldora {

namespace {
using platform::cli::ParsedCommand;
template <class Command>
CommandRow<Command> row(const char* name) {
    return {{name, "", {}}, [](const ParsedCommand&) { return Command{}; }};
}
}  // namespace

const CommandRows& checked_rows() {
    static const CommandRows rows = make_command_rows(
        row<command::Status>("status"), row<command::Search>("search"), row<command::Cart>("cart"),
        row<command::Rto>("rto"), row<command::Analytics>("analytics"), row<command::Optimize>("optimize"),
        row<command::Chat>("chat"), row<command::Backup>("backup"),
#if KELDORA_ROWS_CASE == 1  // the last command has no row
        row<command::Demo>("demo")
#elif KELDORA_ROWS_CASE == 2  // a row for a command the variant does not have
        row<command::Demo>("demo"), row<command::Mcp>("mcp"), row<command::Status>("again")
#elif KELDORA_ROWS_CASE == 3  // a row whose step builds another command
        row<command::Demo>("demo"),
        CommandRow<command::Mcp> {
            {"mcp", "", {}}, [](const ParsedCommand&) { return command::Demo{}; }
        }
#else
        row<command::Demo>("demo"), row<command::Mcp>("mcp")
#endif
    );
    return rows;
}

}  // namespace keldora
