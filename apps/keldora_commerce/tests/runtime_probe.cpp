// The program with a worker-thread starter that refuses the n-th thread as a process limit would.
// Usage: runtime_probe N [program arguments...]

#include <keldora_commerce/program.hpp>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const unsigned refused = static_cast<unsigned>(std::stoul(argv[1]));
    std::vector<std::string_view> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);

    keldora::ProgramOptions options;
    options.worker_threads = 4;
    options.start_thread = [refused, started = 0U](std::function<void()> body) mutable {
        if (++started == refused)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    keldora::run_program(args, options);
}
