#pragma once

#include "engine_set.hpp"
#include "grammar.hpp"

namespace keldora {

// Runs the handler of the accepted command on the seeded engines and prints its report.
void dispatch(const Cli& cli, EngineSet& engines);

}  // namespace keldora
