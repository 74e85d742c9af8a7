#pragma once

// A grammar's manual page and shell completions, written from the same table the parser and its help
// read, so what the documents list is what the program accepts.

#include <keldora/platform/command_line.hpp>
#include <string>
#include <string_view>

namespace keldora::platform::cli {

struct ManPageInfo {
    std::string title;    // of the header line, e.g. "Keldora Commerce Manual"
    std::string version;  // e.g. "keldora-commerce 0.1.0"
    // The EXIT STATUS section; when empty, the statuses the parser itself decides (0 and 2).
    std::string exit_status;
};

// A roff page of section 1: name, synopsis (the usage line of the program and of every command, as help
// prints it), description, options and one subsection per command with its options and defaults.
std::string man_page(const Grammar& grammar, const ManPageInfo& info);

// A bash completion script: commands in the first place, the chosen command's options after it, nothing
// after an option that takes a value. Registers itself for the grammar's program name.
std::string bash_completion(const Grammar& grammar);

// A zsh completion function (#compdef) with the same behaviour and the commands' descriptions.
std::string zsh_completion(const Grammar& grammar);

}  // namespace keldora::platform::cli
