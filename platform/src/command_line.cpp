/*
 * Checks a program's argument list against a Grammar table and returns one of three outcomes: an
 * accepted command with a value for each of its options, a help text, or a usage error that
 * includes the usage line. parse builds a Parser for each call, and the Parser holds references to
 * the grammar and to the arguments. The first word after argv[0] chooses the command.
 * parse_command then reads option and value pairs, converts each value by the option's ValueKind
 * and fills in every option that was not given from its default text. usage_text and default_note
 * are shared with the documentation writers, so help, man page and errors use the same wording.
 */
#include <algorithm>
#include <keldora/platform/command_line.hpp>
#include <keldora/platform/number_parse.hpp>
#include <keldora/platform/unicode_text.hpp>
#include <set>
#include <stdexcept>

namespace keldora::platform::cli {

namespace {
// A typed value of a parsed command. Asking for an id the command does not have, or for the wrong kind,
// is a mistake in the program's grammar rows, never in the user's input.
template <class T>
const T& typed_value(const ParsedCommand& command, std::string_view id, std::string_view kind) {
    const auto found = command.values.find(id);
    if (found == command.values.end()) {
        throw std::logic_error("the command '" + command.name + "' has no option '" + std::string(id) + "'");
    }
    // get_if checks which alternative is stored, so asking float64 of a Text option throws here
    // instead of converting the text.
    const T* value = std::get_if<T>(&found->second);
    if (value == nullptr) {
        throw std::logic_error("the option '" + std::string(id) + "' of the command '" + command.name +
                               "' does not hold " + std::string(kind));
    }
    return *value;
}
}  // namespace

const std::string& ParsedCommand::text(std::string_view id) const {
    return typed_value<std::string>(*this, id, "text");
}
double ParsedCommand::float64(std::string_view id) const {
    return typed_value<double>(*this, id, "a number");
}
std::uint64_t ParsedCommand::uint64(std::string_view id) const {
    return typed_value<std::uint64_t>(*this, id, "an unsigned integer");
}

// Takes the part after the last '/' or '\\', so POSIX and Windows paths both work: "/usr/bin/kc"
// gives "kc" and "C:\\bin\\kc.exe" gives "kc.exe". An empty argv[0], or one that ends in a
// separator, yields the fallback.
std::string program_file_name(std::string_view argv0, std::string_view fallback) {
    const auto slash = argv0.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
    return std::string(name.empty() ? fallback : name);
}

namespace {

// Space, or tab through carriage return (tab, LF, VT, FF, CR), decided without depending on the
// locale.
bool has_whitespace(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string option_display(const OptionSpec& o) { return "--" + o.long_name + " <" + o.value_name + ">"; }

}  // namespace

std::string option_flags(const OptionSpec& option) {
    return (option.short_name != '\0' ? std::string("-") + option.short_name + ", " : std::string()) +
           option_display(option);
}

// Quoting shows where a default with white space begins and ends: "a b" prints as [default: "a b"]
// and "10" as [default: 10].
std::string default_note(const OptionSpec& option) {
    const std::string& d = option.default_text;
    return "[default: " + (has_whitespace(d) ? "\"" + d + "\"" : d) + "]";
}

// A command without options gets no [OPTIONS] suffix, so "kc run" is printed instead of "kc run
// [OPTIONS]".
std::string usage_text(std::string_view program, const CommandSpec* command) {
    if (command == nullptr) return std::string(program) + " [COMMAND]";
    return std::string(program) + " " + command->name + (command->options.empty() ? "" : " [OPTIONS]");
}

std::string usage_error_text(std::string_view usage, std::string_view message) {
    return "error: " + std::string(message) + "\n\nUsage: " + std::string(usage) +
           "\n\nFor more information, try '--help'.\n";
}

namespace {

class Parser {
  public:
    // program_ is the base name of argv[0], or the grammar's program name when there is no argv[0]
    // or it has no name part. Help and errors print it.
    Parser(const Grammar& grammar, const std::vector<std::string_view>& args)
        : grammar_(grammar),
          args_(args),
          program_(program_file_name(args.empty() ? std::string_view{} : args[0], grammar.program_name)) {}

    // Only the first word after argv[0] is examined, because every branch except a final "--"
    // returns. No words at all, or a lone trailing "--", is accepted with no command. Every dash
    // word other than help is refused, since the top level has no options. A lone "-" is reported
    // as an unrecognized subcommand.
    ParseResult run() {
        std::size_t i = 1;
        while (i < args_.size()) {
            const std::string_view word = args_[i];
            if (word == "--") {
                // There are no positional arguments, so "--" may only end the line and any word
                // after it is refused.
                if (i + 1 < args_.size()) return unexpected(nullptr, args_[i + 1]);
                break;
            }
            if (word == "-h" || word == "--help") return HelpRequested{top_help()};
            if (word.size() > 1 && word.front() == '-') return unexpected(nullptr, flag_name(word));
            if (word == HELP_SUBCOMMAND) return help_command(i + 1);
            const CommandSpec* command = find_command(word);
            if (command == nullptr)
                return error(nullptr, "unrecognized subcommand '" + std::string(word) + "'");
            return parse_command(*command, i + 1);
        }
        return Accepted{};
    }

  private:
    const Grammar& grammar_;
    const std::vector<std::string_view>& args_;
    std::string program_;

    const CommandSpec* find_command(std::string_view name) const {
        for (const auto& c : grammar_.commands) {
            if (c.name == name) return &c;
        }
        return nullptr;
    }

    static const OptionSpec* find_long(const CommandSpec& c, std::string_view name) {
        for (const auto& o : c.options) {
            if (o.long_name == name) return &o;
        }
        return nullptr;
    }

    static const OptionSpec* find_short(const CommandSpec& c, char name) {
        for (const auto& o : c.options) {
            // An option without a short form stores '\0', and the first test keeps that from ever
            // matching.
            if (o.short_name != '\0' && o.short_name == name) return &o;
        }
        return nullptr;
    }

    // How an option word is named in "unexpected argument": a long option without its "=value",
    // a short option as its dash and first character.
    static std::string_view flag_name(std::string_view word) {
        if (word.substr(0, 2) == "--") return word.substr(0, word.find('='));
        // Keeps the whole first UTF-8 character, so "-éx" is named "-é" and not half a character.
        // An invalid byte gives a length of one.
        const Utf8Step step = decode_utf8(word, 1);
        return word.substr(0, 1 + step.length);
    }

    std::string usage(const CommandSpec* c) const { return "Usage: " + usage_text(program_, c); }

    UsageError error(const CommandSpec* c, const std::string& line) const {
        return UsageError{usage_error_text(usage_text(program_, c), line)};
    }

    UsageError unexpected(const CommandSpec* c, std::string_view word) const {
        return error(c, "unexpected argument '" + std::string(word) + "' found");
    }

    // Names are padded to the longest command name, the help subcommand included, plus two spaces.
    // With "run" and "help", "run" is followed by three spaces, so the descriptions line up in a
    // column.
    std::string top_help() const {
        std::size_t width = HELP_SUBCOMMAND.size();
        for (const auto& c : grammar_.commands) width = std::max(width, c.name.size());
        std::string out = grammar_.about + "\n\n" + usage(nullptr) + "\n\nCommands:\n";
        const auto line = [&](std::string_view name, std::string_view about) {
            out += "  " + std::string(name) + std::string(width - name.size() + 2, ' ') + std::string(about) +
                   "\n";
        };
        for (const auto& c : grammar_.commands) line(c.name, c.about);
        line(HELP_SUBCOMMAND, HELP_SUBCOMMAND_ABOUT);
        out += "\nOptions:\n  -h, --help  Print help\n";
        return out;
    }

    std::string command_help(const CommandSpec& c) const {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& o : c.options) {
            // A row without a short form is indented by four spaces, the width of "-x, ", so the
            // long names line up. The column width comes from the longest flags text, help's row
            // included.
            std::string flags = (o.short_name != '\0' ? "" : "    ") + option_flags(o);
            rows.emplace_back(std::move(flags), default_note(o));
        }
        rows.emplace_back("-h, --help", "Print help");
        std::size_t width = 0;
        for (const auto& r : rows) width = std::max(width, r.first.size());
        std::string out = c.about + "\n\n" + usage(&c) + "\n\nOptions:\n";
        for (const auto& [flags, text] : rows) {
            out.append("  ").append(flags).append(width - flags.size() + 2, ' ').append(text).append("\n");
        }
        return out;
    }

    // i is the word after the help subcommand. "help" and "help help" give the top help, and "help
    // NAME" gives that command's help. An unknown NAME is refused with the top-level usage, and a
    // further word is refused with that command's usage.
    ParseResult help_command(std::size_t i) const {
        if (i >= args_.size()) return HelpRequested{top_help()};
        const std::string_view name = args_[i];
        if (name == HELP_SUBCOMMAND) return HelpRequested{top_help()};
        const CommandSpec* command = find_command(name);
        if (command == nullptr) return error(nullptr, "unrecognized subcommand '" + std::string(name) + "'");
        if (i + 1 < args_.size()) {
            return error(command, "unrecognized subcommand '" + std::string(args_[i + 1]) + "'");
        }
        return HelpRequested{command_help(*command)};
    }

    // Whether a word that stands where a value is expected names an option (or help) of the command.
    static bool names_known_option(const CommandSpec& c, std::string_view word) {
        if (word == "--" || word == "--help" || word == "-h") return true;
        if (word.substr(0, 2) == "--") return find_long(c, word.substr(2, word.find('=') - 2)) != nullptr;
        // Callers pass only words of at least two characters that start with '-', so word[1]
        // exists. For a long word without '=', npos - 2 still exceeds the length, so the whole
        // name is kept.
        return word[1] == 'h' || find_short(c, word[1]) != nullptr;
    }

    ParseResult parse_command(const CommandSpec& c, std::size_t i) const {
        ParsedCommand parsed{c.name, {}};
        // seen holds option ids, so one option given twice is refused even when its short form and
        // its long form are mixed. Every word must be an option. A value is either attached
        // ("--name=v", "-nv", "-n=v") or is the next word.
        std::set<std::string_view> seen;
        for (; i < args_.size(); ++i) {
            const std::string_view word = args_[i];
            if (word == "--") {
                if (i + 1 < args_.size()) return unexpected(&c, args_[i + 1]);
                break;
            }
            if (word == "-h" || word == "--help") return HelpRequested{command_help(c)};
            if (word.size() < 2 || word.front() != '-') return unexpected(&c, word);

            const OptionSpec* option = nullptr;
            std::optional<std::string_view> attached;
            if (word.substr(0, 2) == "--") {
                const auto eq = word.find('=');
                option = find_long(c, word.substr(2, eq == std::string_view::npos ? eq : eq - 2));
                if (eq != std::string_view::npos) attached = word.substr(eq + 1);
            } else {
                // Every short word that starts with -h is help, so "-hx" also prints help.
                if (word[1] == 'h') return HelpRequested{command_help(c)};
                option = find_short(c, word[1]);
                // "-n=v" and "-nv" both yield v, and "-n=" yields an empty value, as "--name="
                // does.
                if (word.size() > 2) attached = word.substr(word[2] == '=' ? 3 : 2);
            }
            if (option == nullptr) return unexpected(&c, flag_name(word));
            if (!seen.insert(option->id).second) {
                return error(&c,
                             "the argument '" + option_display(*option) + "' cannot be used multiple times");
            }

            std::string_view value;
            if (attached) {
                value = *attached;
            } else {
                // A next word shaped like an option is never taken as a value. If it names a known
                // option, help or "--", the value is reported missing; otherwise the word is
                // refused as unexpected. So "--rate -5" fails, and a negative value must be
                // attached, as in "--rate=-5" or "-r-5".
                const bool next_is_flag =
                    i + 1 < args_.size() && args_[i + 1].size() > 1 && args_[i + 1].front() == '-';
                if (i + 1 >= args_.size() || (next_is_flag && names_known_option(c, args_[i + 1]))) {
                    return error(&c, "a value is required for '" + option_display(*option) +
                                         "' but none was supplied");
                }
                if (next_is_flag) return unexpected(&c, flag_name(args_[i + 1]));
                value = args_[++i];
            }
            auto converted = convert(*option, value);
            if (auto* reason = std::get_if<std::string>(&converted.second)) {
                return error(&c, "invalid value '" + std::string(value) + "' for '" +
                                     option_display(*option) + "': " + *reason);
            }
            parsed.values.insert_or_assign(option->id, std::move(converted.first));
        }
        // Each option that was not given takes its default text through convert, keeping only the
        // value half. Every id of the command is then present in values, which is what the
        // accessors need.
        for (const auto& o : c.options) {
            if (!parsed.values.contains(o.id)) parsed.values.emplace(o.id, convert(o, o.default_text).first);
        }
        return Accepted{std::move(parsed)};
    }

    // The converted value, and the refusal reason when there is one.
    static std::pair<Value, std::variant<std::monostate, std::string>> convert(const OptionSpec& o,
                                                                               std::string_view text) {
        // A Float64 or UInt64 refusal is paired with a placeholder zero. parse_command checks the
        // reason half before it uses the value.
        switch (o.kind) {
            case ValueKind::Text:
                return {std::string(text), std::monostate{}};
            case ValueKind::Float64: {
                auto r = parse_f64(text);
                if (auto* v = std::get_if<double>(&r)) return {*v, std::monostate{}};
                return {0.0, std::get<std::string>(r)};
            }
            case ValueKind::UInt64: {
                auto r = parse_u64(text);
                if (auto* v = std::get_if<std::uint64_t>(&r)) return {*v, std::monostate{}};
                return {std::uint64_t{0}, std::get<std::string>(r)};
            }
        }
        return {std::string(text), std::monostate{}};
    }
};

}  // namespace

ParseResult parse(const Grammar& grammar, const std::vector<std::string_view>& args) {
    return Parser(grammar, args).run();
}

}  // namespace keldora::platform::cli
