// Arbitrary argument vectors against the program's grammar: a result or an error, never a crash.
#include <cstdint>
#include <keldora_commerce/grammar.hpp>
#include <string>
#include <vector>

// Splits the input at NUL bytes into argument words, as argv is delimited. Input with no NUL is
// one word, and empty input gives one empty word in the program-path position.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    const std::vector<std::string_view> args(words.begin(), words.end());
    namespace cli = keldora::platform::cli;
    const auto result = cli::parse(keldora::grammar(), args);
    if (const auto* accepted = std::get_if<cli::Accepted>(&result)) {
        (void)keldora::to_cli(*accepted);
    } else if (const auto* error = std::get_if<cli::UsageError>(&result)) {
        // Every usage error must start with "error: ".
        if (error->text.rfind("error: ", 0) != 0) __builtin_trap();
    }
    return 0;
}
