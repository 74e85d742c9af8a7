#pragma once

// Abandoned-cart recovery: tracked carts and the coupon message sent once a cart has been idle too long.

#include <cstdint>
#include <keldora/platform/unix_clock.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zandor::commerce {

struct TrackedCart {
    std::string cart_id;
    std::string customer_name;
    std::string phone;
    std::string items_summary;
    double cart_value_inr = 0.0;
    std::uint64_t abandoned_at = 0;
    bool recovery_sent = false;
};

struct RecoveryAction {
    std::string cart_id;
    std::string phone;
    std::string coupon_code;
    std::string message;
};

inline constexpr std::uint64_t ABANDON_AFTER_SECS = 1800;
// A submitted cart is taken to have been idle this long, so it is due at once.
inline constexpr std::uint64_t SUBMIT_BACKDATE_SECS = 2000;
// A cart worth strictly more than this earns the larger discount.
inline constexpr double LARGE_CART_INR = 5000.0;
inline constexpr int LARGE_CART_DISCOUNT_PCT = 15;
inline constexpr int DISCOUNT_PCT = 10;

// Tracks carts and issues one recovery payload (coupon and message) per cart that has been idle for
// abandon_after_secs. Not thread-safe: callers serialise intercept_cart.
class CartInterceptor {
  public:
    explicit CartInterceptor(keldora::platform::UnixClock clock = keldora::platform::system_clock());

    // Registers (or replaces) the cart, then returns one action per tracked cart that became due now.
    std::vector<RecoveryAction> intercept_cart(std::string_view cart_id, std::string_view phone,
                                               double value_inr);

    // Places a cart as last active at a given second; intercept_cart backdates every submission instead.
    void track(TrackedCart cart);
    std::vector<RecoveryAction> collect_due();

    std::uint64_t abandon_after_secs() const { return abandon_after_secs_; }

  private:
    keldora::platform::UnixClock clock_;
    std::unordered_map<std::string, TrackedCart> carts_;
    std::uint64_t abandon_after_secs_ = ABANDON_AFTER_SECS;
};

}  // namespace zandor::commerce
