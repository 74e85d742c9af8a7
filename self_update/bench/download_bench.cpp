// Downloads and verifies one announced build through the updater, nothing else; with --progress, a
// progress callback like keldora-update's is called as the body arrives.
// Usage: download_bench URL SHA256 SIGNATURE_HEX PUBLIC_KEY_HEX [--progress]

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <self_update/updater.hpp>
#include <string_view>

int main(int argc, char** argv) {
    // Accepts exactly four arguments, or five with --progress last; anything else exits with 2 and
    // prints nothing.
    if (argc != 5 && !(argc == 6 && std::string_view(argv[5]) == "--progress")) return 2;
    // A pool of two threads runs the coroutine while main blocks on the future.
    boost::asio::thread_pool runtime(2);
    auto settings = self_update::UpdateSettings::defaults();
    settings.signing_key_hex = argv[4];
    // Progress lines are discarded, so only the download and the verification are measured.
    settings.out = [](std::string_view) {};
    // These are atomic because the callback writes them on the download's thread while main reads
    // them afterwards.
    std::atomic<std::uint64_t> reported{0};
    std::atomic<std::uint64_t> calls{0};
    if (argc == 6) {
        settings.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t>) {
            reported.store(received, std::memory_order_relaxed);
            calls.fetch_add(1, std::memory_order_relaxed);
        };
    }
    const auto context =
        std::make_shared<self_update::UpdateContext>(runtime.get_executor(), std::move(settings));
    // The version text is fixed and mandatory is false; only the URL, digest and signature come
    // from the command line.
    const self_update::UpdateMetadata m{"9.9.9", argv[1], argv[2], std::string(argv[3]), false};
    auto result =
        boost::asio::co_spawn(runtime, self_update::download_and_verify(m, context), boost::asio::use_future)
            .get();
    // Exits with 1 and prints the updater's outer message on any download or verification failure.
    if (const auto* e = std::get_if<self_update::UpdateError>(&result)) {
        std::fprintf(stderr, "%s\n", e->message.c_str());
        return 1;
    }
    if (argc == 6) {
        std::fprintf(stderr, "progress: %llu calls, last at %llu bytes\n",
                     static_cast<unsigned long long>(calls.load()),
                     static_cast<unsigned long long>(reported.load()));
    }
    return 0;
}
