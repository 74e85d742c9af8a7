/*
 * Turns the typed command into its report. An absent command gives the start hint; otherwise
 * std::visit calls the one lambda whose parameter type matches the alternative held. Every lambda
 * returns a std::string, which std::visit requires of all alternatives. Lambdas that use no engine
 * capture nothing.
 */
#include <keldora_commerce/demo.hpp>
#include <keldora_commerce/dispatch.hpp>
#include <keldora_commerce/reports.hpp>
#include <web_zandor_engine/commerce/rto_risk.hpp>

namespace keldora {

namespace {
// Inherits from every lambda and brings in each call operator, so one object handles all
// alternatives. An alternative with no matching lambda does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// This deduction guide lets Overloaded{...} take its base types from the lambdas it is given.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

std::string dispatch(const Cli& cli, EngineSet& engines) {
    if (!cli.command) return start_hint();
    return std::visit(
        Overloaded{
            [](const command::Status&) { return status_banner(); },
            [&](const command::Search& c) { return search_report(c.query, engines.catalog.search(c.query)); },
            [&](const command::Cart& c) {
                return cart_report(c.id, engines.carts.intercept_cart(c.id, c.phone, c.value_inr));
            },
            [](const command::Rto& c) {
                return rto_report(
                    zandor::commerce::assess_rto_risk(c.order_id, c.phone, c.pincode, c.amount));
            },
            [&](const command::Analytics&) { return analytics_report(engines.analytics.summary()); },
            [](const command::Optimize& c) {
                const auto [format, delivered] = zandor::proxy::ImageWebBooster::transcode_payload(c.bytes);
                return optimize_report(c.bytes, format, delivered);
            },
            [&](const command::Chat& c) { return chat_report(engines.bot.answer(c.query)); },
            [&](const command::Backup& c) {
                // The two size arguments are fixed here and differ from those used by the demo.
                return backup_report(c.store, engines.vault.create_backup(c.store, 450, 12800));
            },
            [&](const command::Demo&) { return run_demo(engines); },
            [](const command::Mcp&) { return mcp_ready_line(); },
        },
        *cli.command);
}

}  // namespace keldora
