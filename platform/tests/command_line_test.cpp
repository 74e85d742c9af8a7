// The generic parser against a small grammar of its own: what is accepted, what help looks like, and the
// error text of each kind of refusal.

#include <gtest/gtest.h>

#include <keldora/platform/command_line.hpp>
#include <stdexcept>

namespace cli = keldora::platform::cli;

namespace {

// One grammar serves every test. greet has a text option whose default holds a space, count has a
// short-and-long integer option and a long-only float option, and idle has no options. It is a
// function-local static, so it is built once.
const cli::Grammar& tool_grammar() {
    static const cli::Grammar g{
        "tool",
        "A tool for tests",
        {
            {"greet", "Say hello", {{"name", 'n', "name", "NAME", "the world", cli::ValueKind::Text}}},
            {"count",
             "Count things",
             {{"count", 'c', "count", "COUNT", "1", cli::ValueKind::UInt64},
              {"ratio", '\0', "ratio", "RATIO", "0.5", cli::ValueKind::Float64}}},
            {"idle", "Do nothing", {}},
        },
    };
    return g;
}

// Puts a program path in the place of argv[0], because the parser takes the whole argument list,
// including the program word.
cli::ParseResult parse(std::vector<std::string_view> words) {
    words.insert(words.begin(), "/usr/bin/tool");
    return cli::parse(tool_grammar(), words);
}

// Builds the exact refusal text: the cause line, the usage line, then the pointer to --help, with
// each block separated by a blank line.
std::string usage_error(const std::string& line, const std::string& usage) {
    return "error: " + line + "\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n";
}

}  // namespace

TEST(CommandLine, AcceptsEveryValueForm) {
    const struct {
        std::vector<std::string_view> words;
        std::string name;
    } cases[] = {
        {{"greet"}, "the world"},
        {{"greet", "-n", "Ann"}, "Ann"},
        {{"greet", "--name", "Ann"}, "Ann"},
        {{"greet", "--name=Ann"}, "Ann"},
        {{"greet", "-nAnn"}, "Ann"},
        {{"greet", "-n=Ann"}, "Ann"},
        {{"greet", "-n", "-"}, "-"},
        {{"greet", "--name="}, ""},
        {{"greet", "-n", "x", "--"}, "x"},
    };
    // Each case ends with the word that carries the value, so a failure names it. '-' and an empty
    // value after '=' are accepted as values, and a trailing '--' adds no argument.
    for (const auto& c : cases) {
        const auto result = parse(c.words);
        const auto* accepted = std::get_if<cli::Accepted>(&result);
        ASSERT_TRUE(accepted && accepted->command) << c.words.back();
        EXPECT_EQ(accepted->command->name, "greet");
        EXPECT_EQ(accepted->command->text("name"), c.name) << c.words.back();
    }

    // '+42' is accepted as a count and '2.5e1' as a ratio of 25.
    const auto counted = parse({"count", "-c", "+42", "--ratio", "2.5e1"});
    const cli::ParsedCommand& count = *std::get<cli::Accepted>(counted).command;
    EXPECT_EQ(count.uint64("count"), 42U);
    EXPECT_EQ(count.float64("ratio"), 25.0);

    // With no words after the program, the parse is accepted but carries no command.
    EXPECT_FALSE(std::get<cli::Accepted>(parse({})).command);
}

// Accessors throw logic_error both for an id absent from the parsed command and for an id of
// another value kind.
TEST(CommandLine, AccessorsRefuseUnknownIdsAndOtherKinds) {
    const auto result = parse({"count"});
    const cli::ParsedCommand& count = *std::get<cli::Accepted>(result).command;
    EXPECT_THROW((void)count.text("name"), std::logic_error);
    EXPECT_THROW((void)count.text("count"), std::logic_error);
    EXPECT_THROW((void)count.uint64("ratio"), std::logic_error);
    EXPECT_THROW((void)count.float64("count"), std::logic_error);
}

// Help columns are padded to the widest entry in each block, and a default holding a space is
// quoted. A command without options drops [OPTIONS] from its usage. 'help' is listed as a command
// and -h/--help as an option.
TEST(CommandLine, HelpTexts) {
    const std::string top =
        "A tool for tests\n\nUsage: tool [COMMAND]\n\nCommands:\n"
        "  greet  Say hello\n"
        "  count  Count things\n"
        "  idle   Do nothing\n"
        "  help   Print this message or the help of the given subcommand(s)\n"
        "\nOptions:\n  -h, --help  Print help\n";
    const std::string count =
        "Count things\n\nUsage: tool count [OPTIONS]\n\nOptions:\n"
        "  -c, --count <COUNT>  [default: 1]\n"
        "      --ratio <RATIO>  [default: 0.5]\n"
        "  -h, --help           Print help\n";
    const std::string greet =
        "Say hello\n\nUsage: tool greet [OPTIONS]\n\nOptions:\n"
        "  -n, --name <NAME>  [default: \"the world\"]\n"
        "  -h, --help         Print help\n";
    const std::string idle = "Do nothing\n\nUsage: tool idle\n\nOptions:\n  -h, --help  Print help\n";
    const struct {
        std::vector<std::string_view> words;
        const std::string& text;
    } cases[] = {
        {{"--help"}, top},
        {{"-h"}, top},
        {{"help"}, top},
        {{"help", "help"}, top},
        {{"help", "count"}, count},
        {{"count", "-h"}, count},
        {{"count", "-c", "1", "--help"}, count},
        {{"greet", "--help"}, greet},
        {{"idle", "-h"}, idle},
    };
    // Help wins even after valid options and through the help command with a subcommand name;
    // 'help help' gives the top-level text.
    for (const auto& c : cases) {
        const auto result = parse(c.words);
        const auto* help = std::get_if<cli::HelpRequested>(&result);
        ASSERT_NE(help, nullptr) << c.words.front();
        EXPECT_EQ(help->text, c.text);
    }
}

// Each refusal shows the usage of the command reached so far, and top-level errors show 'tool
// [COMMAND]'. After '-n', '--help' counts as a missing value but '--other' as an unexpected
// argument. A misspelled '--nme=x' is named without its value. A word after '--' is still refused.
TEST(CommandLine, RefusalsNameTheCauseAndTheUsage) {
    const struct {
        std::vector<std::string_view> words;
        std::string expected;
    } cases[] = {
        {{"nope"}, usage_error("unrecognized subcommand 'nope'", "tool [COMMAND]")},
        {{"--verbose"}, usage_error("unexpected argument '--verbose' found", "tool [COMMAND]")},
        {{"help", "nope"}, usage_error("unrecognized subcommand 'nope'", "tool [COMMAND]")},
        {{"help", "idle", "x"}, usage_error("unrecognized subcommand 'x'", "tool idle")},
        {{"idle", "extra"}, usage_error("unexpected argument 'extra' found", "tool idle")},
        {{"greet", "--nme=x"}, usage_error("unexpected argument '--nme' found", "tool greet [OPTIONS]")},
        {{"greet", "-n"},
         usage_error("a value is required for '--name <NAME>' but none was supplied",
                     "tool greet [OPTIONS]")},
        {{"greet", "-n", "--help"},
         usage_error("a value is required for '--name <NAME>' but none was supplied",
                     "tool greet [OPTIONS]")},
        {{"greet", "-n", "--other"},
         usage_error("unexpected argument '--other' found", "tool greet [OPTIONS]")},
        {{"greet", "-n", "a", "--name", "b"},
         usage_error("the argument '--name <NAME>' cannot be used multiple times", "tool greet [OPTIONS]")},
        {{"count", "-c", "x"},
         usage_error("invalid value 'x' for '--count <COUNT>': invalid digit found in string",
                     "tool count [OPTIONS]")},
        {{"count", "--ratio", ""},
         usage_error("invalid value '' for '--ratio <RATIO>': cannot parse float from empty string",
                     "tool count [OPTIONS]")},
        {{"count", "--", "x"}, usage_error("unexpected argument 'x' found", "tool count [OPTIONS]")},
    };
    // Integer and float failures carry the number parser's own reason after the option and its
    // value.
    for (const auto& c : cases) {
        const auto result = parse(c.words);
        const auto* error = std::get_if<cli::UsageError>(&result);
        ASSERT_NE(error, nullptr) << c.expected;
        EXPECT_EQ(error->text, c.expected);
    }
}
