// The indexed search against the plain walk over every term, on random catalogs and queries drawn from a
// small alphabet so that repeated words and words one edit apart are common.

#include <gtest/gtest.h>

#include <keldora/test_support/reference_search.hpp>
#include <random>

using zandor::cms::CatalogSearchEngine;
using zandor::cms::Product;
using zandor::testing::ReferenceSearch;

namespace {

// One- to four-byte letters and a digit; "中" and "𝒜" make byte-length differences larger than one edit.
const std::vector<std::string> LETTERS = {"a", "b", "c", "é", "ж", "中", "𝒜", "1", "B"};
const std::vector<std::string> SEPARATORS = {" ", "-", " & ", "/", "\xFF"};

struct Generator {
    std::mt19937 rng;
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

    std::string word() {
        std::string w;
        const std::size_t len = 1 + pick(5);
        for (std::size_t i = 0; i < len; ++i) w += LETTERS[pick(LETTERS.size())];
        return w;
    }

    // A word with one random character inserted, deleted or replaced (by code point).
    std::string mutate(const std::string& w) {
        std::vector<std::string> chars;
        for (std::size_t p = 0; p < w.size();) {
            const auto len = keldora::platform::decode_utf8(w, p).length;
            chars.push_back(w.substr(p, len));
            p += len;
        }
        const std::size_t at = pick(chars.size() + 1);
        switch (pick(3)) {
            case 0:
                chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(at), LETTERS[pick(LETTERS.size())]);
                break;
            case 1:
                if (!chars.empty())
                    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(std::min(at, chars.size() - 1)));
                break;
            default:
                if (!chars.empty()) chars[std::min(at, chars.size() - 1)] = LETTERS[pick(LETTERS.size())];
        }
        std::string out;
        for (const auto& c : chars) out += c;
        return out;
    }

    std::string phrase(const std::vector<std::string>& vocabulary, bool typos) {
        std::string out;
        const std::size_t words = 1 + pick(4);
        for (std::size_t i = 0; i < words; ++i) {
            if (i > 0) out += SEPARATORS[pick(SEPARATORS.size())];
            std::string w = vocabulary.empty() || pick(3) == 0 ? word() : vocabulary[pick(vocabulary.size())];
            if (typos && pick(2) == 0) w = mutate(w);
            out += w;
        }
        return out;
    }
};

// Id, score, name, category and price of each hit, in order.
std::vector<std::string> rows(const std::vector<zandor::cms::SearchHit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) {
        out.push_back(h.product_id + " " + std::to_string(h.score) + " " + h.name + " | " + h.category +
                      " | " + std::to_string(h.price_inr));
    }
    return out;
}

}  // namespace

TEST(CatalogDifferential, MatchesPlainWalkOnRandomCatalogs) {
    std::size_t queries_with_hits = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Generator g{std::mt19937(seed)};
        CatalogSearchEngine engine;
        ReferenceSearch reference;
        std::vector<std::string> vocabulary;
        const std::size_t products = 1 + g.pick(40);
        for (std::size_t i = 0; i < products; ++i) {
            // Ids repeat now and then, so replacement is exercised too.
            const Product p{"id" + std::to_string(g.pick(products + 5)), g.phrase(vocabulary, true),
                            "cat" + std::to_string(i % 3), static_cast<double>(i)};
            for (const auto& t : zandor::cms::tokenize(p.name)) vocabulary.push_back(t);
            engine.add_product(p);
            reference.add_product(p);
        }
        for (int q = 0; q < 40; ++q) {
            const std::string query = g.phrase(vocabulary, true);
            const auto got = engine.search(query);
            const auto want = reference.ranked_search(query);
            ASSERT_EQ(rows(got), rows(want)) << "seed " << seed << " query '" << query << "'";
            if (!want.empty()) ++queries_with_hits;

            // Every page size walks the same list: the pages put together are the full result, and each
            // page knows the total.
            const std::size_t page_size = 1 + g.pick(7);
            std::vector<zandor::cms::SearchHit> paged;
            for (std::size_t offset = 0;; offset += page_size) {
                const auto page = engine.search_page(query, offset, page_size);
                ASSERT_EQ(page.total, want.size()) << "seed " << seed << " query '" << query << "'";
                if (page.hits.empty()) break;
                ASSERT_LE(page.hits.size(), page_size);
                paged.insert(paged.end(), page.hits.begin(), page.hits.end());
            }
            ASSERT_EQ(rows(paged), rows(want))
                << "seed " << seed << " query '" << query << "' pages of " << page_size;
        }
    }
    // Most queries must reach products, or the comparison proves little.
    EXPECT_GT(queries_with_hits, 6000u);
}
