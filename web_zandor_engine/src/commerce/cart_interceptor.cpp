/*
 * Keeps abandoned carts by id and turns those idle for at least abandon_after_secs_ into
 * WhatsApp-style recovery messages with a coupon. intercept_cart files a cart under placeholder
 * name and item text, dated SUBMIT_BACKDATE_SECS before now, then runs collect_due over every
 * tracked cart. A cart yields at most one action, because collect_due marks it sent.
 */
#include <keldora/platform/fixed_format.hpp>
#include <web_zandor_engine/commerce/cart_interceptor.hpp>

namespace zandor::commerce {

namespace kp = keldora::platform;

CartInterceptor::CartInterceptor(kp::UnixClock clock) : clock_(std::move(clock)) {}

void CartInterceptor::track(TrackedCart cart) {
    std::string key = cart.cart_id;
    // The key is copied before the move because the cart's own id is emptied by moving it; an
    // existing id is overwritten, flag included.
    carts_.insert_or_assign(std::move(key), std::move(cart));
}

std::vector<RecoveryAction> CartInterceptor::intercept_cart(std::string_view cart_id, std::string_view phone,
                                                            double value_inr) {
    const std::uint64_t now = kp::unix_seconds(clock_());
    track(TrackedCart{std::string(cart_id), "Valued Customer", std::string(phone), "Keldora Store Items",
                      value_inr, now >= SUBMIT_BACKDATE_SECS ? now - SUBMIT_BACKDATE_SECS : 0, false});
    return collect_due();
}

std::vector<RecoveryAction> CartInterceptor::collect_due() {
    const std::uint64_t now = kp::unix_seconds(clock_());
    std::vector<RecoveryAction> actions;
    for (auto& [id, cart] : carts_) {
        if (cart.recovery_sent) continue;
        // A cart dated in the future counts as zero seconds idle.
        const std::uint64_t idle = now > cart.abandoned_at ? now - cart.abandoned_at : 0;
        if (idle < abandon_after_secs_) continue;
        cart.recovery_sent = true;
        // NaN compares false, so it gets the smaller discount.
        const int discount = cart.cart_value_inr > LARGE_CART_INR ? LARGE_CART_DISCOUNT_PCT : DISCOUNT_PCT;
        std::string coupon = "SAVE" + std::to_string(discount) + "PCT";
        std::string message = "Namaste " + cart.customer_name + "! You left " + cart.items_summary +
                              " (\u20B9" + kp::fixed2(cart.cart_value_inr) +
                              ") in your cart. Complete your order in the next 30 minutes with code " +
                              coupon + " for an extra discount!";
        actions.push_back(RecoveryAction{cart.cart_id, cart.phone, std::move(coupon), std::move(message)});
    }
    return actions;
}

}  // namespace zandor::commerce
