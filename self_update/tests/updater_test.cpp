#include <gtest/gtest.h>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

TEST(Version, ComparisonTable) {
    const struct {
        const char* current;
        const char* announced;
        bool newer;
    } cases[] = {
        {"0.1.0", "0.1.0", false},
        {"0.1.0", "0.0.9", false},
        {"0.1.0", "0.1.1", true},
        {"1.9", "1.10", true},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2.3-beta", false},
        {"1.2.0", "v1.2.1", true},
        {"v1.2.0", "vvv1.2.1", true},
        {"1.2.0", "V1.3", true},  // "V1" is no number: (3) beats (1, 2, 0)
        {"0.1.0", " \t1.0\u00A0", true},
        {"0.1.0", "+1.0", true},
        {"0.1.0", "-1.0", false},
        {"0.1.0", "x.y.z", false},
        {"0.1.0", "", false},
        {"0.1.0", "18446744073709551616.1", true},  // the overflowing part is skipped: (1)
        {"0.1.0", "0.1.0.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.current, c.announced), c.newer) << c.current << " -> " << c.announced;
}

TEST(DownloadUrl, OnlyHttpsOrLoopback) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://downloads.keldora.in/kc", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080/kc", true},
        {"http://localhost/kc", true},
        {"http://localhost?x=1", true},
        {"http://localhost#f", true},
        {"http://localhost.evil.com/kc", false},
        {"http://localhostx/kc", false},
        {"http://127.0.0.10/kc", false},
        {"http://example.com/kc", false},
        {"ftp://example.com/kc", false},
        {"HTTPS://example.com/kc", false},
        {"HTTP://localhost/kc", false},
        {"https:/example.com", false},
        {"", false},
        // User information before the host: the text starts like loopback, the request would not go there.
        {"http://127.0.0.1:1@some.host/x", false},
        {"http://localhost:8080@evil.example/kc", false},
        {"http://127.0.0.1:@some.host/", false},
        {"http://127.0.0.1/@some.host", true},
        {"http://localhost:8080/kc?from=a@b#c@d", true},
        {"https://user@downloads.keldora.in/kc", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_allowed_download_url(c.url), c.allowed) << c.url;
}

TEST(Announcement, ReaderAcceptsAndRefuses) {
    const auto ok = parse_update_metadata(
        R"({"version_available":"1.2.0","download_url":"https://x/kc","sha256":"ab","signature_hex":null,"extra":[1,{"a":1}]})");
    ASSERT_TRUE(std::holds_alternative<UpdateMetadata>(ok));
    EXPECT_EQ(std::get<UpdateMetadata>(ok).version_available, "1.2.0");
    EXPECT_FALSE(std::get<UpdateMetadata>(ok).signature_hex.has_value());
    EXPECT_FALSE(std::get<UpdateMetadata>(ok).mandatory);

    const auto full = parse_update_metadata(
        R"({"mandatory":true,"signature_hex":"00","sha256":"ab","download_url":"u","version_available":"2"})");
    ASSERT_TRUE(std::holds_alternative<UpdateMetadata>(full));
    EXPECT_TRUE(std::get<UpdateMetadata>(full).mandatory);
    EXPECT_EQ(std::get<UpdateMetadata>(full).signature_hex, "00");

    for (const char* bad : {
             R"({"download_url":"u","sha256":"s"})",                        // missing version
             R"({"version_available":1,"download_url":"u","sha256":"s"})",  // wrong type
             R"({"version_available":"1","download_url":"u","sha256":"s","mandatory":"yes"})",
             R"({"version_available":"1","download_url":"u","sha256":"s","signature_hex":5})",
             R"({"version_available":"1","download_url":"u","sha256":"s","sha256":"t"})",  // repeated key
             R"(["version_available"])",
             R"("text")",
             "",
             "{",
             R"({"version_available":"1"} trailing)",
         }) {
        EXPECT_TRUE(std::holds_alternative<UpdateError>(parse_update_metadata(bad))) << bad;
    }
    // A repeated key inside an ignored value is fine only when it is not repeated at its own level.
    EXPECT_TRUE(std::holds_alternative<UpdateMetadata>(parse_update_metadata(
        R"({"x":{"a":1},"y":{"a":2},"version_available":"1","download_url":"u","sha256":"s"})")));
}

TEST(Signature, VerifiesOverAnnouncedTextOnly) {
    TestSigner signer;
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const std::string sig = signer.sign_hex(digest);
    EXPECT_FALSE(verify_update_signature(signer.public_key_hex(), digest, sig).has_value());
    std::string upper_sig = sig;
    for (auto& c : upper_sig) c = static_cast<char>(std::toupper(c));
    EXPECT_FALSE(verify_update_signature(signer.public_key_hex(), digest, upper_sig).has_value());

    std::string upper_digest = digest;
    for (auto& c : upper_digest) c = static_cast<char>(std::toupper(c));
    const struct {
        std::string key;
        std::string message;
        std::string signature;
        const char* cause;
    } failures[] = {
        {signer.public_key_hex(), upper_digest, sig, "Ed25519 signature does not match the announced digest"},
        {signer.public_key_hex(), digest, sig.substr(0, 126),
         "Invalid Ed25519 signature length (must be 64 bytes)"},
        {signer.public_key_hex(), digest, sig + "00", "Invalid Ed25519 signature length (must be 64 bytes)"},
        {signer.public_key_hex(), digest, sig.substr(0, 127),
         "Invalid Ed25519 signature encoding (not hexadecimal)"},
        {signer.public_key_hex(), digest, "zz" + sig.substr(2),
         "Invalid Ed25519 signature encoding (not hexadecimal)"},
        {TestSigner().public_key_hex(), digest, sig, "Ed25519 signature does not match the announced digest"},
        {signer.public_key_hex().substr(2), digest, sig,
         "Invalid Ed25519 public key length (must be 32 bytes)"},
    };
    for (const auto& f : failures) {
        const auto e = verify_update_signature(f.key, f.message, f.signature);
        ASSERT_TRUE(e.has_value()) << f.cause;
        EXPECT_EQ(
            e->message,
            "[OTA SECURITY] Ed25519 signature verification FAILED — binary rejected and discarded. Possible "
            "supply-chain tampering detected.");
        EXPECT_EQ(e->cause, f.cause);
    }
}
