/*
 * Exercises the download and offer paths end to end against a local loopback server. It covers
 * signed downloads that succeed, refusals made before any request, HTTP and size failures, digest
 * and signature checks, redirects, and concurrent offers. Each case compares the exact error text
 * or printed output, so changing a message in the library means changing it here too.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

namespace {
// A small shell script serves as the build, so a finished swap leaves readable text that the offer
// tests compare with the executable's contents.
const std::string NEW_BUILD = "#!/bin/sh\necho new build\n";

// Upper-cases a hex digest byte by byte, used to show that case is ignored in the digest
// comparison but not in what was signed.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

TEST(Download, SignedBuildIsVerified) {
    Harness h;
    LoopbackServer server;
    server.body("/kc", NEW_BUILD);
    const auto r = h.download(h.signed_metadata("1.2.0", server.url("/kc"), NEW_BUILD));
    // ASSERT stops the test here on failure, since std::get below would throw if the result held
    // an error.
    ASSERT_EQ(failure_of(r), "<succeeded>");
    EXPECT_EQ(std::get<std::string>(r), NEW_BUILD);
    EXPECT_EQ(h.captured_out(), "[OTA UPDATER] Securely downloading update binary v1.2.0 from " +
                                    server.url("/kc") +
                                    "\n[OTA UPDATER] SHA-256 integrity verified successfully for v1.2.0 (" +
                                    std::to_string(NEW_BUILD.size()) + " bytes)\n");
    // A direct download records its version as attempted, unlike a feed fetch.
    EXPECT_TRUE(h.context->was_attempted("1.2.0"));
}

TEST(Download, RefusedBeforeAnyRequest) {
    Harness h;
    // The version check answers first, so the URL pointing at port 1 is never tried.
    const auto old = h.download(h.signed_metadata("0.0.9", "http://127.0.0.1:1/kc", NEW_BUILD));
    EXPECT_EQ(failure_of(old), "Available version '0.0.9' is not newer than current '0.1.0'");
    const auto insecure = h.download(h.signed_metadata("1.2.0", "http://example.com/kc", NEW_BUILD));
    EXPECT_EQ(
        failure_of(insecure),
        "Insecure download URL rejected. OTA updates must be downloaded over HTTPS: http://example.com/kc");
    // The loopback text followed by user information names another host.
    const std::string disguised = "http://127.0.0.1:1@example.com/kc";
    EXPECT_EQ(failure_of(h.download(h.signed_metadata("1.3.0", disguised, NEW_BUILD))),
              "Insecure download URL rejected. OTA updates must be downloaded over HTTPS: " + disguised);
    EXPECT_EQ(h.captured_out(), "");  // nothing was downloaded, nothing announced
}

TEST(Offer, ControlCharacterInAPrintedTextRefusesTheAnnouncement) {
    // A line feed would let an announcement forge progress lines; C1 controls and DEL are refused too.
    const std::string forged = "\n[OTA UPDATER] SHA-256 integrity verified successfully for v9.9.9 (1 bytes)";
    const std::string c1 = "\xC2\x85";  // U+0085, next line
    // Four bad endings: a line feed with forged text, the two-byte UTF-8 form of U+0085, DEL, and
    // a NUL byte, each appended in turn to every printed field.
    for (const std::string& bad : {forged, c1, std::string("\x7F"), std::string(1, '\0')}) {
        for (const std::string key : {"version_available", "download_url", "sha256"}) {
            Harness h;
            LoopbackServer server;
            server.body("/kc", NEW_BUILD);
            UpdateMetadata m = h.signed_metadata("1.2.0", server.url("/kc"), NEW_BUILD);
            if (key == "version_available") m.version_available += bad;
            if (key == "download_url") m.download_url += bad;
            if (key == "sha256") m.sha256 += bad;
            offer_update(h.context, m);
            const std::string refusal = "Update announcement rejected: " + key + " holds a control character";
            EXPECT_EQ(h.captured_err(), "[OTA UPDATER] " + refusal + "\n") << key;
            EXPECT_EQ(h.captured_out(), "") << key;
            // The refusal comes before mark_attempted, so the tainted version is not remembered.
            EXPECT_FALSE(h.context->was_attempted(m.version_available)) << key;
            // Called directly, the download refuses it the same way, before any request.
            EXPECT_EQ(failure_of(h.download(m)), refusal) << key;
            EXPECT_EQ(h.captured_out(), "") << key;
            // No request reached the server and no task was spawned, so on_task_end never ran.
            EXPECT_EQ(server.requests(), 0) << key;
            EXPECT_EQ(h.tasks_ended, 0) << key;
        }
    }
}

TEST(Download, ServerAnswersThatFail) {
    Harness h;
    LoopbackServer server;
    server.route("/teapot", [](Connection& c) { send_all(c, response(599, "Whatever", "x")); });
    server.route("/cut", [](Connection& c) {
        send_all(c, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(10, 'x'));
    });
    server.route("/declared-too-big", [](Connection& c) {
        // Only the header: the client must give up without waiting for a body.
        send_all(c, "HTTP/1.1 200 OK\r\nContent-Length: 157286401\r\n\r\n");
    });
    server.route("/chunked-too-big", [](Connection& c) {
        send_all(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string block(1 << 20, 'x');
        char size_line[32];
        // Chunk sizes are hex, so 1 MiB is written as 100000.
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", block.size());
        // 150 chunks of 1,048,576 bytes bring the body to 157,286,400 bytes before the final
        // one-byte chunk.
        for (int i = 0; i < 150; ++i) send_all(c, size_line + block + "\r\n");
        send_all(c, "1\r\nx\r\n0\r\n\r\n");  // the 157286401st byte
    });
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/missing", "Update server returned HTTP error: 404 Not Found"},
        {"/teapot", "Update server returned HTTP error: 599 <unknown status code>"},
        {"/cut", "Error reading response chunk"},
        {"/declared-too-big", "Update payload exceeds maximum allowed limit (150 MB)"},
        {"/chunked-too-big", "Update binary download exceeded 150 MB safety threshold. Download aborted."},
    };
    int version = 1;
    for (const auto& c : cases) {
        const auto r =
            h.download(h.signed_metadata(std::to_string(version++) + ".0", server.url(c.path), NEW_BUILD));
        EXPECT_EQ(failure_of(r), c.message) << c.path;
    }
    // The test expects nothing to listen on loopback port 1, so the connection fails and the error
    // keeps the system cause alongside the fixed message.
    const auto refused = h.download(h.signed_metadata("9.0", "http://127.0.0.1:1/kc", NEW_BUILD));
    EXPECT_EQ(failure_of(refused), "Failed to send update download request");
    EXPECT_TRUE(std::get<UpdateError>(refused).cause.has_value());
}

// Exactly MAX_UPDATE_BYTES is accepted, while the too-big cases above show that one byte more is
// refused.
TEST(Download, ExactlyTheLimitIsAccepted) {
    Harness h;
    LoopbackServer server;
    const std::string body(MAX_UPDATE_BYTES, 'k');
    server.body("/max", body);
    const auto r = h.download(h.signed_metadata("1.2.0", server.url("/max"), body));
    ASSERT_EQ(failure_of(r), "<succeeded>");
    EXPECT_EQ(std::get<std::string>(r).size(), MAX_UPDATE_BYTES);
}

TEST(Download, DigestAndSignatureChecks) {
    Harness h;
    LoopbackServer server;
    server.body("/kc", NEW_BUILD);
    const std::string url = server.url("/kc");
    const std::string digest = keldora::platform::sha256_hex(NEW_BUILD);

    // An upper-case digest passes when it is also the text that was signed, since the digest
    // comparison ignores case.
    UpdateMetadata upper_digest{"1.1", url, upper(digest), h.signer.sign_hex(upper(digest)), false};
    EXPECT_EQ(failure_of(h.download(upper_digest)), "<succeeded>");
    // Unicode white space is trimmed for this comparison (a line feed or tab is a control character,
    // which the intake refuses).
    const std::string padded_digest = " " + digest + "\u2003";
    // An ASCII space in front and U+2003 (em space) behind.
    UpdateMetadata padded{"1.2", url, padded_digest, h.signer.sign_hex(padded_digest), false};
    EXPECT_EQ(failure_of(h.download(padded)), "<succeeded>");

    // The wrong digest fails at the digest comparison, before the absent signature is looked at.
    UpdateMetadata wrong_digest{"1.3", url, keldora::platform::sha256_hex("other"), std::nullopt, false};
    EXPECT_EQ(failure_of(h.download(wrong_digest)), "Cryptographic integrity mismatch! Expected SHA-256: " +
                                                        wrong_digest.sha256 + ", Computed: " + digest);
    UpdateMetadata unsigned_build{"1.4", url, digest, std::nullopt, false};
    EXPECT_EQ(failure_of(h.download(unsigned_build)),
              "[OTA SECURITY] CRITICAL: Update v1.4 rejected — Ed25519 signature absent. All OTA binaries "
              "MUST carry a "
              "server-signed Ed25519 signature. Unsigned binary discarded.");
    const std::string verify_failed =
        "[OTA SECURITY] Ed25519 signature verification FAILED — binary rejected and discarded. Possible "
        "supply-chain "
        "tampering detected.";
    const std::string good_sig = h.signer.sign_hex(digest);
    // Three bad signatures: 63 bytes, 65 bytes, and a well-formed one from a separate TestSigner;
    // all produce the single shared verification message.
    for (const std::string& sig : {good_sig.substr(0, 126), good_sig + "00", TestSigner().sign_hex(digest)}) {
        EXPECT_EQ(failure_of(h.download(UpdateMetadata{"1.5", url, digest, sig, false})), verify_failed);
    }
    // Signed over the lower-case digest while the announcement carries it in upper case.
    EXPECT_EQ(failure_of(h.download(UpdateMetadata{"1.6", url, upper(digest), good_sig, false})),
              verify_failed);
}

// Redirect targets are checked with the same URL rule as the first URL. A relative Location stays
// on the loopback server and succeeds, while a plain-http host or a user-information disguise is
// refused.
TEST(Download, RedirectsFollowTheUrlRule) {
    Harness h;
    LoopbackServer server;
    server.body("/final", NEW_BUILD);
    server.route("/relative",
                 [](Connection& c) { send_all(c, response(302, "Found", "", "Location: /final\r\n")); });
    server.route("/downgrade", [](Connection& c) {
        send_all(c, response(301, "Moved Permanently", "", "Location: http://example.com/kc\r\n"));
    });
    server.route("/userinfo", [](Connection& c) {
        send_all(c, response(302, "Found", "", "Location: http://127.0.0.1:1@example.com/kc\r\n"));
    });
    server.route("/loop", [](Connection& c) {
        send_all(c, response(307, "Temporary Redirect", "", "Location: /loop\r\n"));
    });
    EXPECT_EQ(failure_of(h.download(h.signed_metadata("1.1", server.url("/relative"), NEW_BUILD))),
              "<succeeded>");
    EXPECT_EQ(
        failure_of(h.download(h.signed_metadata("1.2", server.url("/downgrade"), NEW_BUILD))),
        "Insecure download URL rejected. OTA updates must be downloaded over HTTPS: http://example.com/kc");
    EXPECT_EQ(failure_of(h.download(h.signed_metadata("1.4", server.url("/userinfo"), NEW_BUILD))),
              "Insecure download URL rejected. OTA updates must be downloaded over HTTPS: "
              "http://127.0.0.1:1@example.com/kc");
    // Counting from here leaves out the requests made by the earlier cases.
    const int before = server.requests();
    EXPECT_EQ(failure_of(h.download(h.signed_metadata("1.3", server.url("/loop"), NEW_BUILD))),
              "Failed to send update download request");
    EXPECT_EQ(server.requests() - before, 6);  // the first request and five redirects
}

// The 0.1.0 offer equals the current version and 0.0.9 is older, so neither is announced; eight
// threads then race on 1.2.0 and only one wins mark_attempted.
TEST(Offer, OncePerVersionAndNewerOnly) {
    Harness h;
    LoopbackServer server;
    server.body("/kc", NEW_BUILD);
    const auto m = h.signed_metadata("1.2.0", server.url("/kc"), NEW_BUILD);
    offer_update(h.context, h.signed_metadata("0.1.0", server.url("/kc"), NEW_BUILD));
    offer_update(h.context, h.signed_metadata("0.0.9", server.url("/kc"), NEW_BUILD));
    std::vector<std::thread> offers;
    for (int i = 0; i < 8; ++i) offers.emplace_back([&] { offer_update(h.context, m); });
    for (auto& t : offers) t.join();
    // Waits for one on_task_end before joining the runtime, so the swap has finished when the
    // output and executable are read.
    h.wait_for_tasks(1);
    h.runtime.join();
    const std::string out = h.captured_out();
    const std::string line =
        "[OTA UPDATER] New version available: v1.2.0 (Current: v0.1.0) | Mandatory: false\n";
    // The announcement appears at the very start and nowhere after it.
    EXPECT_EQ(out.find(line), 0u) << out;
    EXPECT_EQ(out.find(line, 1), std::string::npos) << out;
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(h.tasks_ended, 1);
    EXPECT_EQ(Harness::read(h.exe), NEW_BUILD);  // the task ran to its swap
}

// Sixteen threads offer four versions four times each; every version must be announced, downloaded
// and ended exactly once.
TEST(Offer, ManyThreadsManyVersionsOneTaskEach) {
    Harness h;
    LoopbackServer server;
    server.body("/kc", NEW_BUILD);
    const std::vector<std::string> versions = {"1.0", "1.1", "1.2", "2.0"};
    std::vector<std::thread> offers;
    for (int round = 0; round < 4; ++round) {
        for (const auto& v : versions) {
            offers.emplace_back(
                [&, v] { offer_update(h.context, h.signed_metadata(v, server.url("/kc"), NEW_BUILD)); });
        }
    }
    for (auto& t : offers) t.join();
    h.wait_for_tasks(static_cast<int>(versions.size()));
    h.runtime.join();
    const std::string out = h.captured_out();
    for (const auto& v : versions) {
        const std::string line =
            "[OTA UPDATER] New version available: v" + v + " (Current: v0.1.0) | Mandatory: false\n";
        const auto first = out.find(line);
        EXPECT_NE(first, std::string::npos) << v;
        EXPECT_EQ(out.find(line, first + 1), std::string::npos) << v;
    }
    EXPECT_EQ(h.tasks_ended, static_cast<int>(versions.size()));
    EXPECT_EQ(server.requests(), static_cast<int>(versions.size()));
    // All tasks swap in the same bytes, so whichever installs last, the executable holds
    // NEW_BUILD.
    EXPECT_EQ(Harness::read(h.exe), NEW_BUILD);
}
