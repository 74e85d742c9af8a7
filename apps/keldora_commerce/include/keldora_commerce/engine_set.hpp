#pragma once

#include <web_zandor_engine/appliance/hot_snapshot_backup_vault.hpp>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>
#include <web_zandor_engine/cms/zero_cookie_privacy_analytics.hpp>
#include <web_zandor_engine/commerce/cart_interceptor.hpp>
#include <web_zandor_engine/commerce/support_bot.hpp>
#include <web_zandor_engine/proxy/ram_cache_accelerator.hpp>

namespace keldora {

// The engines of one run, in construction order. Engines never see each other or this set.
struct EngineSet {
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
