#pragma once

// Catalog search: products indexed by the terms of their names, searched with one-typo tolerance.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandor::cms {

namespace detail {
struct CatalogIndex;
}

struct Product {
    std::string product_id;
    std::string name;  // the only indexed field
    std::string category;
    double price_inr = 0.0;
};

struct SearchHit {
    std::string product_id;
    std::string name;
    std::string category;
    double price_inr = 0.0;
    float score = 0.0F;
};

// One page of a ranked result: the hits at some positions of the full list, and how many products matched.
struct SearchPage {
    std::vector<SearchHit> hits;
    std::size_t total = 0;
};

// Lower-cases a text (full Unicode mapping) and cuts it at every character that is not alphanumeric;
// pieces shorter than 2 bytes are dropped. Invalid UTF-8 bytes separate words like punctuation does.
std::vector<std::string> tokenize(std::string_view text);

inline constexpr float EXACT_MATCH_POINTS = 10.0F;
inline constexpr float TYPO_MATCH_POINTS = 5.0F;

// Product catalog with a term index and typo-tolerant search.
//
// A query term that is indexed scores 10 for every product holding it. A term that is not indexed scores
// 5 for every product per indexed term exactly one edit (in characters) away whose UTF-8 length differs by
// at most one byte. Instead of walking every term for that, the index files each term under two keys: its
// length with its first half, and its length with its second half. One edit leaves one of the two halves
// intact, so a typo costs six probes plus a linear check of each candidate.
//
// The engine moves but does not copy; a moved-from engine is empty.
class CatalogSearchEngine {
  public:
    CatalogSearchEngine();
    ~CatalogSearchEngine();
    CatalogSearchEngine(const CatalogSearchEngine&) = delete;
    CatalogSearchEngine& operator=(const CatalogSearchEngine&) = delete;
    CatalogSearchEngine(CatalogSearchEngine&&) noexcept;
    CatalogSearchEngine& operator=(CatalogSearchEngine&&) noexcept;

    // Indexes the name's terms under the id and stores the record; a record with the same id is replaced,
    // while the index entries of its old name stay.
    void add_product(Product product);

    // Every product that earned points, ranked: score descending, and among equal scores in the order the
    // query first reached each product. The query reaches products term by term, in query order; an indexed
    // term reaches its products in the order they were first added; a typo term reaches its matching indexed
    // terms in the order those terms were first indexed. The order is the same on every call and every
    // system.
    std::vector<SearchHit> search(std::string_view query) const;

    // The hits that search() returns at positions [offset, offset + limit), in the same order, and the number
    // of matching products. Only the returned hits are built, so a first page costs the scoring of the query
    // and not the copying of every match. An offset at or past the total gives no hits.
    SearchPage search_page(std::string_view query, std::size_t offset, std::size_t limit) const;

    std::size_t term_count() const;
    std::size_t product_count() const;
    std::optional<Product> find_product(std::string_view product_id) const;
    // Ids of the products indexed under a term (empty when the term is not indexed).
    std::vector<std::string> ids_for_term(std::string_view term) const;

  private:
    const detail::CatalogIndex& index() const;
    std::unique_ptr<detail::CatalogIndex> index_;  // null until the first product
};

}  // namespace zandor::cms
