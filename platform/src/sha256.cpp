#include <keldora/platform/hex.hpp>
#include <keldora/platform/sha256.hpp>

// The direct SHA-256 routines need no library initialisation: the first EVP digest loads OpenSSL's
// providers, which costs about 2 ms, longer than a whole run of most subcommands. Same assembly, same
// hardware SHA extensions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <array>

namespace keldora::platform {

namespace {
std::string digest_hex(const std::array<unsigned char, SHA256_DIGEST_LENGTH>& digest) {
    return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}
}  // namespace

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish_hex();
}

struct Sha256::State {
    SHA256_CTX ctx{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) { SHA256_Init(&state_->ctx); }

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { SHA256_Update(&state_->ctx, bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256_Final(digest.data(), &state_->ctx);
    return digest_hex(digest);
}

}  // namespace keldora::platform
