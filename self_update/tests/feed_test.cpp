// The announcement feed and the download's progress reports.

#include <gtest/gtest.h>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

namespace {

// Builds the announcement by plain concatenation with no escaping, so the test values must already
// be JSON-safe; an absent signature becomes an empty string.
std::string announcement_json(const UpdateMetadata& m) {
    return "{\"version_available\":\"" + m.version_available + "\",\"download_url\":\"" + m.download_url +
           "\",\"sha256\":\"" + m.sha256 + "\",\"signature_hex\":\"" + m.signature_hex.value_or("") + "\"}";
}

// A chunked body of `bytes` in pieces of `piece` bytes.
void send_chunked(Connection& c, const std::string& bytes, std::size_t piece) {
    send_all(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        char size_line[32];
        // Chunk sizes are hex, so a 1000-byte piece is announced as 3e8; the last piece may be
        // shorter than the others.
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", part.size());
        send_all(c, size_line + part + "\r\n");
    }
    // The zero-length chunk and blank line end the body.
    send_all(c, "0\r\n\r\n");
}

// Starts the feed coroutine on the harness runtime and blocks on its future, so each case
// completes before the next begins.
Result<UpdateMetadata> fetch_feed(Harness& h, const std::string& url) {
    return boost::asio::co_spawn(h.runtime, fetch_announcement(url, h.context), boost::asio::use_future)
        .get();
}

std::string failure_of_feed(const Result<UpdateMetadata>& r) {
    if (const auto* e = std::get_if<UpdateError>(&r)) return e->message;
    return "<succeeded>";
}

}  // namespace

TEST(Feed, AnnouncementUpToTheLimitIsRead) {
    Harness h;
    LoopbackServer server;
    const UpdateMetadata m = h.signed_metadata("1.2.0", "https://downloads.example/kc", "build");
    // White space pads the JSON to exactly the limit, and one byte over it.
    std::string at_limit = announcement_json(m);
    // Spaces after the closing brace are still valid JSON, so the body is exactly MAX_FEED_BYTES
    // and still parses; the over variants add one more space.
    at_limit.resize(MAX_FEED_BYTES, ' ');
    server.body("/declared", at_limit);
    server.route("/chunked", [at_limit](Connection& c) { send_chunked(c, at_limit, 1000); });
    server.body("/declared-over", at_limit + " ");
    server.route("/chunked-over", [at_limit](Connection& c) { send_chunked(c, at_limit + " ", 1000); });
    for (const std::string path : {"/declared", "/chunked"}) {
        const auto r = fetch_feed(h, server.url(path));
        ASSERT_EQ(failure_of_feed(r), "<succeeded>") << path;
        const auto& read = std::get<UpdateMetadata>(r);
        EXPECT_EQ(read.version_available, "1.2.0");
        EXPECT_EQ(read.download_url, m.download_url);
        EXPECT_EQ(read.sha256, m.sha256);
        EXPECT_EQ(read.signature_hex, m.signature_hex);
    }
    // One byte over must fail whether the size is declared up front or only seen as chunks arrive.
    for (const std::string path : {"/declared-over", "/chunked-over"}) {
        EXPECT_EQ(failure_of_feed(fetch_feed(h, server.url(path))),
                  "Update feed exceeds maximum allowed size (64 KiB)")
            << path;
    }
    // A feed is not a download: nothing is printed and no version is marked as attempted.
    EXPECT_EQ(h.captured_out(), "");
    EXPECT_FALSE(h.context->was_attempted("1.2.0"));
}

TEST(Feed, FailuresSayWhatWentWrong) {
    Harness h;
    LoopbackServer server;
    server.body("/not-json", "<html>moved</html>");
    // Lacks download_url, the key named in the expected message.
    server.body("/incomplete", "{\"version_available\":\"1.2.0\",\"sha256\":\"00\"}");
    // The escaped \n in the JSON text decodes to a real line feed in version_available, which the
    // control-character check refuses.
    server.body("/forged",
                "{\"version_available\":\"1.2.0\\n[OTA UPDATER] done\",\"download_url\":"
                "\"https://x/kc\",\"sha256\":\"00\"}");
    // Declares 1000 bytes but sends only nine, so the read fails.
    server.route("/cut", [](Connection& c) {
        send_all(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"version");
    });
    const struct {
        std::string url;
        std::string message;
    } cases[] = {
        {server.url("/not-json"), "Invalid update announcement: not valid JSON"},
        {server.url("/incomplete"), "Invalid update announcement: missing key 'download_url'"},
        {server.url("/forged"), "Update announcement rejected: version_available holds a control character"},
        {server.url("/missing"), "Update feed server returned HTTP error: 404 Not Found"},
        {server.url("/cut"), "Error reading update feed"},
        {"http://127.0.0.1:1/feed.json", "Failed to send update feed request"},
        {"http://example.com/feed.json",
         "Insecure feed URL rejected. Update feeds must be fetched over HTTPS: http://example.com/feed.json"},
        {"ftp://127.0.0.1/feed.json",
         "Insecure feed URL rejected. Update feeds must be fetched over HTTPS: ftp://127.0.0.1/feed.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of_feed(fetch_feed(h, c.url)), c.message) << c.url;
}

// Progress reports carry the bytes received so far and the declared total when there is one.
TEST(Progress, ReportsEveryArrivalUpToTheWholeBody) {
    const std::string build(3 * 1024 * 1024 + 17, 'b');
    // With Content-Length every report carries the build size as its total; with chunked encoding
    // no total is known and it stays empty.
    for (const bool declared : {true, false}) {
        std::mutex mutex;
        std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> reports;
        Harness h([&](UpdateSettings& s) {
            s.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
                const std::lock_guard lock(mutex);
                reports.emplace_back(received, total);
            };
        });
        LoopbackServer server;
        server.body("/declared", build);
        // The 3,145,745-byte build goes out as 31 chunks of 100,000 bytes and one of 45,745.
        server.route("/chunked", [&build](Connection& c) { send_chunked(c, build, 100000); });
        const auto r =
            h.download(h.signed_metadata("1.2.0", server.url(declared ? "/declared" : "/chunked"), build));
        ASSERT_EQ(failure_of(r), "<succeeded>") << declared;
        ASSERT_FALSE(reports.empty());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second,
                      declared ? std::optional<std::uint64_t>(build.size()) : std::nullopt);
            if (i > 0) {
                EXPECT_GT(reports[i].first, reports[i - 1].first);  // only when bytes arrived
            }
        }
        // The last report counts the whole body, 3,145,745 bytes.
        EXPECT_EQ(reports.back().first, build.size());
    }
}
