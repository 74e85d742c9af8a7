/*
 * Fills an engine set with the data every run starts from: three catalog products, each with an
 * id, name, category and price, then three support answers, each under a short key phrase.
 */
#include <keldora_commerce/engine_set.hpp>

namespace keldora {

void seed(EngineSet& engines) {
    engines.catalog.add_product(
        {"prod_001", "Keldora Leather Weekend Duffle Bag", "Luggage & Travel", 14900.0});
    engines.catalog.add_product({"prod_002", "Handcrafted Minimalist Leather Wallet", "Accessories", 4500.0});
    engines.catalog.add_product(
        {"prod_003", "Noise-Cancelling Studio Monitor Headphones", "Audio Equipment", 29900.0});

    // run_command seeds each new EngineSet once before dispatch, so every command sees these
    // entries.
    engines.bot.add_faq(
        "order status",
        "Your order is processed locally and dispatched within 24 hours with real-time tracking.");
    engines.bot.add_faq(
        "refund policy",
        "We offer a 30-day no-questions-asked refund policy directly processed to your original "
        "payment method.");
    engines.bot.add_faq(
        "shipping time",
        "Standard shipping takes 2-4 business days. Express shipping delivers within 24-48 hours.");
}

}  // namespace keldora
