// Downloads and verifies one announced build through the updater, nothing else.
// Usage: download_bench URL SHA256 SIGNATURE_HEX PUBLIC_KEY_HEX

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <self_update/updater.hpp>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    boost::asio::thread_pool runtime(2);
    auto settings = self_update::UpdateSettings::defaults();
    settings.signing_key_hex = argv[4];
    settings.out = [](std::string_view) {};
    const auto context =
        std::make_shared<self_update::UpdateContext>(runtime.get_executor(), std::move(settings));
    const self_update::UpdateMetadata m{"9.9.9", argv[1], argv[2], std::string(argv[3]), false};
    auto result =
        boost::asio::co_spawn(runtime, self_update::download_and_verify(m, context), boost::asio::use_future)
            .get();
    if (const auto* e = std::get_if<self_update::UpdateError>(&result)) {
        std::fprintf(stderr, "%s\n", e->message.c_str());
        return 1;
    }
    return 0;
}
