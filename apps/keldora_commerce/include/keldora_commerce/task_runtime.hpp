#pragma once

// The program's task runtime: one I/O context run by worker threads that this class starts itself. When
// the system refuses one of them (a process or address-space limit), the ones already started are stopped
// and joined before the failure is reported, so a partial start never leaves them waiting for work.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <thread>
#include <vector>

namespace keldora {

class TaskRuntime {
  public:
    // Starts one worker thread running `body`; throws std::system_error when the system refuses.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
    static std::thread start_system_thread(std::function<void()> body);

    // One worker per logical processor (at least one).
    static unsigned default_worker_threads() noexcept;

    // Starts the workers; throws what the starter threw, after stopping and joining those it started.
    explicit TaskRuntime(unsigned worker_threads, const ThreadStarter& start = start_system_thread);
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;
    // Stops and joins every worker.
    ~TaskRuntime();

    boost::asio::any_io_executor executor() { return io_.get_executor(); }
    std::size_t worker_count() const { return workers_.size(); }

    // Stops the workers after the handlers they are running; does not wait for them.
    void stop() noexcept { io_.stop(); }

  private:
    void stop_and_join() noexcept;

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> idle_guard_;
    std::vector<std::thread> workers_;
};

}  // namespace keldora
