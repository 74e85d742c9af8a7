#pragma once

// One run of the program on an accepted or refused command line, without the task runtime around it.

#include <string_view>
#include <vector>

namespace keldora {

// Parses the whole argument vector (program path first), builds and seeds the engines, runs the command and
// prints its report or the help or error text. Returns the exit status: 0, or 2 for a refused command line.
int run_command(const std::vector<std::string_view>& args);

}  // namespace keldora
