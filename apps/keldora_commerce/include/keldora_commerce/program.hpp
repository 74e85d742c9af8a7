#pragma once

// One run of the program: the task runtime, the command line, the engines, one report, the exit status.
//
// Exit statuses: 0 for an accepted command and for help; 1 when the command's own output cannot be
// written (the reason follows "cannot write to standard output" on standard error) or the run fails
// after the command line was accepted (for example out of memory); 2 for a refused command line, also
// when its message cannot be written; 101 when the task runtime cannot start.

#include <boost/asio/any_io_executor.hpp>
#include <exception>
#include <functional>
#include <keldora_commerce/task_runtime.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keldora {

// Parses the whole argument vector (program path first), builds and seeds the engines, runs the command and
// writes its report or the help or error text. Returns the exit status: 0, 1 or 2 as above.
int run_command(const std::vector<std::string_view>& args);

struct ProgramOptions {
    unsigned worker_threads = TaskRuntime::default_worker_threads();
    TaskRuntime::ThreadStarter start_thread = TaskRuntime::start_system_thread;
    // Called once the runtime runs, before the command line is read (the updater's context is made
    // here); what it returns is kept until the process ends.
    std::function<std::shared_ptr<void>(const boost::asio::any_io_executor&)> on_runtime;
};

// The whole program: starts the runtime, runs the command as one task that the calling thread waits
// for, then ends the process with the exit status without waiting for background work (an update that
// is still downloading is abandoned).
[[noreturn]] void run_program(const std::vector<std::string_view>& args, const ProgramOptions& options);

// How a failure that ends a run is described after "keldora-commerce: ".
std::string describe_failure(const std::exception& failure);

}  // namespace keldora
