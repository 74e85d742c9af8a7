// A copied program updates itself from a loopback server with a signed build of a newer program, and the
// replaced file then runs as the new version.

#include <gtest/gtest.h>

#include <keldora/platform/os_files.hpp>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

TEST(SelfUpdate, ProgramReplacesItselfWithSignedNewerBuild) {
    Harness h;  // for its scratch directory and signer
    // The copy keeps the build's extension: Windows starts only a file named .exe by its full name.
    const fs::path installed = h.dir / ("probe" + fs::path(PROBE_OLD).extension().string());
    fs::copy_file(PROBE_OLD, installed, fs::copy_options::overwrite_existing);
    const std::string new_build = Harness::read(PROBE_NEW);

    LoopbackServer server;
    server.body("/probe", new_build);
    const UpdateMetadata m = h.signed_metadata("0.2.0", server.url("/probe"), new_build);
    const fs::path announcement = h.dir / "announcement.json";
    Harness::write(announcement, "{\"version_available\":\"0.2.0\",\"download_url\":\"" + m.download_url +
                                     "\",\"sha256\":\"" + m.sha256 + "\",\"signature_hex\":\"" +
                                     *m.signature_hex + "\",\"mandatory\":true}");

    EXPECT_EQ(keldora::platform::run_process(installed.string(), {"--version"}).out, "0.1.0\n");
    const auto update = keldora::platform::run_process(
        installed.string(), {"update", announcement.string(), h.signer.public_key_hex()});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(update.err, "");
    EXPECT_EQ(update.out,
              "[OTA UPDATER] New version available: v0.2.0 (Current: v0.1.0) | Mandatory: true\n"
              "[OTA UPDATER] Securely downloading update binary v0.2.0 from " +
                  m.download_url +
                  "\n"
                  "[OTA UPDATER] SHA-256 integrity verified successfully for v0.2.0 (" +
                  std::to_string(new_build.size()) +
                  " bytes)\n"
                  "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: " +
                  fs::canonical(installed).string() + "\n");

    const auto replaced = keldora::platform::run_process(installed.string(), {"--version"});
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(replaced.out, "0.2.0\n");
    EXPECT_TRUE(fs::exists(installed.string() + ".old"));
}
