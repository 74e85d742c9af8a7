#pragma once

// Ed25519 key pairs made by the tests themselves.

#include <openssl/evp.h>

#include <keldora/platform/hex.hpp>
#include <memory>
#include <stdexcept>
#include <string>

namespace self_update::testing {

class TestSigner {
  public:
    TestSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("Ed25519 key generation failed");
    }

    // A fixed key from its 32-byte private seed in hexadecimal.
    explicit TestSigner(std::string_view private_seed_hex) : key_(nullptr, &EVP_PKEY_free) {
        const std::string seed = keldora::platform::hex_decode(private_seed_hex).value_or("");
        key_.reset(EVP_PKEY_new_raw_private_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()), seed.size()));
        if (!key_) throw std::runtime_error("not an Ed25519 private key");
    }

    std::string public_key_hex() const {
        unsigned char raw[32];
        std::size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &len);
        return keldora::platform::hex_encode(std::string_view(reinterpret_cast<char*>(raw), len));
    }

    std::string sign_hex(std::string_view message) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
        unsigned char sig[64];
        std::size_t len = sizeof sig;
        EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        return keldora::platform::hex_encode(std::string_view(reinterpret_cast<char*>(sig), len));
    }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace self_update::testing
