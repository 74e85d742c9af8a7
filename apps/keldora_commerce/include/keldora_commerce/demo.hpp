#pragma once

#include <keldora_commerce/engine_set.hpp>
#include <string>

namespace keldora {

// The shop's own host name, used by the analytics beacon and the cache entry of the demo run.
inline constexpr const char* DEMO_SHOP_HOST = "shop.keldora.in";

// Runs the eight engines with fixed inputs and returns the verification report.
std::string run_demo(EngineSet& engines);

}  // namespace keldora
