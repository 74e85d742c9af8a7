// The generated manual page and completions, and the README's examples, against what the built program
// accepts and prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <keldora/test_support/run_binary.hpp>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using keldora::testing::run_binary;

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// roff back to plain text: font changes dropped, escaped hyphens and backslashes restored.
std::string plain(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\&)"), "");
    return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

// What one command shows: its usage line and the flags column of its options, in order.
struct Shown {
    std::string usage;
    std::vector<std::string> options;
    bool operator==(const Shown&) const = default;
};

// From the manual page: every ".SS" subsection is a command's usage line, and the ".TP" entries under it
// are its options (the line after ".TP" holds the flags).
std::map<std::string, Shown> commands_in_man_page(const std::string& page) {
    std::map<std::string, Shown> commands;
    const std::vector<std::string> lines = lines_of(page);
    Shown* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH", 0) == 0) current = nullptr;
        if (lines[i].rfind(".SS ", 0) == 0) {
            const std::string usage = plain(lines[i].substr(5, lines[i].size() - 6));  // inside the quotes
            std::istringstream words(usage);
            std::string program;
            std::string name;
            words >> program >> name;
            current = &commands[name];
            current->usage = usage;
        } else if (current != nullptr && lines[i] == ".TP" && i + 1 < lines.size()) {
            current->options.push_back(plain(lines[i + 1]));
        }
    }
    return commands;
}

// From `<command> --help`: the text after "Usage: " and the flags column of each line under "Options:".
Shown shown_by_help(const std::string& help) {
    Shown shown;
    bool in_options = false;
    const std::regex option_row(R"(^\s+(-.*?)(?:\s{2,}.*)?$)");
    for (const std::string& line : lines_of(help)) {
        std::smatch m;
        if (line.rfind("Usage: ", 0) == 0) shown.usage = line.substr(7);
        if (line == "Options:") {
            in_options = true;
        } else if (in_options && std::regex_match(line, m, option_row)) {
            shown.options.push_back(m[1]);
        }
    }
    return shown;
}

// The command names listed under "Commands:" in the top-level help.
std::vector<std::string> commands_in_help(const std::string& help) {
    std::vector<std::string> names;
    bool in_commands = false;
    for (const std::string& line : lines_of(help)) {
        if (line == "Commands:") {
            in_commands = true;
        } else if (line.empty()) {
            in_commands = false;
        } else if (in_commands) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

TEST(ManPage, ListsEveryCommandAndOptionThatHelpShows) {
    const std::string page = read_file(KELDORA_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << KELDORA_MAN_PAGE;
    const std::map<std::string, Shown> in_page = commands_in_man_page(page);

    const auto top = run_binary(KELDORA_BINARY, {"--help"});
    ASSERT_EQ(top.status, 0);
    const std::vector<std::string> names = commands_in_help(top.out);
    ASSERT_GE(names.size(), 10u);
    std::set<std::string> page_names;
    for (const auto& [name, shown] : in_page) page_names.insert(name);
    EXPECT_EQ(page_names, std::set<std::string>(names.begin(), names.end()));

    for (const std::string& name : names) {
        if (name == "help") continue;  // help takes a command name, not options
        const auto help = run_binary(KELDORA_BINARY, {name, "--help"});
        ASSERT_EQ(help.status, 0) << name;
        const Shown expected = shown_by_help(help.out);
        ASSERT_FALSE(expected.options.empty()) << name;  // at least -h, --help
        EXPECT_EQ(in_page.at(name), expected) << name;
    }

    // The synopsis holds the program's usage line and every command's.
    const std::size_t synopsis = page.find(".SH SYNOPSIS\n");
    const std::string synopsis_text = plain(page.substr(synopsis, page.find(".SH", synopsis + 1) - synopsis));
    EXPECT_NE(synopsis_text.find(shown_by_help(top.out).usage + "\n"), std::string::npos);
    for (const auto& [name, shown] : in_page) {
        EXPECT_NE(synopsis_text.find(shown.usage + "\n"), std::string::npos) << shown.usage;
    }
}

namespace {
// What the bash completion offers for a command line whose last word is being typed.
std::vector<std::string> bash_completes(const std::vector<std::string>& words) {
    std::string array;
    for (const auto& w : words) array += "'" + w + "' ";
    const std::string script = "source '" KELDORA_BASH_COMPLETION "' && COMP_WORDS=(" + array +
                               ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                               " && _keldora_commerce && printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto result = run_binary("/bin/bash", {"--norc", "--noprofile", "-c", script});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> offered;
    for (const std::string& line : lines_of(result.out)) {
        if (!line.empty()) offered.push_back(line);
    }
    return offered;
}
}  // namespace

TEST(BashCompletion, CompletesCommandsOptionsAndNotValues) {
    using V = std::vector<std::string>;
    const struct {
        V words;
        V offered;
    } cases[] = {
        {{"keldora-commerce", "se"}, {"search"}},
        {{"keldora-commerce", "rto", "--"}, {"--order-id", "--phone", "--pincode", "--amount", "--help"}},
        {{"keldora-commerce", "rto", "--phone", ""}, {}},  // a value comes next
        {{"keldora-commerce", "search", "-q", "bag", "-"}, {"-q", "--query", "-h", "--help"}},
        {{"keldora-commerce", "help", "ba"}, {"backup"}},
        {{"keldora-commerce", "--"}, {"--help"}},
        {{"keldora-commerce", "status", "--"}, {"--help"}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        EXPECT_EQ(bash_completes(c.words), c.offered) << line;
    }
}

namespace {

struct ConsoleExample {
    std::string command;  // as pasted after "$ "
    std::string shown;    // the lines under it
};

// Every console example of the README that runs the program: the "$ keldora-commerce ..." line and what
// follows it up to the end of its block.
std::vector<ConsoleExample> readme_examples() {
    std::vector<ConsoleExample> examples;
    bool in_console = false;
    for (const std::string& line : lines_of(read_file(KELDORA_README))) {
        if (line.starts_with("```")) {
            in_console = line == "```console";
            continue;
        }
        if (!in_console) continue;
        if (line.starts_with("$ keldora-commerce")) {
            examples.push_back({line.substr(2), ""});
        } else if (!examples.empty()) {
            examples.back().shown += line + "\n";
        }
    }
    return examples;
}

// The parts that depend on the second of the run: snapshot ids end in Unix seconds, and their digests.
std::string without_time(const std::string& text) {
    const std::string ids = std::regex_replace(text, std::regex(R"(_[0-9]{10}\b)"), "_<seconds>");
    return std::regex_replace(ids, std::regex(R"(\b[0-9a-f]{64}\b)"), "<digest>");
}

}  // namespace

TEST(Readme, ConsoleExamplesRunAsPastedAndPrintWhatTheyShow) {
    const auto examples = readme_examples();
    std::set<std::string> commands;
    const std::string directory = std::filesystem::path(KELDORA_BINARY).parent_path().string();
    for (const auto& example : examples) {
        // The shell reads the line exactly as a user's shell would, with the built program first on PATH.
        const auto r =
            run_binary("/bin/sh", {"-c", "PATH=\"$0:$PATH\"; eval \"$1\"", directory, example.command});
        // An example shows one stream: the report, or a command-line error.
        EXPECT_EQ(without_time(r.out + r.err), without_time(example.shown)) << example.command;
        EXPECT_EQ(r.status, r.err.empty() ? 0 : 2) << example.command;
        std::istringstream words(example.command);
        std::string program;
        std::string first;
        words >> program >> first;
        commands.insert(first);
    }
    for (const char* shown :
         {"status", "search", "cart", "rto", "analytics", "optimize", "chat", "backup", "mcp", "demo"}) {
        EXPECT_TRUE(commands.contains(shown)) << "the README shows no example of " << shown;
    }
}
