#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zandor::cms {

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
// The engine moves but does not copy: its index refers into its own maps and record store.
class CatalogSearchEngine {
  public:
    CatalogSearchEngine() = default;
    CatalogSearchEngine(const CatalogSearchEngine&) = delete;
    CatalogSearchEngine& operator=(const CatalogSearchEngine&) = delete;
    CatalogSearchEngine(CatalogSearchEngine&&) noexcept = default;
    CatalogSearchEngine& operator=(CatalogSearchEngine&&) noexcept = default;

    // Indexes the name's terms under the id and stores the record; a record with the same id is replaced,
    // while the index entries of its old name stay.
    void add_product(Product product);

    // Every product that earned points, best first; equal scores in no particular order.
    std::vector<SearchHit> search(std::string_view query) const;

    std::size_t term_count() const { return term_ids_.size(); }
    std::size_t product_count() const { return records_.size(); }
    std::optional<Product> find_product(std::string_view product_id) const;
    // Ids of the products indexed under a term (empty when the term is not indexed).
    std::vector<std::string> ids_for_term(std::string_view term) const;

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <typename V>
    using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
    using Slot = std::uint32_t;
    using TermId = std::uint32_t;

    // Open-addressing multimap from the hash of a half key to the terms filed under it. Entries keep 32 bits
    // of the hash as a tag; a tag collision only adds a candidate that the edit check then refuses.
    class HalfKeyTable {
      public:
        void insert(std::uint64_t hash, TermId term);
        template <typename F>
        void for_each(std::uint64_t hash, F&& f) const;

      private:
        struct Entry {
            std::uint32_t tag = 0;  // 0 marks an empty slot
            TermId term = 0;
        };
        static std::uint32_t tag_of(std::uint64_t hash) {
            const auto tag = static_cast<std::uint32_t>(hash >> 32);
            return tag == 0 ? 1 : tag;
        }
        void insert_tagged(std::uint32_t tag, TermId term);
        void grow();
        std::vector<Entry> entries_;
        std::size_t used_ = 0;
    };

    // Product records packed for copying into hits: each record is one block (price, the three text
    // lengths, then id, name and category back to back) in shared chunks, so reading a record
    // touches one place in memory rather than a record and the separate heap blocks of its texts.
    class RecordStore {
      public:
        struct View {
            double price_inr;
            std::string_view product_id, name, category;
        };
        // Stores a record and returns its block.
        char* add(const Product& product);
        // Stores a record in place of `old`, reusing its block when the new one fits.
        char* replace(char* old, const Product& product);
        static View read(const char* block);

      private:
        static std::size_t size_of(const char* block);
        static std::size_t size_for(const Product& product);
        static void write(char* block, const Product& product);
        std::vector<std::unique_ptr<char[]>> chunks_;
        char* free_ = nullptr;  // unused tail of the last chunk
        std::size_t free_size_ = 0;
        std::size_t chunk_size_ = 0;  // of the last chunk, unless a record was larger
    };

    TermId intern_term(const std::string& term);
    void add_posting(TermId term, Slot slot);
    void add_term_candidates(std::string_view term, std::vector<TermId>& out) const;

    RecordStore store_;
    std::vector<char*> records_;                 // record blocks by slot
    TextMap<Slot> product_slots_;                // product id -> slot
    TextMap<TermId> term_ids_;                   // term -> id; node keys stay put
    std::vector<const std::string*> term_text_;  // by term id
    std::vector<std::vector<Slot>> postings_;    // by term id, ascending slots
    HalfKeyTable half_keys_;
};

}  // namespace zandor::cms
