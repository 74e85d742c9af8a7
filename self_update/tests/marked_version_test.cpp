// The version a build carries in its file, and how it is found again.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <self_update/rules.hpp>

using namespace self_update;
namespace fs = std::filesystem;

namespace {

constexpr auto MARKER = version_marker("1.20.3-rc.1+build.7");

std::string marker(std::string_view version) {
    return std::string(VERSION_MARKER_PREFIX) + std::string(version) + std::string(1, '\0');
}

struct ScratchFile {
    fs::path path = fs::temp_directory_path() / ("keldora-marker-" + std::to_string(std::random_device{}()));
    explicit ScratchFile(const std::string& bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

std::string version_or_failure(const Result<std::string>& r) {
    if (const auto* e = std::get_if<UpdateError>(&r)) return "failure: " + e->message;
    return std::get<std::string>(r);
}

}  // namespace

TEST(MarkedVersion, MarkerBuiltAtCompileTimeIsFoundAgain) {
    static_assert(MARKER.version() == "1.20.3-rc.1+build.7");
    const std::string bytes(MARKER.text, sizeof MARKER.text);
    EXPECT_EQ(bytes, marker("1.20.3-rc.1+build.7"));
    EXPECT_EQ(find_marked_version("\x7f"
                                  "ELF..." +
                                  bytes + "...rest"),
              "1.20.3-rc.1+build.7");
}

TEST(MarkedVersion, OnlyWellFormedMarkersCount) {
    const std::string prefix(VERSION_MARKER_PREFIX);
    const struct {
        std::string bytes;
        std::optional<std::string> version;
    } cases[] = {
        {"", std::nullopt},
        {"no marker here", std::nullopt},
        // The reader's own search text, followed by its terminator, is not a version.
        {prefix + std::string(1, '\0'), std::nullopt},
        {prefix + "1.2.0", std::nullopt},                // cut off before its terminator
        {prefix + "1.2.0 " + marker("0.9.0"), "0.9.0"},  // a version ends at its NUL: the next one counts
        {prefix + "1.2/0" + std::string(1, '\0'), std::nullopt},
        {marker(std::string(64, '9')), std::string(64, '9')},  // the longest version
        {marker(std::string(65, '9')), std::nullopt},
        {marker("0.1.0") + marker("0.2.0"), "0.1.0"},  // the first one
        {prefix + marker("2.0.0"), "2.0.0"},           // a prefix inside a prefix
    };
    for (const auto& c : cases) EXPECT_EQ(find_marked_version(c.bytes), c.version) << c.bytes;
}

TEST(MarkedVersion, FileIsScannedAcrossBlockBoundaries) {
    // The scan reads blocks of 1 MiB: a marker is found wherever it starts around a boundary, and at the
    // very end of the file.
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    const std::string m = marker("3.4.5");
    for (const std::size_t start : {std::size_t{0}, BLOCK - m.size(), BLOCK - m.size() + 1, BLOCK - 30,
                                    BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK - 5, 3 * BLOCK + 100}) {
        const ScratchFile file(std::string(start, 'x') + m);
        EXPECT_EQ(version_or_failure(read_marked_version(file.path)), "3.4.5") << start;
        // Followed by more blocks, too.
        const ScratchFile padded(std::string(start, '\0') + m + std::string(BLOCK + 3, '\0'));
        EXPECT_EQ(version_or_failure(read_marked_version(padded.path)), "3.4.5") << start;
    }
    // A marker cut off by the end of the file is no marker.
    const ScratchFile cut(std::string(BLOCK - 3, 'x') + m.substr(0, m.size() - 1));
    EXPECT_EQ(version_or_failure(read_marked_version(cut.path)),
              "failure: No version found in " + cut.path.string() +
                  ": it is not a keldora-commerce build that declares its version");
}

TEST(MarkedVersion, UnreadableTargetsAreFailuresNotVersionZero) {
    const fs::path missing = fs::temp_directory_path() / "keldora-marker-missing-file";
    EXPECT_EQ(version_or_failure(read_marked_version(missing)),
              "failure: Cannot read the version of " + missing.string() + ": no such file");
    EXPECT_EQ(version_or_failure(read_marked_version(fs::temp_directory_path())),
              "failure: Cannot read the version of " + fs::temp_directory_path().string() + ": not a file");
    const ScratchFile script("#!/bin/sh\necho keldora-commerce 1.0\n");
    EXPECT_EQ(version_or_failure(read_marked_version(script.path)),
              "failure: No version found in " + script.path.string() +
                  ": it is not a keldora-commerce build that declares its version");
}
