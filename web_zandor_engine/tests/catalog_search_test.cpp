/*
 * Checks the catalog engine's tokenizer, its term index over product names, replacement of records
 * by id, typo-tolerant scoring and ranked paging. The expected scores follow one pattern
 * throughout. Each query term adds 10 to every product whose name holds it exactly. When the query
 * term has no exact term in the index, it instead adds 5 for each indexed term one edit away and
 * within one byte of its length.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

using zandor::cms::CatalogSearchEngine;
using zandor::cms::Product;
using zandor::cms::tokenize;

namespace {

CatalogSearchEngine seeded() {
    CatalogSearchEngine e;
    e.add_product({"prod_001", "Keldora Leather Weekend Duffle Bag", "Luggage & Travel", 14900.0});
    e.add_product({"prod_002", "Handcrafted Minimalist Leather Wallet", "Accessories", 4500.0});
    e.add_product({"prod_003", "Noise-Cancelling Studio Monitor Headphones", "Audio Equipment", 29900.0});
    return e;
}

// Collapses hits to id and score, dropping order; ranking is checked on hit lists directly.
std::map<std::string, float> scores(const CatalogSearchEngine& e, std::string_view q) {
    std::map<std::string, float> out;
    for (const auto& h : e.search(q)) out[h.product_id] = h.score;
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Tokenize, CutsAndLowerCases) {
    // The expectations show several rules: single ASCII letters and punctuation are dropped,
    // apostrophes and underscores split words, and duplicates are kept. Greek capitals are
    // lower-cased, with a word-final sigma becoming ς.
    const struct {
        const char* text;
        V terms;
    } cases[] = {
        {"Noise-Cancelling Studio Monitor Headphones",
         {"noise", "cancelling", "studio", "monitor", "headphones"}},
        {"A 4K TV & More", {"4k", "tv", "more"}},
        {"", {}},
        {"!! a b ' / -", {}},
        {"Café Crème é", {"café", "crème", "é"}},
        {"ΣΑΣ ΟΔΟΣ", {"σας", "οδος"}},
        {"Bag Bag", {"bag", "bag"}},
        {"don't X200/4K_pro", {"don", "x200", "4k", "pro"}},
        {"ab\xFF"
         "cd \xE2\x82 ef",
         {"ab", "cd", "ef"}},  // invalid bytes separate words
    };
    for (const auto& c : cases) EXPECT_EQ(tokenize(c.text), c.terms) << c.text;
}

TEST(Catalog, SeedIndexHoldsThirteenTerms) {
    const auto e = seeded();
    // 13 = five name words of prod_001, three new ones of prod_002 (leather is shared) and five of
    // prod_003; category words add nothing.
    EXPECT_EQ(e.term_count(), 13u);
    auto leather = e.ids_for_term("leather");
    std::sort(leather.begin(), leather.end());
    EXPECT_EQ(leather, (V{"prod_001", "prod_002"}));
    for (const char* category_word : {"luggage", "accessories", "audio"})
        EXPECT_TRUE(e.ids_for_term(category_word).empty());
}

TEST(Catalog, RepeatedWordIndexesIdOnce) {
    CatalogSearchEngine e;
    e.add_product({"p", "Bag Bag", "c", 1.0});
    EXPECT_EQ(e.ids_for_term("bag"), V{"p"});
    // The score is 10, not 20: a name repeating a word counts once.
    EXPECT_EQ(scores(e, "bag"), (std::map<std::string, float>{{"p", 10.0F}}));
}

TEST(Catalog, ReplacementKeepsOldTermsAndShowsNewRecord) {
    auto e = seeded();
    // Old terms stay mapped to prod_002, so wallet and minimalist still find it, yet every hit
    // carries the new record.
    e.add_product({"prod_002", "Canvas Tote", "Bags", 999.0});
    EXPECT_EQ(e.product_count(), 3u);
    for (const char* word : {"wallet", "minimalist", "canvas", "tote"}) {
        const auto hits = e.search(word);
        ASSERT_EQ(hits.size(), 1u) << word;
        EXPECT_EQ(hits[0].product_id, "prod_002");
        EXPECT_EQ(hits[0].name, "Canvas Tote");
    }
    EXPECT_EQ(scores(e, "leather"), (std::map<std::string, float>{{"prod_001", 10.0F}, {"prod_002", 10.0F}}));
}

TEST(Catalog, StoredRecordFollowsEveryReplacement) {
    auto e = seeded();
    EXPECT_FALSE(e.find_product("prod_009").has_value());
    // Longer, larger than a whole chunk of the store, shorter, then empty texts.
    const Product versions[] = {
        {"prod_002", "Handcrafted Minimalist Leather Wallet With A Much Longer Name", "Premium Accessories",
         1.5},
        {"prod_002", std::string(10000, 'x'), "Bulk", 3.0},
        {"prod_002", "Tote", "Bags", 2.25},
        {"prod_002", "", "", 0.0},
    };
    for (const Product& v : versions) {
        e.add_product(v);
        const auto stored = e.find_product("prod_002");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->name, v.name);
        EXPECT_EQ(stored->category, v.category);
        EXPECT_EQ(stored->price_inr, v.price_inr);
        // Wallet stays indexed from the first version, so each replacement must still surface
        // through it with the current fields.
        const auto hits = e.search("wallet");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].product_id, "prod_002");
        EXPECT_EQ(hits[0].name, v.name);
        EXPECT_EQ(hits[0].category, v.category);
        EXPECT_EQ(hits[0].price_inr, v.price_inr);
        // Its neighbours in the store are untouched.
        EXPECT_EQ(e.find_product("prod_001")->name, "Keldora Leather Weekend Duffle Bag");
        EXPECT_EQ(e.find_product("prod_003")->category, "Audio Equipment");
    }
    EXPECT_EQ(e.product_count(), 3u);
}

TEST(Search, SeedQueries) {
    const auto e = seeded();
    using S = std::map<std::string, float>;
    // lether is one edit from leather (5 each for prod_001 and prod_002), and bag matches exactly
    // (10 for prod_001).
    EXPECT_EQ(scores(e, "lether bag"), (S{{"prod_001", 15.0F}, {"prod_002", 5.0F}}));
    EXPECT_EQ(scores(e, "headphone"), (S{{"prod_003", 5.0F}}));
    // bags has no exact term, so the typo path reaches bag for 5; ba reaches it the same way with
    // one insertion.
    EXPECT_EQ(scores(e, "bags"), (S{{"prod_001", 5.0F}}));
    EXPECT_EQ(scores(e, "ba"), (S{{"prod_001", 5.0F}}));
    EXPECT_EQ(scores(e, "wallet wallet"), (S{{"prod_002", 20.0F}}));
    // The hyphen splits the query into two exact terms, 10 each.
    EXPECT_EQ(scores(e, "noise-cancelling"), (S{{"prod_003", 20.0F}}));
    // lethr is two edits away, audio is only a category word, and a is dropped by the tokenizer.
    for (const char* miss : {"lethr", "audio", "", "a", "!!"}) EXPECT_TRUE(e.search(miss).empty()) << miss;
    const auto ranked = e.search("lether bag");
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].product_id, "prod_001");
    EXPECT_EQ(ranked[0].price_inr, 14900.0);
    EXPECT_EQ(ranked[0].category, "Luggage & Travel");
}

TEST(Search, ExactMatchShutsOutTypoPath) {
    auto e = seeded();
    e.add_product({"prod_004", "Canvas Bags", "Bags", 10.0});
    // The exact term bag exists, so prod_004's bags is never tried as a typo and gets nothing.
    EXPECT_EQ(scores(e, "bag"), (std::map<std::string, float>{{"prod_001", 10.0F}}));
}

TEST(Search, OneQueryTermCanMatchSeveralTypoTerms) {
    CatalogSearchEngine e;
    e.add_product({"p", "cart card care", "c", 1.0});
    e.add_product({"q", "cars", "c", 1.0});
    // "carx" is one substitution from cart, card, care and cars.
    EXPECT_EQ(scores(e, "carx"), (std::map<std::string, float>{{"p", 15.0F}, {"q", 5.0F}}));
}

TEST(Search, ByteLengthFilterAppliesToMultibyteLetters) {
    CatalogSearchEngine e;
    e.add_product({"p", "caf中", "c", 1.0});  // 中 is 3 bytes: "cafe" is one edit but two bytes shorter
    e.add_product({"q", "café", "c", 1.0});   // é is 2 bytes: one edit and one byte longer
    // Only candidates within one byte of the query's length are scored, so p is skipped despite
    // being a single edit away.
    EXPECT_EQ(scores(e, "cafe"), (std::map<std::string, float>{{"q", 5.0F}}));
}

TEST(Search, EmptyCatalogFindsNothing) {
    CatalogSearchEngine e;
    EXPECT_TRUE(e.search("anything at all").empty());
}

TEST(Catalog, MovedEngineKeepsItsIndexAndLeavesAnEmptyOneBehind) {
    CatalogSearchEngine from = seeded();
    // After the move, the source is an empty engine that still indexes and typo-matches new
    // products.
    CatalogSearchEngine to = std::move(from);
    EXPECT_EQ(scores(to, "wallet"), (std::map<std::string, float>{{"prod_002", 10.0F}}));
    // NOLINTBEGIN(bugprone-use-after-move): the moved-from state is part of the contract
    EXPECT_EQ(from.product_count(), 0u);
    EXPECT_TRUE(from.search("wallet").empty());
    from.add_product({"p", "Wallet", "c", 1.0});
    EXPECT_EQ(scores(from, "walet"), (std::map<std::string, float>{{"p", 5.0F}}));
    // NOLINTEND(bugprone-use-after-move)
    EXPECT_EQ(to.product_count(), 3u);
}

// Equal scores come in the order the query first reached each product, on both ranking paths: few score
// values (counted) and scores too high to count (sorted); a page is that list cut at any bounds.
TEST(Search, TiesKeepReachOrderAndPagesCutTheSameList) {
    CatalogSearchEngine e;
    e.add_product({"p1", "red bag", "c", 1.0});
    e.add_product({"p2", "blue bag", "c", 2.0});
    e.add_product({"p3", "bag red", "c", 3.0});
    const auto ids = [](const std::vector<zandor::cms::SearchHit>& hits) {
        V out;
        for (const auto& h : hits)
            out.push_back(h.product_id + "=" + std::to_string(static_cast<int>(h.score)));
        return out;
    };
    std::string many_reds;
    for (int i = 0; i < 2100; ++i) many_reds += "red ";
    // In bag bag blue, p2 gets 20 from the two bag terms plus 10 from blue, for 30. In blue red,
    // p2 leads because blue reaches it before red reaches p1 and p3. With 2100 reds, p1 and p3 get
    // 21000 each, above p2's 10.
    const struct {
        std::string query;
        V want;
    } cases[] = {
        {"bag", {"p1=10", "p2=10", "p3=10"}},
        {"blue red", {"p2=10", "p1=10", "p3=10"}},
        {"red blue bag", {"p1=20", "p3=20", "p2=20"}},
        {"bag bag blue", {"p2=30", "p1=20", "p3=20"}},
        {many_reds + "blue", {"p1=21000", "p3=21000", "p2=10"}},
    };
    for (const auto& c : cases) {
        const auto full = e.search(c.query);
        EXPECT_EQ(ids(full), c.want) << c.query.substr(0, 20);
        constexpr std::size_t ALL = std::numeric_limits<std::size_t>::max();
        const struct {
            std::size_t offset, limit;
        } bounds[] = {{0, 0}, {0, 1}, {1, 1}, {1, ALL}, {2, 5}, {3, 1}, {ALL, ALL}, {ALL, 1}};
        for (const auto& b : bounds) {
            const auto page = e.search_page(c.query, b.offset, b.limit);
            EXPECT_EQ(page.total, full.size());
            // The expected slice clamps the offset to the list size and then takes at most limit,
            // so offset ALL gives an empty page and limit ALL cannot overflow the sum.
            const std::size_t from = std::min(b.offset, full.size());
            const std::size_t to = from + std::min(b.limit, full.size() - from);
            EXPECT_EQ(ids(page.hits), V(c.want.begin() + static_cast<std::ptrdiff_t>(from),
                                        c.want.begin() + static_cast<std::ptrdiff_t>(to)))
                << c.query.substr(0, 20) << " at " << b.offset << " + " << b.limit;
        }
    }
    // A query with no hits still reports a total of 0.
    EXPECT_EQ(e.search_page("nothing", 0, 10).total, 0u);
}
