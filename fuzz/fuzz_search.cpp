// Arbitrary bytes (valid UTF-8 or not) as a product name and a query on a small catalog.
#include <algorithm>
#include <cstdint>
#include <keldora/platform/unicode_text.hpp>
#include <string_view>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line is the product name and the rest is the query; with no line feed, both are
    // the whole text.
    const auto cut = text.find('\n');
    const std::string_view name = text.substr(0, cut);
    const std::string_view query = cut == std::string_view::npos ? text : text.substr(cut + 1);

    zandor::cms::CatalogSearchEngine engine;
    engine.add_product({"prod_001", "Keldora Leather Weekend Duffle Bag", "Luggage & Travel", 14900.0});
    engine.add_product({"prod_002", "Handcrafted Minimalist Leather Wallet", "Accessories", 4500.0});
    engine.add_product({"fuzz", std::string(name), "Fuzz", 1.0});
    // tokenize must never yield a term shorter than two bytes.
    for (const auto& term : zandor::cms::tokenize(query)) {
        if (term.size() < 2) __builtin_trap();
    }
    const auto hits = engine.search(query);
    // Hits must come in order of non-increasing score.
    for (std::size_t i = 1; i < hits.size(); ++i) {
        if (hits[i - 1].score < hits[i].score) __builtin_trap();
    }
    // A page is the same list cut at its bounds.
    const auto page = engine.search_page(query, 1, 2);
    if (page.total != hits.size()) __builtin_trap();
    for (std::size_t i = 0; i < page.hits.size(); ++i) {
        if (i + 1 >= hits.size() || page.hits[i].product_id != hits[i + 1].product_id ||
            page.hits[i].score != hits[i + 1].score)
            __builtin_trap();
    }
    // With one hit or none, the page must be empty.
    if (page.hits.size() != std::min<std::size_t>(2, hits.size() > 1 ? hits.size() - 1 : 0)) __builtin_trap();
    (void)keldora::platform::to_lower(text);
    return 0;
}
