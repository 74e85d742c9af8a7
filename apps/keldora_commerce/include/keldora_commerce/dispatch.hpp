#pragma once

#include <keldora_commerce/engine_set.hpp>
#include <keldora_commerce/grammar.hpp>

namespace keldora {

// Runs the handler of the accepted command on the seeded engines and prints its report.
void dispatch(const Cli& cli, EngineSet& engines);

}  // namespace keldora
