// Writes the program's manual page and shell completions from its grammar rows, at build time:
//   keldora-commerce-docs <man page> <bash completion> <zsh completion>
#include <fstream>
#include <keldora/platform/command_line_docs.hpp>
#include <keldora/platform/standard_streams.hpp>
#include <keldora_commerce/grammar.hpp>
#include <string>
#include <vector>

// Takes exactly three output paths and writes the man page, the bash completion and the zsh
// completion to args[1], args[2] and args[3].
int main(int argc, char** argv) {
    namespace kp = keldora::platform;
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() != 4) {
        (void)kp::write_text(kp::StandardStream::Err,
                             "usage: keldora-commerce-docs <man page> <bash completion> <zsh completion>\n");
        // Status 2 for a wrong argument count, which is what the man page text below calls a
        // refused command line.
        return 2;
    }
    const auto& grammar = keldora::grammar();
    // documents[i] goes to args[i + 1], so the order of this array must match the order in the
    // usage line.
    const std::string documents[] = {
        kp::cli::man_page(
            grammar, {"Keldora Commerce Manual", std::string(keldora::PROGRAM_NAME) + " " + KELDORA_VERSION,
                      "0 on success and after help; 1 when the output cannot be written or the run "
                      "fails after the command line was accepted (for example out of memory); 2 "
                      "when the command line is refused; 101 when the task runtime cannot start."}),
        kp::cli::bash_completion(grammar),
        kp::cli::zsh_completion(grammar),
    };
    for (std::size_t i = 0; i < 3; ++i) {
        std::ofstream file(args[i + 1], std::ios::binary | std::ios::trunc);
        file << documents[i];
        // The file is closed before it is tested, so a failure while flushing at close also
        // counts. The run stops at the first file that fails, and files written before it remain.
        file.close();
        if (!file) {
            (void)kp::write_text(kp::StandardStream::Err,
                                 "keldora-commerce-docs: cannot write " + args[i + 1] + "\n");
            return 1;
        }
    }
    return 0;
}
