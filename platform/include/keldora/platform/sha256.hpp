#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace keldora::platform {

// SHA-256 of a byte sequence as 64 lower-case hexadecimal digits, high nibble first.
std::string sha256_hex(std::string_view bytes);

// Incremental SHA-256, for data that arrives in pieces.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // Ends the digest; the object must not be updated afterwards.
    std::string finish_hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace keldora::platform
