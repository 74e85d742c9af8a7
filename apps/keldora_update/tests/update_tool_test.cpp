// keldora-update run as a program: an install folder with keldora-update and a copy of keldora-commerce,
// and a loopback server publishing a signed build and its announcement.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <keldora/platform/os_files.hpp>
#include <keldora/platform/sha256.hpp>
#include <keldora/test_support/loopback_server.hpp>
#include <keldora/test_support/test_keys.hpp>
#include <random>

namespace fs = std::filesystem;
namespace kp = keldora::platform;
using self_update::testing::Connection;
using self_update::testing::LoopbackServer;
using self_update::testing::response;
using self_update::testing::send_all;
using self_update::testing::TestSigner;

namespace {

// The current and next version texts and the paths of the built executables come from compile
// definitions.
const std::string CURRENT = KELDORA_VERSION;
const std::string NEXT = KELDORA_NEXT_VERSION;
// Appended to every executable name so the same expectations hold with or without an extension.
const std::string EXE = fs::path(UPDATE_TOOL).extension().string();  // ".exe" on Windows

// Reads a whole file as bytes. A file that cannot be opened reads as an empty string, which lets
// tests compare contents without checking existence.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Owner gets everything; group and others may read and enter or run, but not write.
constexpr auto EVERYONE_READS = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

// A temporary folder holding keldora-update and keldora-commerce side by side, as they are installed.
struct Install {
    // A random number keeps the folders of separate Install objects apart.
    fs::path dir =
        fs::temp_directory_path() / ("keldora-update-tool-" + std::to_string(std::random_device{}()));
    fs::path tool = dir / ("keldora-update" + EXE);
    fs::path program = dir / ("keldora-commerce" + EXE);

    // copy_file throws if the target exists, so each Install needs a fresh folder.
    Install() {
        fs::create_directories(dir);
        fs::copy_file(UPDATE_TOOL, tool);
        fs::copy_file(KELDORA_BINARY, program);
        // An unprivileged child must be able to reach and run them.
        for (const fs::path& p : {dir, tool, program}) fs::permissions(p, EVERYONE_READS);
    }
    // The owner's permissions are added back first because a test removes write permission from
    // the folder, and its entries cannot be deleted without it. The error_code overloads keep the
    // destructor from throwing.
    ~Install() {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // Runs the installed copy of keldora-update, not the build output, so the default target is
    // the keldora-commerce copy beside it. The 60-second limit keeps a hung child from stalling
    // the suite.
    kp::ProcessResult run(const std::vector<std::string>& args, bool unprivileged = false) const {
        kp::ChildOptions options;
        options.timeout_seconds = 60;
        options.unprivileged = unprivileged;
        return kp::run_process(tool, args, options);
    }
};

// Publishes signed builds and their announcement at /feed.json.
struct Publisher {
    LoopbackServer server;
    TestSigner signer{TEST_UPDATE_PRIVATE_KEY};
    // Held by shared_ptr because each build route handler copies it; the count survives however
    // long the server keeps the handler.
    std::shared_ptr<std::atomic<int>> downloads = std::make_shared<std::atomic<int>>(0);

    std::string feed_url() const { return server.url("/feed.json"); }
    std::string build_url() const { return server.url("/keldora-commerce"); }

    // The announcement of `build` as `version`, signed by `by` (the tool's key unless another is given).
    std::string publish(const std::string& version, const std::string& build,
                        const TestSigner* by = nullptr) {
        // Each publish registers the build route again with the given bytes, and every request for
        // the build increments the download count.
        server.route("/keldora-commerce", [build, d = downloads](Connection& c) {
            ++*d;
            send_all(c, response(200, "OK", build));
        });
        // The signature covers the hex SHA-256 of the build, not the build bytes themselves.
        const std::string digest = kp::sha256_hex(build);
        // The version is inserted without escaping, so callers pass plain version texts. The
        // signer is the Publisher's own key unless another is given.
        const std::string announcement =
            "{\"version_available\":\"" + version + "\",\"download_url\":\"" + build_url() +
            "\",\"sha256\":\"" + digest + "\",\"signature_hex\":\"" +
            (by != nullptr ? by : &signer)->sign_hex(digest) + "\",\"mandatory\":false}";
        server.body("/feed.json", announcement);
        return announcement;
    }
};

// The four lines a successful update prints to standard output. fs::canonical throws if the
// program is missing, so this is called only once it exists.
std::string update_lines(const std::string& url, std::size_t bytes, const fs::path& program) {
    return "[OTA UPDATER] New version available: v" + NEXT + " (Current: v" + CURRENT +
           ") | Mandatory: false\n"
           "[OTA UPDATER] Securely downloading update binary v" +
           NEXT + " from " + url +
           "\n"
           "[OTA UPDATER] SHA-256 integrity verified successfully for v" +
           NEXT + " (" + std::to_string(bytes) +
           " bytes)\n"
           "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: " +
           fs::canonical(program).string() + "\n";
}

}  // namespace

TEST(UpdateTool, TrustsTheTestKeyItWasBuiltWith) {
    // The public key compiled into the tool must match the private key the tests sign with;
    // otherwise every signature test would fail for the wrong reason.
    EXPECT_EQ(TestSigner(TEST_UPDATE_PRIVATE_KEY).public_key_hex(), TEST_UPDATE_PUBLIC_KEY);
}

TEST(UpdateTool, InstallsSignedNewerBuildThenFindsItUpToDate) {
    const Install install;
    Publisher publisher;
    const std::string next_build = read_file(KELDORA_NEXT_BINARY);
    publisher.publish(NEXT, next_build);
    const std::string old_build = read_file(install.program);
    // Captured before the update so the replaced program's output can be compared with the old
    // one's.
    const auto status_before = kp::run_process(install.program, {"status"});

    // Asked first, it only answers.
    const auto check = install.run({"--check", publisher.feed_url()});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "[OTA UPDATER] New version available: v" + NEXT + " (Current: v" + CURRENT +
                             ") | Mandatory: false\n");
    EXPECT_EQ(check.err, "");
    // --check must not fetch the build.
    EXPECT_EQ(*publisher.downloads, 0);
    EXPECT_EQ(read_file(install.program), old_build);

    // The program beside keldora-update is the default target. Standard error is no terminal: no bar.
    const auto update = install.run({publisher.feed_url()});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(update.err, "");
    EXPECT_EQ(update.out, update_lines(publisher.build_url(), next_build.size(), install.program));
    EXPECT_EQ(*publisher.downloads, 1);
    EXPECT_EQ(read_file(install.program), next_build);
    // The replaced build is kept beside the program with ".old" appended.
    EXPECT_EQ(read_file(install.dir / ("keldora-commerce" + EXE + ".old")), old_build);

    // The replaced program runs.
    const auto status_after = kp::run_process(install.program, {"status"});
    EXPECT_EQ(status_after.status, 0);
    EXPECT_EQ(status_after.out, status_before.out);

    // Its version is read from the new file: nothing more to download.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{publisher.feed_url()}, {"--check", publisher.feed_url()}}) {
        // No second download is expected.
        const auto again = install.run(args);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "[OTA UPDATER] Already up to date: v" + NEXT + " (announced: v" + NEXT + ")\n");
        EXPECT_EQ(again.err, "");
    }
    EXPECT_EQ(*publisher.downloads, 1);
}

TEST(UpdateTool, OlderOrEqualVersionIsUpToDate) {
    const Install install;
    Publisher publisher;
    const std::string old_build = read_file(install.program);
    // An equal version, an older one, and the current version written with a leading "v" and a
    // trailing ".0", which must still count as not newer.
    for (const std::string& announced : {CURRENT, std::string("0.0.9"), "v" + CURRENT + ".0"}) {
        publisher.publish(announced, "any build");
        // An empty flag means no extra argument is inserted before the feed URL.
        for (const std::string flag : {"", "--check"}) {
            std::vector<std::string> args{publisher.feed_url()};
            if (!flag.empty()) args.insert(args.begin(), flag);
            const auto r = install.run(args);
            EXPECT_EQ(r.status, 0) << announced << r.err;
            EXPECT_EQ(r.out,
                      "[OTA UPDATER] Already up to date: v" + CURRENT + " (announced: v" + announced + ")\n");
        }
    }
    // No announcement here is newer, so no build is ever fetched and the program is untouched.
    EXPECT_EQ(*publisher.downloads, 0);
    EXPECT_EQ(read_file(install.program), old_build);
}

TEST(UpdateTool, FailuresLeaveTheProgramAsItWasAndSaySo) {
    const Install install;
    Publisher publisher;
    const std::string old_build = read_file(install.program);
    // A default-constructed signer holds a different key from the one the tool trusts.
    const TestSigner stranger;
    // 65536 spaces push the body past the 64 KiB feed limit, even though it is otherwise valid
    // JSON.
    publisher.server.body("/big-feed.json",
                          "{\"version_available\":\"" + NEXT + "\"" + std::string(65536, ' ') + "}");
    // Valid JSON with a version but no download_url.
    publisher.server.body("/not-an-announcement.json", "{\"version_available\":\"" + NEXT + "\"}");
    publisher.server.body("/not-json", "<html>Moved</html>");
    const struct {
        std::string name;
        std::vector<std::string> args;
        const TestSigner* signer;
        std::string err;
        // Every case publishes the real next build unless it names another; only the last two do.
        std::string build = read_file(KELDORA_NEXT_BINARY);
    } cases[] = {
        {"feed over 64 KiB",
         {publisher.server.url("/big-feed.json")},
         nullptr,
         "Update feed exceeds maximum allowed size (64 KiB)"},
        {"not an announcement",
         {publisher.server.url("/not-an-announcement.json")},
         nullptr,
         "Invalid update announcement: missing key 'download_url'"},
        {"not JSON",
         {publisher.server.url("/not-json")},
         nullptr,
         "Invalid update announcement: not valid JSON"},
        {"no feed",
         {publisher.server.url("/nothing.json")},
         nullptr,
         "Update feed server returned HTTP error: 404 Not Found"},
        {"insecure feed",
         {"http://example.com/feed.json"},
         nullptr,
         "Insecure feed URL rejected. Update feeds must be fetched over HTTPS: http://example.com/feed.json"},
        {"signed by another key",
         {publisher.feed_url()},
         &stranger,
         "Background download failed: [OTA SECURITY] Ed25519 signature verification FAILED — binary "
         "rejected and discarded. Possible supply-chain tampering detected."},
        {"target without a version",
         {"--target", install.tool.string(), publisher.feed_url()},
         nullptr,
         "No version found in " + install.tool.string() +
             ": it is not a keldora-commerce build that declares its version"},
        {"no target",
         {"--target", (install.dir / "nothing").string(), publisher.feed_url()},
         nullptr,
         "Cannot read the version of " + (install.dir / "nothing").string() + ": no such file"},
        // Signed, but not the version announced: an old build replayed as a new one.
        {"older build announced as newer",
         {publisher.feed_url()},
         nullptr,
         "Update rejected: the downloaded build is v" + CURRENT + ", not the announced v" + NEXT,
         old_build},
        {"build without a version",
         {publisher.feed_url()},
         nullptr,
         "Update rejected: the downloaded build declares no version",
         "#!/bin/sh\necho hello\n"},
    };
    // Each case republishes /feed.json with its own build and signer before running. A failing
    // update exits with 1, unlike command-line refusals, which exit with 2.
    for (const auto& c : cases) {
        publisher.publish(NEXT, c.build, c.signer);
        const auto r = install.run(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "[OTA UPDATER] " + c.err + "\n") << c.name;
        EXPECT_EQ(read_file(install.program), old_build) << c.name;
    }
    // Nothing was left beside the program.
    std::vector<std::string> names;
    // After all cases the folder must hold only the two installed files: no staging file and no
    // ".old" copy.
    for (const auto& entry : fs::directory_iterator(install.dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"keldora-commerce" + EXE, "keldora-update" + EXE}));
}

TEST(UpdateTool, ProgramInReadOnlyFolderIsLeftAlone) {
    const Install install;
    Publisher publisher;
    const std::string old_build = read_file(install.program);
    const std::string next_build = read_file(KELDORA_NEXT_BINARY);
    publisher.publish(NEXT, next_build);
    // Removes every write bit from the folder so no staging file can be created beside the
    // program.
    fs::permissions(install.dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // An administrator writes anyway: the tool then runs without privileges where the system allows it.
    const fs::path probe = install.dir / "probe";
    // An administrator may still write despite the permissions; probing shows whether removing
    // them took effect.
    const bool still_writable = std::ofstream(probe).is_open();
    std::error_code ec;
    fs::remove(probe, ec);
    // The test can still run if the child can be started without privileges; only when neither
    // holds is it skipped.
    if (still_writable && !kp::child_privileges_can_be_dropped())
        GTEST_SKIP() << "this folder cannot be made read-only";

    // Run unprivileged so the read-only folder applies to the tool even when the test runs as an
    // administrator.
    const auto r = install.run({publisher.feed_url()}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "[OTA UPDATER] Failed to apply binary swap: Failed to write new binary to staging path\n");
    EXPECT_EQ(read_file(install.program), old_build);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(install.dir)) ++entries;
    // Still exactly the two installed files.
    EXPECT_EQ(entries, 2U);
}

TEST(UpdateTool, CommandLine) {
    const Install install;
    const std::string usage = "Usage: keldora-update" + EXE + " [OPTIONS] <FEED_URL>";
    // Builds the full refusal text: message, blank line, usage, blank line and hint, each ending
    // in a line feed.
    const auto refusal = [&](const std::string& message) {
        return "error: " + message + "\n\n" + usage + "\n\nFor more information, try '--help'.\n";
    };
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{}, refusal("the following required arguments were not provided:\n  <FEED_URL>")},
        {{"--check"}, refusal("the following required arguments were not provided:\n  <FEED_URL>")},
        {{"https://a/f.json", "https://b/f.json"}, refusal("unexpected argument 'https://b/f.json' found")},
        {{"--target"}, refusal("a value is required for '--target <PATH>' but none was supplied")},
        {{"--target", "--check", "https://a/f.json"},
         refusal("a value is required for '--target <PATH>' but none was supplied")},
        {{"--target=", "https://a/f.json"},
         refusal("a value is required for '--target <PATH>' but none was supplied")},
        {{"--target", "a", "--target=b", "https://a/f.json"},
         refusal("the argument '--target <PATH>' cannot be used multiple times")},
        {{"--check", "--check", "https://a/f.json"},
         refusal("the argument '--check' cannot be used multiple times")},
        {{"--check=yes", "https://a/f.json"},
         refusal("unexpected value 'yes' for '--check' found; no more were expected")},
        {{"--force", "https://a/f.json"}, refusal("unexpected argument '--force' found")},
        {{"--force=1", "https://a/f.json"}, refusal("unexpected argument '--force' found")},
        {{"-x", "https://a/f.json"}, refusal("unexpected argument '-x' found")},
    };
    for (const auto& c : refused) {
        const auto r = install.run(c.args);
        // Refusals exit with 2 and print nothing on standard output.
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    const std::string help =
        "Download, verify and install a newer signed build of keldora-commerce\n"
        "\n" +
        usage +
        "\n"
        "\n"
        "Arguments:\n"
        "  <FEED_URL>  Where the update announcement is published (https://, or http:// on this machine)\n"
        "\n"
        "Options:\n"
        "      --check          Only say whether a newer version is available\n"
        "      --target <PATH>  The keldora-commerce to update [default: the one beside keldora-update]\n"
        "  -h, --help           Print help\n";
    // Help is printed with status 0 even when an unknown option follows it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--check", "-h", "--bogus"}}) {
        const auto r = install.run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, help);
        EXPECT_EQ(r.err, "");
    }
    // After "--", a word that starts with a dash is the feed URL (and refused by the URL rule).
    const auto dashed = install.run({"--", "-feed"});
    EXPECT_EQ(dashed.status, 1);
    EXPECT_EQ(dashed.err,
              "[OTA UPDATER] Insecure feed URL rejected. Update feeds must be fetched over HTTPS: -feed\n");
}

TEST(UpdateTool, AnswerThatCannotBeWrittenIsAFailure) {
    const Install install;
    Publisher publisher;
    publisher.publish(NEXT, "any build");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", publisher.feed_url()}, {"--help"}}) {
        kp::ChildOptions options;
        // Standard output is closed, so the answer cannot be written.
        options.out = kp::ChildStdout::Closed;
        const auto r = kp::run_process(install.tool, args, options);
        EXPECT_EQ(r.status, 1) << args[0];
        // Writing the answer must fail visibly: status 1 and a message on standard error.
        EXPECT_TRUE(r.err.starts_with("keldora-update: cannot write to standard output: ")) << r.err;
    }
    // Neither --check nor --help ever downloads the build.
    EXPECT_EQ(*publisher.downloads, 0);
}
