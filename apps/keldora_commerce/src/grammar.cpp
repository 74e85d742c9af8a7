/*
 * Holds the single table of command rows and the two views built from it: the grammar the parser
 * reads, and the conversion of an accepted parse into the typed command. The table and the grammar
 * are each built on first use and kept for the rest of the process. Each row pairs a command's
 * name, help text and options with a builder that reads the parsed values by option name.
 */
#include <keldora_commerce/grammar.hpp>
#include <stdexcept>

namespace keldora {

namespace cli = platform::cli;
using cli::ParsedCommand;
using cli::ValueKind;

namespace {
// The program description handed to the grammar alongside the program name.
constexpr const char* ABOUT =
    "Keldora Universal Commerce & Web Acceleration Core (8-in-1, Algolia & Klaviyo Killer) - Family T "
    "Torvane 3";
}  // namespace

const CommandRows& command_rows() {
    // Being a function-local static, the table is built once, on the first call, and the language
    // makes that initialisation safe across threads. make_command_rows rejects at compile time any
    // table whose rows do not follow the variant.
    static const CommandRows rows = make_command_rows(
        CommandRow<command::Status>{
            {"status", "Display live commerce metrics, search QPS, and cart recovery statistics", {}},
            [](const ParsedCommand&) { return command::Status{}; }},
        CommandRow<command::Search>{{"search",
                                     "Execute instant 1.5ms typo-tolerant product catalog search",
                                     {{"query", 'q', "query", "QUERY", "lether bag", ValueKind::Text}}},
                                    [](const ParsedCommand& c) { return command::Search{c.text("query")}; }},
        CommandRow<command::Cart>{
            {"cart",
             "Inspect abandoned cart payload and trigger recovery WhatsApp/Email action",
             {{"id", 'i', "id", "ID", "cart_99182", ValueKind::Text},
              {"phone", 'p', "phone", "PHONE", "9876543210", ValueKind::Text},
              {"value_inr", 'v', "value-inr", "VALUE_INR", "14900", ValueKind::Float64}}},
            [](const ParsedCommand& c) {
                // Builders look values up by the option's first field, not its long flag, so
                // value_inr is read by its underscore name while the command line spells it
                // --value-inr. Each reader matches the declared kind: text for Text, float64 for
                // Float64.
                return command::Cart{c.text("id"), c.text("phone"), c.float64("value_inr")};
            }},
        CommandRow<command::Rto>{{"rto",
                                  "Predict Cash-on-Delivery (COD) Return-to-Origin fraud risk percentage",
                                  {{"order_id", 'o', "order-id", "ORDER_ID", "ORD-8821", ValueKind::Text},
                                   {"phone", 'p', "phone", "PHONE", "9876543210", ValueKind::Text},
                                   // No short form: -p belongs to --phone.
                                   {"pincode", '\0', "pincode", "PINCODE", "110001", ValueKind::Text},
                                   {"amount", 'a', "amount", "AMOUNT", "4500", ValueKind::Float64}}},
                                 [](const ParsedCommand& c) {
                                     // order_id is likewise read by its underscore name, though
                                     // its flag is --order-id.
                                     return command::Rto{c.text("order_id"), c.text("phone"),
                                                         c.text("pincode"), c.float64("amount")};
                                 }},
        CommandRow<command::Analytics>{
            {"analytics", "Inspect zero-cookie privacy analytics dashboard metrics", {}},
            [](const ParsedCommand&) { return command::Analytics{}; }},
        CommandRow<command::Optimize>{
            {"optimize",
             "Test on-the-fly SIMD WebP/AVIF image transcode bandwidth savings",
             {{"bytes", 'b', "bytes", "BYTES", "1500000", ValueKind::UInt64}}},
            [](const ParsedCommand& c) { return command::Optimize{c.uint64("bytes")}; }},
        CommandRow<command::Chat>{
            {"chat",
             "Ask conversational customer support FAQ bot",
             {{"query", 'q', "query", "QUERY", "What is your refund policy?", ValueKind::Text}}},
            [](const ParsedCommand& c) { return command::Chat{c.text("query")}; }},
        CommandRow<command::Backup>{
            {"backup",
             "Create 2-second encrypted store state snapshot backup",
             {{"store", 's', "store", "STORE", "flagship_store_01", ValueKind::Text}}},
            [](const ParsedCommand& c) { return command::Backup{c.text("store")}; }},
        CommandRow<command::Demo>{
            {"demo",
             "Run comprehensive human-verifiable demonstration across all 8 universal commerce sub-engines",
             {}},
            [](const ParsedCommand&) { return command::Demo{}; }},
        CommandRow<command::Mcp>{{"mcp", "Launch Stdio JSON-RPC 2.0 AI MCP Bridge", {}},
                                 [](const ParsedCommand&) { return command::Mcp{}; }});
    return rows;
}

const cli::Grammar& grammar() {
    // Built by an immediately invoked lambda so the static can stay const.
    static const cli::Grammar g = [] {
        cli::Grammar built{PROGRAM_NAME, ABOUT, {}};
        // Copies each row's syntax in tuple order, so the parser sees the commands in the order of
        // the variant.
        std::apply([&](const auto&... row) { (built.commands.push_back(row.syntax), ...); }, command_rows());
        return built;
    }();
    return g;
}

Cli to_cli(const cli::Accepted& accepted) {
    // A command line with no subcommand yields a Cli whose command is empty, which dispatch turns
    // into the start hint.
    if (!accepted.command) return Cli{};
    const ParsedCommand& parsed = *accepted.command;
    std::optional<CliCommand> built;
    // The fold over || stops at the first row whose name matches, so exactly one builder runs. If
    // two rows shared a name, only the first would build.
    std::apply(
        [&](const auto&... row) {
            (void)((row.syntax.name == parsed.name ? (built.emplace(row.build(parsed)), true) : false) ||
                   ...);
        },
        command_rows());
    // Reached only when a name the parser accepted has no row here.
    if (!built) throw std::logic_error("no grammar row for the command '" + parsed.name + "'");
    return Cli{std::move(*built)};
}

}  // namespace keldora
