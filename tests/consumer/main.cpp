#include <iostream>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

int main() {
    zandor::cms::CatalogSearchEngine catalog;
    catalog.add_product({"p1", "Handcrafted Leather Wallet", "Accessories", 4500.0});
    catalog.add_product({"p2", "Studio Monitor Headphones", "Audio Equipment", 29900.0});
    for (const auto& hit : catalog.search("lether walet"))
        std::cout << hit.product_id << ' ' << hit.score << '\n';
    // Second place of two: the wallet is reached first, so the headphones come second.
    const auto page = catalog.search_page("wallet studio", 1, 1);
    std::cout << page.total << ' ' << page.hits.at(0).product_id << '\n';
}
