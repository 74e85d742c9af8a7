/*
 * Writes the manual page and the bash and zsh completion scripts as strings built from a Grammar.
 * It reuses usage_text, default_note and the help subcommand's name and description, so the
 * documents match what parse and its help print. Each writer walks grammar.commands in table order
 * and adds the help subcommand last. Text from the table passes through an escaper suited to where
 * it lands: roff for the page, single quotes for shell words, and backslashes inside zsh specs.
 */
#include <keldora/platform/command_line_docs.hpp>

namespace keldora::platform::cli {

namespace {

// roff: a backslash is printed as \e, a hyphen as \- (so it is not a breakable hyphen), and a line may not
// start with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // Escaping works byte by byte, so UTF-8 passes unchanged. The \& guard is checked after
    // escaping: ".x" becomes "\&.x" so that roff does not read the line as a request.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string roff_flags(const OptionSpec& option) {
    std::string out;
    // Prints the names in bold and the value name in italics, so "-x, --name <VALUE>" becomes
    // \fB\-x\fR, \fB\-\-name\fR \fI<VALUE>\fR.
    if (option.short_name != '\0') out += "\\fB\\-" + roff(std::string(1, option.short_name)) + "\\fR, ";
    out += "\\fB\\-\\-" + roff(option.long_name) + "\\fR \\fI<" + roff(option.value_name) + ">\\fR";
    return out;
}

// Single-quoted shell word: ' becomes '\''.
std::string shell_quote(std::string_view text) {
    // Nothing is special inside single quotes except the quote itself, so it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A shell function name from a program name: anything but letters, digits and _ becomes _.
std::string function_name(std::string_view program) {
    // The leading _ keeps a name that starts with a digit valid. keldora-commerce gives
    // _keldora_commerce, and each byte of a non-ASCII name becomes _.
    std::string out = "_";
    for (const char c : program) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += plain ? c : '_';
    }
    return out;
}

std::string command_names(const Grammar& grammar) {
    std::string out;
    for (const auto& c : grammar.commands) out += c.name + " ";
    return out + std::string(HELP_SUBCOMMAND);
}

// zsh: in a _describe entry a ':' in the name would end it; in an _arguments explanation a bracket would.
std::string zsh_escape(std::string_view text, std::string_view special) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Only the name is escaped, because _describe splits at the first unescaped ':' and colons in the
// description can stay.
std::string zsh_item(std::string_view name, std::string_view about) {
    return zsh_escape(name, ":") + ":" + std::string(about);
}

}  // namespace

std::string man_page(const Grammar& grammar, const ManPageInfo& info) {
    const std::string& program = grammar.program_name;
    std::string out;
    std::string upper;
    // Upper-cases ASCII only, for the .TH title; every other byte, including UTF-8, is kept as it
    // is.
    for (const char c : program) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // The .TH fields are the title, section 1, an empty date, the version as the source and the
    // manual title.
    out += ".TH \"" + roff(upper) + "\" \"1\" \"\" \"" + roff(info.version) + "\" \"" + roff(info.title) +
           "\"\n";
    out += ".SH NAME\n" + roff(program) + " \\- " + roff(grammar.about) + "\n";

    out += ".SH SYNOPSIS\n";
    // .nf keeps each usage line on its own line instead of filling them into one paragraph.
    out += ".nf\n" + roff(usage_text(program, nullptr)) + "\n";
    for (const auto& c : grammar.commands) out += roff(usage_text(program, &c)) + "\n";
    out += roff(program) + " " + roff(HELP_SUBCOMMAND) + " [COMMAND]\n.fi\n";

    out += ".SH DESCRIPTION\n" + roff(grammar.about) +
           "\n.PP\nEach run takes at most one command with its options. An option's value follows it as the "
           "next word, after \\fB=\\fR, or (short form) directly.\n";

    out += ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint help\n";

    out += ".SH COMMANDS\n";
    for (const auto& c : grammar.commands) {
        out += ".SS \"" + roff(usage_text(program, &c)) + "\"\n" + roff(c.about) + "\n";
        for (const auto& o : c.options) out += ".TP\n" + roff_flags(o) + "\n" + roff(default_note(o)) + "\n";
        out += ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nPrint help\n";
    }
    out += ".SS \"" + roff(program) + " " + roff(HELP_SUBCOMMAND) + " [COMMAND]\"\n" +
           roff(HELP_SUBCOMMAND_ABOUT) + "\n";

    out += ".SH \"EXIT STATUS\"\n" +
           (info.exit_status.empty() ? "0 on success and after help; 2 when the command line is refused."
                                     : roff(info.exit_status)) +
           "\n";
    return out;
}

std::string bash_completion(const Grammar& grammar) {
    const std::string fn = function_name(grammar.program_name);
    std::string out = "# bash completion for " + grammar.program_name + "\n";
    out += fn + "() {\n";
    out += "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" command=\"\" i\n";
    out += "    (( COMP_CWORD > 0 )) && prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
    // The command is the first word before the cursor that does not start with '-'. Because the
    // top level accepts no option except help, that is the same word parse takes as the command.
    out += "    for (( i = 1; i < COMP_CWORD; i++ )); do\n";
    out += "        case \"${COMP_WORDS[i]}\" in\n";
    out += "            -*) ;;\n";
    out += "            *) command=\"${COMP_WORDS[i]}\"; break ;;\n";
    out += "        esac\n";
    out += "    done\n";
    out += "    local words=\"\" takes_value=\"\"\n";
    out += "    case \"$command\" in\n";
    // Before a command, offers the help flags when the cursor word starts with '-' and the command
    // names otherwise. A word that names no command matches no case and gets no completions.
    out += "        \"\") words=\"-h --help\"; [[ \"$cur\" == -* ]] || words=" +
           shell_quote(command_names(grammar)) + " ;;\n";
    out += "        " + std::string(HELP_SUBCOMMAND) + ") words=" + shell_quote(command_names(grammar)) +
           " ;;\n";
    for (const auto& c : grammar.commands) {
        // Every option of a grammar takes a value; help is the only flag.
        std::string valued;
        for (const auto& o : c.options) {
            if (o.short_name != '\0') valued.append("-").append(1, o.short_name).append(" ");
            valued.append("--").append(o.long_name).append(" ");
        }
        out += "        " + c.name + ") words=" + shell_quote(valued + "-h --help") +
               "; takes_value=" + shell_quote(valued) + " ;;\n";
    }
    out += "    esac\n";
    out += "    # An option that takes a value is followed by a value, not by another option.\n";
    // Spaces on both sides make the match whole-word, so "-r" does not match inside "--rate". An
    // attached value such as "--name=v" never matches.
    out += "    if [[ -n \"$prev\" && \" $takes_value \" == *\" $prev \"* ]]; then\n";
    out += "        COMPREPLY=()\n";
    out += "        return 0\n";
    out += "    fi\n";
    out += "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n";
    out += "}\n";
    out += "complete -F " + fn + " " + grammar.program_name + "\n";
    return out;
}

std::string zsh_completion(const Grammar& grammar) {
    const std::string fn = function_name(grammar.program_name);
    std::string out = "#compdef " + grammar.program_name + "\n\n";
    out += fn + "() {\n";
    out += "    local -a commands\n";
    out += "    commands=(\n";
    for (const auto& c : grammar.commands) {
        out += "        " + shell_quote(zsh_item(c.name, c.about)) + "\n";
    }
    out += "        " + shell_quote(zsh_item(HELP_SUBCOMMAND, HELP_SUBCOMMAND_ABOUT)) + "\n";
    out += "    )\n";
    // CURRENT is the 1-based index of the word being completed and words[1] is the program, so 2
    // is the command's position.
    out += "    if (( CURRENT == 2 )); then\n";
    out += "        _describe -t commands " + shell_quote(grammar.program_name + " command") + " commands\n";
    out += "        return\n";
    out += "    fi\n";
    out += "    case \"${words[2]}\" in\n";
    out += "        " + std::string(HELP_SUBCOMMAND) + ")\n";
    out += "            _describe -t commands 'command' commands\n";
    out += "            ;;\n";
    for (const auto& c : grammar.commands) {
        out += "        " + c.name + ")\n";
        out += "            _arguments -s \\\n";
        for (const auto& o : c.options) {
            // [explanation]:VALUE_NAME: (a value of any form)
            std::string argument = "[" + zsh_escape(default_note(o), "[]") + "]";
            // The explanation is default_note with its brackets escaped. The ": " tail names the
            // value and gives an empty action, so zsh shows the value name but offers nothing.
            argument.append(":").append(zsh_escape(o.value_name, ":")).append(": ");
            const std::string long_form = "--" + o.long_name;
            out += "                ";
            if (o.short_name != '\0') {
                const std::string short_form{'-', o.short_name};
                // The exclusion list "(-x --name)" stops both forms from being offered once either
                // has been given. The brace form gives both specs the same explanation and value.
                std::string exclusive = "(";
                exclusive.append(short_form).append(" ").append(long_form).append(")");
                out.append(shell_quote(exclusive)).append("{").append(short_form).append(",");
                out.append(long_form).append("}").append(shell_quote(argument));
            } else {
                out += shell_quote(long_form + argument);
            }
            out += " \\\n";
        }
        // '(- *)' makes help exclude every other option and argument.
        out += "                '(- *)'{-h,--help}'[Print help]'\n";
        out += "            ;;\n";
    }
    out += "    esac\n";
    out += "}\n\n";
    // The file's body defines the function and then calls it with the completion's arguments.
    out += fn + " \"$@\"\n";
    return out;
}

}  // namespace keldora::platform::cli
