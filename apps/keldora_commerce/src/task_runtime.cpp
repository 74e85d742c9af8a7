/*
 * Runs one Boost.Asio io_context on a pool of threads; a work guard keeps run() from returning
 * while idle, until stop_and_join drops it, stops the context and joins each worker.
 */
#include <algorithm>
#include <keldora_commerce/task_runtime.hpp>

namespace keldora {

std::thread TaskRuntime::start_system_thread(std::function<void()> body) {
    return std::thread(std::move(body));
}

unsigned TaskRuntime::default_worker_threads() noexcept {
    // hardware_concurrency() returns 0 when it cannot tell, and the floor keeps one worker.
    return std::max(1U, std::thread::hardware_concurrency());
}

TaskRuntime::TaskRuntime(unsigned worker_threads, const ThreadStarter& start)
    : idle_guard_(boost::asio::make_work_guard(io_)) {
    workers_.reserve(worker_threads);
    try {
        for (unsigned i = 0; i < worker_threads; ++i) workers_.push_back(start([this] { io_.run(); }));
    } catch (...) {
        // Workers already started are joined before rethrowing, since destroying a joinable
        // std::thread calls std::terminate.
        stop_and_join();
        throw;
    }
}

TaskRuntime::~TaskRuntime() { stop_and_join(); }

void TaskRuntime::stop_and_join() noexcept {
    idle_guard_.reset();
    io_.stop();
    for (auto& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
    workers_.clear();
}

}  // namespace keldora
