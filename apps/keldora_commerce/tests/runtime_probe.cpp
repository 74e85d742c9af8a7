// The program with a worker-thread starter that refuses the n-th thread as a process limit would
// ("limit") or as an exhausted memory would ("memory").
// Usage: runtime_probe N limit|memory [program arguments...]

#include <keldora_commerce/program.hpp>
#include <new>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    const unsigned refused = static_cast<unsigned>(std::stoul(argv[1]));
    const bool out_of_memory = std::string_view(argv[2]) == "memory";
    std::vector<std::string_view> args{argv[0]};
    for (int i = 3; i < argc; ++i) args.emplace_back(argv[i]);

    keldora::ProgramOptions options;
    options.worker_threads = 4;
    options.start_thread = [refused, out_of_memory, started = 0U](std::function<void()> body) mutable {
        if (++started == refused && out_of_memory) throw std::bad_alloc();
        if (started == refused)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    keldora::run_program(args, options);
}
