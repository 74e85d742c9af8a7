/*
 * Builds the shared fixture for the updater tests: a random temp directory holding a small
 * executable file, and an UpdateContext on a two-thread pool whose output callbacks append to out
 * and err under one mutex and whose trusted key is the signer's. Tests call signed_metadata to
 * announce bodies the context accepts. They call download and run to drive the updater coroutines
 * to completion from the test thread, and wait_for_tasks to block until on_task_end has fired
 * often enough. The tweak hook edits the settings just before the context is built, so a test can
 * replace file operations with failing ones.
 */
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <keldora/platform/sha256.hpp>
#include <keldora/test_support/loopback_server.hpp>
#include <keldora/test_support/test_keys.hpp>
#include <random>
#include <self_update/updater.hpp>

namespace self_update::testing {

namespace fs = std::filesystem;

// A scratch directory with a stand-in executable, a runtime, a context whose output is captured, and a
// signer whose public key the context trusts.
struct Harness {
    // Two worker threads run the updater's coroutines. The destructor joins them before deleting
    // the directory, so no task is still touching its files.
    boost::asio::thread_pool runtime{2};
    TestSigner signer;
    fs::path dir;
    fs::path exe;
    std::mutex mutex;
    std::condition_variable ended_cv;
    std::string out;
    std::string err;
    int tasks_ended = 0;
    std::shared_ptr<UpdateContext> context;

    // The settings are finished before the context is made: defaults first, then the hooks below,
    // then tweak. A tweak can therefore override any hook set here.
    explicit Harness(const std::function<void(UpdateSettings&)>& tweak = {}) {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("keldora-update-test-" + std::to_string(rd()));
        fs::create_directories(dir);
        exe = dir / "keldora-commerce";
        write(exe, "old build");
        fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        UpdateSettings s = UpdateSettings::defaults();
        s.signing_key_hex = signer.public_key_hex();
        // Reads exe at each call rather than at construction, so a test that reassigns exe
        // afterwards redirects the swap.
        s.swap.executable_path = [this] { return std::optional<fs::path>(exe); };
        // These callbacks may run on pool threads. The mutex keeps their appends from racing the
        // captured_ readers.
        s.out = [this](std::string_view t) {
            const std::lock_guard l(mutex);
            out += t;
        };
        s.err = [this](std::string_view t) {
            const std::lock_guard l(mutex);
            err += t;
        };
        s.on_task_end = [this] {
            const std::lock_guard l(mutex);
            ++tasks_ended;
            // Wakes wait_for_tasks, whose predicate then rechecks the count.
            ended_cv.notify_all();
        };
        if (tweak) tweak(s);
        context = std::make_shared<UpdateContext>(runtime.get_executor(), std::move(s));
    }

    ~Harness() {
        // join blocks until the pool's queued work is done. The error_code overload keeps
        // remove_all from throwing out of a destructor.
        runtime.join();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    static void write(const fs::path& p, std::string_view bytes) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }

    UpdateMetadata signed_metadata(const std::string& version, const std::string& url,
                                   const std::string& body) const {
        // The signature is made over the hex digest text, not over the body itself. mandatory is
        // set to false.
        const std::string digest = keldora::platform::sha256_hex(body);
        return UpdateMetadata{version, url, digest, signer.sign_hex(digest), false};
    }

    Result<std::string> download(const UpdateMetadata& m) {
        // use_future makes co_spawn return a future. get blocks the test thread until the
        // coroutine finishes on the pool and rethrows anything it threw.
        return boost::asio::co_spawn(runtime, download_and_verify(m, context), boost::asio::use_future).get();
    }

    void run(const UpdateMetadata& m) {
        boost::asio::co_spawn(runtime, run_update(m, context), boost::asio::use_future).get();
    }

    void wait_for_tasks(int n) {
        std::unique_lock l(mutex);
        // Gives up silently after 60 seconds, so callers must check the output afterwards. The
        // predicate also covers notifications sent before the wait began.
        ended_cv.wait_for(l, std::chrono::seconds(60), [&] { return tasks_ended >= n; });
    }

    std::string captured_out() {
        const std::lock_guard l(mutex);
        return out;
    }
    std::string captured_err() {
        const std::lock_guard l(mutex);
        return err;
    }
};

// Turns a result into text for EXPECT_EQ: the error's message, or a fixed marker when the call
// succeeded.
inline std::string failure_of(const Result<std::string>& r) {
    if (const auto* e = std::get_if<UpdateError>(&r)) return e->message;
    return "<succeeded>";
}

}  // namespace self_update::testing
