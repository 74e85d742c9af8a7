#pragma once

// The engines of one run, built from the program's settings, and the data every run seeds them with.

#include <string>
#include <web_zandor_engine/appliance/hot_snapshot_backup_vault.hpp>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>
#include <web_zandor_engine/cms/zero_cookie_privacy_analytics.hpp>
#include <web_zandor_engine/commerce/cart_interceptor.hpp>
#include <web_zandor_engine/commerce/support_bot.hpp>
#include <web_zandor_engine/proxy/ram_cache_accelerator.hpp>

namespace keldora {

// The analytics salt when no other is configured. The command line has no option for it; a program that
// builds on this library passes its own.
inline constexpr const char* DEFAULT_ANALYTICS_SALT = "PEPPER_OF_THE_DAY_FOR_VISITORS_X7Q";

struct EngineSettings {
    std::string analytics_salt = DEFAULT_ANALYTICS_SALT;
};

// The engines of one run, in construction order. Engines never see each other or this set.
struct EngineSet {
    explicit EngineSet(const EngineSettings& settings = {}) : analytics(settings.analytics_salt) {}

    zandor::cms::ZeroCookieAnalytics analytics;
    zandor::cms::CatalogSearchEngine catalog;
    zandor::commerce::CartInterceptor carts;
    zandor::proxy::RamCacheAccelerator cache;
    zandor::appliance::SnapshotVault vault;
    zandor::commerce::SupportBot bot;
};

// The three catalog products, then the three support answers.
void seed(EngineSet& engines);

}  // namespace keldora
