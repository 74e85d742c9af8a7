#include <algorithm>
#include <fstream>
#include <keldora/platform/standard_streams.hpp>
#include <self_update/rules.hpp>
#include <vector>

namespace self_update {

namespace {

constexpr std::size_t PREFIX = VERSION_MARKER_PREFIX.size();
// The longest marker: prefix, version, NUL.
constexpr std::size_t MARKER_WINDOW = PREFIX + MAX_MARKED_VERSION_LENGTH + 1;
constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 20;

// The version of a marker starting at `at`, judged only on the bytes of `text`.
std::optional<std::string> version_at(std::string_view text, std::size_t at) {
    const std::size_t start = at + PREFIX;
    std::size_t end = start;
    while (end < text.size() && end - start <= MAX_MARKED_VERSION_LENGTH &&
           is_marked_version_character(text[end])) {
        ++end;
    }
    if (end == start || end - start > MAX_MARKED_VERSION_LENGTH || end == text.size() || text[end] != '\0') {
        return std::nullopt;
    }
    return std::string(text.substr(start, end - start));
}

// Looks for a marker in `text` starting before `limit`; one starting there or later may run past the end
// of `text` and is looked at again with the next block.
std::optional<std::string> scan(std::string_view text, std::size_t limit) {
    for (std::size_t at = text.find(VERSION_MARKER_PREFIX); at < limit;
         at = text.find(VERSION_MARKER_PREFIX, at + 1)) {
        if (auto version = version_at(text, at)) return version;
    }
    return std::nullopt;
}

UpdateError unreadable(const std::filesystem::path& program, const std::string& reason) {
    return UpdateError{
        "Cannot read the version of " + keldora::platform::path_to_utf8(program) + ": " + reason,
        std::nullopt};
}

}  // namespace

std::optional<std::string> find_marked_version(std::string_view bytes) {
    return scan(bytes, std::string_view::npos);
}

Result<std::string> read_marked_version(const std::filesystem::path& program) {
    std::error_code ec;
    const auto status = std::filesystem::status(program, ec);
    if (ec || !std::filesystem::exists(status)) return unreadable(program, "no such file");
    if (!std::filesystem::is_regular_file(status)) return unreadable(program, "not a file");
    std::ifstream file(program, std::ios::binary);
    if (!file) return unreadable(program, "it cannot be opened");

    // Each pass scans the carried tail of the previous block and a new block.
    std::vector<char> buffer(MARKER_WINDOW + BLOCK_BYTES);
    std::size_t carried = 0;
    for (;;) {
        file.read(buffer.data() + carried, static_cast<std::streamsize>(BLOCK_BYTES));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (file.bad()) return unreadable(program, "a read failed");
        const std::string_view text(buffer.data(), carried + got);
        const bool last = got < BLOCK_BYTES;
        // A marker that starts in the last MARKER_WINDOW - 1 bytes may be cut off: it is carried.
        const std::size_t limit =
            last || text.size() < MARKER_WINDOW ? std::string_view::npos : text.size() - MARKER_WINDOW + 1;
        if (auto version = scan(text, limit)) return std::move(*version);
        if (last) break;
        carried = std::min(text.size(), MARKER_WINDOW - 1);
        std::copy(text.end() - static_cast<std::ptrdiff_t>(carried), text.end(), buffer.begin());
    }
    return UpdateError{"No version found in " + keldora::platform::path_to_utf8(program) +
                           ": it is not a keldora-commerce build that declares its version",
                       std::nullopt};
}

}  // namespace self_update
