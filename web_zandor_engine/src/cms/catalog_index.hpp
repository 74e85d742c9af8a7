#pragma once

// The catalog search engine's private index: interned terms, posting lists, the half-key table that finds
// typo candidates and the packed record store. Only the engine's source includes this header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

namespace zandor::cms::detail {

using Slot = std::uint32_t;
using TermId = std::uint32_t;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// Open-addressing multimap from the hash of a half key to the terms filed under it. Entries keep 32 bits
// of the hash as a tag; a tag collision only adds a candidate that the edit check then refuses.
class HalfKeyTable {
  public:
    void insert(std::uint64_t hash, TermId term);
    template <typename F>
    void for_each(std::uint64_t hash, F&& f) const {
        if (entries_.empty()) return;
        const std::size_t mask = entries_.size() - 1;
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t i = tag & mask; entries_[i].tag != 0; i = (i + 1) & mask) {
            if (entries_[i].tag == tag) f(entries_[i].term);
        }
    }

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

// Bytes kept unused at the end of every record chunk, so a block's second cache line can always be
// addressed.
inline constexpr std::size_t CACHE_LINE = 64;

// Product records packed for copying into hits: each record is one block (price, the three text
// lengths, then id, name and category back to back) in shared chunks, so reading a record
// touches one place in memory rather than a record and the separate heap blocks of its texts.
// Records follow each other in the order they were added, which is the order of every posting list, so
// the hits of a query read the store forwards. Chunks double in size; from the huge page size on they are
// aligned to it and the system is asked for huge pages, so reading records all over a large catalog does
// not miss the address translation cache on every hit.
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
    struct ChunkFree {
        std::size_t alignment;
        void operator()(char* chunk) const noexcept;
    };
    std::vector<std::unique_ptr<char[], ChunkFree>> chunks_;
    char* free_ = nullptr;  // unused tail of the last chunk
    std::size_t free_size_ = 0;
    std::size_t chunk_size_ = 0;  // of the last chunk, unless a record was larger
};

// Everything the engine knows. It refers into its own maps and record store, so it never moves once built
// (the engine holds it through a pointer).
struct CatalogIndex {
    TermId intern_term(const std::string& term);
    void add_posting(TermId term, Slot slot);
    // Every indexed term that may be one edit from `term`, possibly repeated.
    void add_term_candidates(std::string_view term, std::vector<TermId>& out) const;
    std::string_view term_text(TermId term) const {
        return std::string_view(term_chars).substr(term_start[term], term_start[term + 1] - term_start[term]);
    }

    RecordStore store;
    std::vector<char*> records;   // record blocks by slot
    TextMap<Slot> product_slots;  // product id -> slot
    TextMap<TermId> term_ids;     // term -> id
    // Every term's bytes back to back, in term id order: checking typo candidates reads one compact
    // array instead of a hash map node per candidate.
    std::string term_chars;
    std::vector<std::size_t> term_start{0};   // by term id, plus the end of the last term
    std::vector<std::vector<Slot>> postings;  // by term id, ascending slots
    HalfKeyTable half_keys;
};

}  // namespace zandor::cms::detail
