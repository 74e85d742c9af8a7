// The publisher's script: its announcement reads back and its signature verifies with the key pair.

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <keldora/test_support/run_binary.hpp>

#include "harness.hpp"

using namespace self_update;
using namespace self_update::testing;

TEST(SignUpdateScript, AnnouncementVerifies) {
    Harness h;
    // A fresh Ed25519 key is written to disk as unencrypted PEM for the script. Its raw 32-byte
    // public key is hex-encoded for verification.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    const fs::path key_file = h.dir / "publisher.pem";
    FILE* f = std::fopen(key_file.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    unsigned char raw[32];
    std::size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &len);
    EVP_PKEY_free(key);
    const std::string public_hex =
        keldora::platform::hex_encode(std::string_view(reinterpret_cast<char*>(raw), len));

    const fs::path binary = h.dir / "kc";
    Harness::write(binary, "release build bytes");
    // The script takes the binary, version, download URL and private key file. It prints an
    // announcement on stdout, which parse_update_metadata must accept.
    const auto r = keldora::testing::run_binary("/bin/bash", {SIGN_UPDATE_SCRIPT, binary.string(), "1.2.0",
                                                              "https://dl.keldora.in/kc", key_file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto parsed = parse_update_metadata(r.out);
    ASSERT_TRUE(std::holds_alternative<UpdateMetadata>(parsed)) << r.out;
    const auto& m = std::get<UpdateMetadata>(parsed);
    EXPECT_EQ(m.version_available, "1.2.0");
    EXPECT_EQ(m.download_url, "https://dl.keldora.in/kc");
    EXPECT_EQ(m.sha256, keldora::platform::sha256_hex("release build bytes"));
    // No mandatory flag is passed, so it reads back false.
    EXPECT_FALSE(m.mandatory);
    ASSERT_TRUE(m.signature_hex.has_value());
    // An empty result means the signature over the hex digest checked out against the public key.
    EXPECT_FALSE(verify_update_signature(public_hex, m.sha256, *m.signature_hex).has_value());
}
