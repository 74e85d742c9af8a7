/*
 * Verifies an Ed25519 signature over a message through OpenSSL's one-shot EVP verification, with
 * the public key and signature given as hex text. Every rejection returns an UpdateError that
 * carries the same fixed security message plus a cause naming the check that failed. std::nullopt
 * means the signature matched.
 */
#include <openssl/evp.h>

#include <keldora/platform/hex.hpp>
#include <memory>
#include <self_update/rules.hpp>

namespace self_update {

namespace {

const char* const VERIFY_FAILED =
    "[OTA SECURITY] Ed25519 signature verification FAILED — binary rejected and "
    "discarded. Possible supply-chain tampering detected.";

UpdateError failed(std::string cause) { return UpdateError{VERIFY_FAILED, std::move(cause)}; }

}  // namespace

std::optional<UpdateError> verify_update_signature(std::string_view public_key_hex, std::string_view message,
                                                   std::string_view signature_hex) {
    namespace kp = keldora::platform;
    const auto key = kp::hex_decode(public_key_hex);
    if (!key) return failed("Invalid Ed25519 public key encoding (not hexadecimal)");
    if (key->size() != 32) return failed("Invalid Ed25519 public key length (must be 32 bytes)");
    const auto signature = kp::hex_decode(signature_hex);
    if (!signature) return failed("Invalid Ed25519 signature encoding (not hexadecimal)");
    // A signature must decode to 64 bytes. Cut to 126 hex digits it gives 63 bytes, and with two
    // digits appended it gives 65, so both stop here.
    if (signature->size() != 64) return failed("Invalid Ed25519 signature length (must be 64 bytes)");

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->data()), key->size()),
        &EVP_PKEY_free);
    if (!pkey) return failed("Invalid Ed25519 public key");
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest type is null and the whole message goes to
    // EVP_DigestVerify in one call rather than through update calls.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        return failed("Ed25519 verifier could not be set up");
    }
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                                    signature->size(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size());
    // EVP_DigestVerify returns 1 only for a match. Both 0 for a mismatch and negative values for
    // errors are rejected.
    if (ok != 1) return failed("Ed25519 signature does not match the announced digest");
    return std::nullopt;
}

}  // namespace self_update
