// A small program that updates itself: `probe --version` prints its build's version; `probe update FILE KEY`
// offers the announcement in FILE to the updater (trusting the Ed25519 public key KEY) and waits for the
// task.

#include <boost/asio/thread_pool.hpp>
#include <fstream>
#include <future>
#include <iostream>
#include <keldora/platform/os_files.hpp>
#include <self_update/updater.hpp>
#include <sstream>

int main(int argc, char** argv) {
    keldora::platform::prepare_standard_streams();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--version") {
        std::cout << PROBE_VERSION << "\n";
        return 0;
    }
    if (command != "update" || argc != 4) return 2;
    std::ifstream file(argv[2]);
    std::stringstream json;
    json << file.rdbuf();
    auto parsed = self_update::parse_update_metadata(json.str());
    if (auto* e = std::get_if<self_update::UpdateError>(&parsed)) {
        std::cerr << e->message << "\n";
        return 3;
    }
    boost::asio::thread_pool runtime(2);
    std::promise<void> ended;
    auto settings = self_update::UpdateSettings::defaults();
    settings.current_version = PROBE_VERSION;
    settings.signing_key_hex = argv[3];
    settings.on_task_end = [&] { ended.set_value(); };
    const auto context =
        std::make_shared<self_update::UpdateContext>(runtime.get_executor(), std::move(settings));
    self_update::offer_update(context, std::get<self_update::UpdateMetadata>(parsed));
    if (ended.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) return 4;
    runtime.join();
    return 0;
}
