#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

namespace zandor::bench {

// Deterministic product names in the style of a real shop: brand, adjectives, material, noun, model code,
// with hyphenated, accented and non-Latin words mixed in.
class CatalogGenerator {
  public:
    explicit CatalogGenerator(std::uint64_t seed) : rng_(seed) {}

    cms::Product product(std::size_t index);
    // Queries of one kind, drawn from the words the generator uses.
    std::string exact_query();
    std::string typo_query();
    std::string two_word_query();
    std::string miss_query();

  private:
    std::string brand();
    std::string model_code();
    std::string word_from_catalog();
    const std::string& pick(const std::vector<std::string>& list);
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    std::mt19937_64 rng_;
};

}  // namespace zandor::bench
