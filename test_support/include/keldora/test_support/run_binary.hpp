#pragma once

// Runs a program with arguments and collects what it writes and how it ends.

#include <keldora/platform/os_files.hpp>
#include <string>
#include <vector>

namespace keldora::testing {

using RunResult = keldora::platform::ProcessResult;
using Stdin = keldora::platform::ChildStdin;

inline RunResult run_binary(const std::string& path, const std::vector<std::string>& args,
                            Stdin in = Stdin::Null) {
    return keldora::platform::run_process(path, args, in);
}

}  // namespace keldora::testing
