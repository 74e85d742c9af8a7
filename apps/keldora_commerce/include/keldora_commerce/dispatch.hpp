#pragma once

#include <keldora_commerce/engine_set.hpp>
#include <keldora_commerce/grammar.hpp>
#include <string>

namespace keldora {

// Runs the handler of the accepted command on the seeded engines and returns its report, the whole
// standard output of the run.
std::string dispatch(const Cli& cli, EngineSet& engines);

}  // namespace keldora
