#include <keldora/platform/hex.hpp>
#include <keldora/platform/sha256.hpp>

#include <openssl/evp.h>

#include <array>
#include <new>
#include <stdexcept>

namespace keldora::platform {

namespace {

// Fetched once, on first use: OpenSSL does its own initialisation then and never at program start.
const EVP_MD* sha256_md() {
    static EVP_MD* const md = [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (fetched == nullptr) throw std::runtime_error("SHA-256 is not available from OpenSSL");
        return fetched;
    }();
    return md;
}

std::string digest_hex(const std::array<unsigned char, 32>& digest) {
    return hex_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256_md(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    return digest_hex(digest);
}

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    if (state_->ctx == nullptr) throw std::bad_alloc();
    if (EVP_DigestInit_ex(state_->ctx, sha256_md(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
}

std::string Sha256::finish_hex() {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx, digest.data(), &length) != 1) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    return digest_hex(digest);
}

}  // namespace keldora::platform
