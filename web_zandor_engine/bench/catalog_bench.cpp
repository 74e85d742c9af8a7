// Catalog search at 10k, 100k and 1M products: the indexed engine against the plain walk over every term,
// in the same process. Prints build rate, the cost of building one hit, exact and typo query latency
// (median, p99) of the full result and of a first page of 20, and index memory.
// Usage: catalog_bench [max_products]   (default 1000000)
//        catalog_bench --profile exact|typo[-page|-count] [products]
//            builds one catalog and runs only the engine's queries of one kind, for perf stat / perf record:
//            full results of exact or typo queries, first pages of 20, or match counts only

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <keldora/test_support/reference_search.hpp>
#include <limits>
#include <new>
#include <unordered_map>

#include "catalog_generator.hpp"

namespace {
// Live heap bytes, counted only while an index is being built, so query timings carry no counting cost.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<bool> counting{false};
}  // namespace

// Kept out of line: inlined into a caller, the compiler sees malloc'd memory handed to free as a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed))
        live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    if (counting.load(std::memory_order_relaxed))
        live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The record store's aligned chunks, counted the same way.
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t al) {
    const auto alignment = static_cast<std::size_t>(al);
    void* p =
        std::aligned_alloc(alignment, (std::max<std::size_t>(n, 1) + alignment - 1) / alignment * alignment);
    if (p == nullptr) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed))
        live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    return p;
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t al) noexcept { operator delete(p, al); }

namespace {

using Clock = std::chrono::steady_clock;
using zandor::bench::CatalogGenerator;
using zandor::cms::CatalogSearchEngine;
using zandor::cms::Product;
using zandor::testing::ReferenceSearch;

using zandor::cms::SearchHit;
using zandor::cms::SearchPage;

constexpr std::size_t PAGE_SIZE = 20;

struct Latency {
    double median_us = 0;
    double p99_us = 0;
    double total_us = 0;
    std::size_t hits = 0;  // returned by all queries together
};

std::size_t size_of(const std::vector<SearchHit>& hits) { return hits.size(); }
std::size_t size_of(const SearchPage& page) { return page.hits.size(); }

// Times each query; the result is destroyed inside the timed span, as a caller's would be. p99 is the
// nearest-rank value (the 99th of 100 sorted times).
template <typename F>
Latency time_each(const std::vector<std::string>& queries, F& run) {
    std::vector<double> us;
    us.reserve(queries.size());
    std::size_t hits = 0;
    for (const auto& q : queries) {
        const auto t0 = Clock::now();
        hits += size_of(run(q));
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    double total = 0;
    for (const double u : us) total += u;
    std::sort(us.begin(), us.end());
    const std::size_t p99_rank = (us.size() * 99 + 99) / 100;  // ceil(0.99 n), counted from 1
    return {us[us.size() / 2], us[p99_rank - 1], total, hits};
}

// Steady-state latency: a list that runs in under two seconds is run twice and the second pass counts, so
// its first queries do not pay for caches that the previous measurement (the plain walk's, mostly) left
// cold. Slower lists are timed once; their queries are too long for that to matter.
template <typename F>
Latency measure(const std::vector<std::string>& queries, F&& run) {
    const Latency first = time_each(queries, run);
    return first.total_us < 2e6 ? time_each(queries, run) : first;
}

// Mean time of a query over many rounds of the list; for queries too quick to time one by one.
template <typename F>
double mean_us(const std::vector<std::string>& queries, F&& run) {
    constexpr int ROUNDS = 20;
    std::size_t sink = 0;
    const auto t0 = Clock::now();
    for (int r = 0; r < ROUNDS; ++r) {
        for (const auto& q : queries) sink += run(q).size();
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (sink == 42) std::puts("");
    return us / static_cast<double>(ROUNDS) / static_cast<double>(queries.size());
}

// Live bytes held while `build` runs and its result is alive.
template <typename F>
std::int64_t held_bytes(F&& build) {
    counting = true;
    const std::int64_t before = live_bytes;
    const auto built = build();
    const std::int64_t held = live_bytes - before;
    counting = false;
    return held;
}

// Product records kept the plain way (records in a vector, id to slot in a hash map): what the reference
// holds besides its index.
std::int64_t plain_record_bytes(const std::vector<Product>& products) {
    return held_bytes([&] {
        std::pair<std::vector<Product>, std::unordered_map<std::string, std::uint32_t>> kept;
        for (const auto& p : products) {
            kept.second.emplace(p.product_id, static_cast<std::uint32_t>(kept.first.size()));
            kept.first.push_back(p);
        }
        return kept;
    });
}

// What the engine needs for the records alone: the same products with nameless records, which index
// nothing, plus the name bytes its record store then also holds.
std::int64_t engine_record_bytes(const std::vector<Product>& products, std::size_t name_bytes) {
    const std::int64_t nameless = held_bytes([&] {
        CatalogSearchEngine bare;
        for (const auto& p : products) bare.add_product({p.product_id, "", p.category, p.price_inr});
        return bare;
    });
    return nameless + static_cast<std::int64_t>(name_bytes);
}

// The products of one catalog size and the queries run against it, the same on every run.
struct Workload {
    std::vector<Product> products;
    std::size_t name_bytes = 0;
    std::vector<std::string> exact, typo, mixed;
};

Workload make_workload(std::size_t n) {
    CatalogGenerator gen(20261215);
    Workload w;
    w.products.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        w.products.push_back(gen.product(i));
        w.name_bytes += w.products.back().name.size();
    }
    for (int i = 0; i < 2000; ++i) {
        w.exact.push_back(gen.exact_query());
        w.typo.push_back(gen.typo_query());
        w.mixed.push_back(i % 2 ? gen.two_word_query() : gen.miss_query());
    }
    return w;
}

// One kind of engine query only, repeated, so a profiler sees nothing else once the catalog is built.
// kind: exact or typo queries, full results; with "-page" first pages of 20; with "-count" match counts.
int profile(const std::string& kind, std::size_t n) {
    const std::string queries_kind = kind.substr(0, kind.find('-'));
    const std::string result = kind.find('-') == std::string::npos ? "full" : kind.substr(kind.find('-') + 1);
    if ((queries_kind != "exact" && queries_kind != "typo") ||
        (result != "full" && result != "page" && result != "count")) {
        std::fprintf(stderr, "unknown profile kind '%s'\n", kind.c_str());
        return 2;
    }
    const Workload w = make_workload(n);
    CatalogSearchEngine engine;
    for (const auto& p : w.products) engine.add_product(p);
    const std::vector<std::string>& queries = queries_kind == "typo" ? w.typo : w.exact;
    const std::size_t limit = result == "full"   ? std::numeric_limits<std::size_t>::max()
                              : result == "page" ? PAGE_SIZE
                                                 : 0;
    const auto t0 = Clock::now();
    constexpr int ROUNDS = 5;
    std::size_t hits = 0;
    std::size_t total = 0;
    for (int r = 0; r < ROUNDS; ++r) {
        for (const auto& q : queries) {
            const SearchPage page = engine.search_page(q, 0, limit);
            hits += page.hits.size();
            total += page.total;
        }
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    const double runs = static_cast<double>(ROUNDS) * static_cast<double>(queries.size());
    std::printf("%s: %.2f us per query, %.1f hits returned and %.1f matches per query\n", kind.c_str(),
                us / runs, static_cast<double>(hits) / runs, static_cast<double>(total) / runs);
    return 0;
}

void run_size(std::size_t n) {
    const Workload w = make_workload(n);
    const std::vector<Product>& products = w.products;
    const std::size_t name_bytes = w.name_bytes;
    const std::vector<std::string>& exact = w.exact;
    const std::vector<std::string>& typo = w.typo;
    const std::vector<std::string>& mixed = w.mixed;
    const std::size_t ref_queries = n >= 1000000 ? 100 : n >= 100000 ? 300 : 1000;
    const std::vector<std::string> typo_ref(typo.begin(),
                                            typo.begin() + static_cast<std::ptrdiff_t>(ref_queries));

    const std::int64_t plain_records = plain_record_bytes(products);
    const std::int64_t engine_records = engine_record_bytes(products, name_bytes);

    counting = true;
    std::int64_t before = live_bytes;
    auto t0 = Clock::now();
    CatalogSearchEngine engine;
    for (const auto& p : products) engine.add_product(p);
    const double engine_build_s = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::int64_t engine_bytes = live_bytes - before;

    before = live_bytes;
    t0 = Clock::now();
    ReferenceSearch reference(ReferenceSearch::Arrival::NotKept);  // the plain walk as it stands
    for (const auto& p : products) reference.add_product(p);
    const double ref_build_s = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::int64_t ref_bytes = live_bytes - before;
    counting = false;

    // Results must agree before the timings mean anything.
    for (std::size_t i = 0; i < 50; ++i) {
        const auto& q = typo[i];
        auto a = engine.search(q);
        auto b = reference.search(q);
        if (a.size() != b.size()) {
            std::fprintf(stderr, "result mismatch for '%s'\n", q.c_str());
            std::exit(1);
        }
    }

    const auto search_engine = [&](const std::string& q) { return engine.search(q); };
    const auto search_ref = [&](const std::string& q) { return reference.search(q); };
    const auto page_engine = [&](const std::string& q) { return engine.search_page(q, 0, PAGE_SIZE); };
    const auto count_engine = [&](const std::string& q) { return engine.search_page(q, 0, 0); };
    // The plain walk has no cheaper way to a first page than ranking every hit.
    const auto page_ref = [&](const std::string& q) {
        auto hits = reference.search(q);
        hits.resize(std::min(hits.size(), PAGE_SIZE));
        return hits;
    };
    const Latency e_exact = measure(exact, search_engine);
    const Latency r_exact = measure(exact, search_ref);
    const Latency e_exact_page = measure(exact, page_engine);
    const Latency r_exact_page = measure(exact, page_ref);
    // A hit's cost: the full result against the same queries counted only, over the hits returned.
    const Latency e_exact_count = measure(exact, count_engine);
    const double per_hit_ns = (e_exact.total_us - e_exact_count.total_us) * 1000.0 /
                              static_cast<double>(std::max<std::size_t>(e_exact.hits, 1));
    // The plain walk is too slow for every query: both sides run the same leading slice for the ratio.
    const Latency e_typo = measure(typo_ref, search_engine);
    const Latency r_typo = measure(typo_ref, search_ref);
    const Latency e_typo_page = measure(typo_ref, page_engine);
    const Latency r_typo_page = measure(typo_ref, page_ref);
    const Latency e_typo_all = measure(typo, search_engine);
    const Latency e_typo_all_page = measure(typo, page_engine);
    const Latency e_mixed = measure(mixed, search_engine);

    const std::size_t terms = engine.term_count();
    // Words held by a single product each, added last, show what an exact lookup costs apart from its hits.
    std::vector<std::string> rare;
    for (int i = 0; i < 1000; ++i) {
        rare.push_back("qzvk" + std::to_string(100000 + i));
        const Product p{"rare_" + std::to_string(i), rare.back(), "General", 1.0};
        engine.add_product(p);
        reference.add_product(p);
    }
    const double e_rare = mean_us(rare, search_engine);
    const double r_rare = mean_us(rare, search_ref);

    const double index_bytes = static_cast<double>(engine_bytes - engine_records);
    const double ref_index_bytes = static_cast<double>(ref_bytes - plain_records);
    std::printf("\n%zu products, %zu distinct terms, %.1f MB of names\n", n, terms,
                static_cast<double>(name_bytes) / 1e6);
    std::printf("  %-28s %14s %14s %10s\n", "", "indexed", "plain walk", "ratio");
    std::printf("  %-28s %14.0f %14.0f %9.1fx\n", "build (products/s)",
                static_cast<double>(n) / engine_build_s, static_cast<double>(n) / ref_build_s,
                ref_build_s / engine_build_s);
    const auto row = [](const char* what, double engine_value, double ref_value) {
        std::printf("  %-28s %14.2f %14.2f %9.1fx\n", what, engine_value, ref_value,
                    ref_value / engine_value);
    };
    row("exact query median (us)", e_exact.median_us, r_exact.median_us);
    row("exact query p99 (us)", e_exact.p99_us, r_exact.p99_us);
    row("exact page of 20 median (us)", e_exact_page.median_us, r_exact_page.median_us);
    row("exact page of 20 p99 (us)", e_exact_page.p99_us, r_exact_page.p99_us);
    row("exact query, one hit (us)", e_rare, r_rare);
    row("typo query median (us)", e_typo.median_us, r_typo.median_us);
    row("typo query p99 (us)", e_typo.p99_us, r_typo.p99_us);
    row("typo page of 20 median (us)", e_typo_page.median_us, r_typo_page.median_us);
    row("typo page of 20 p99 (us)", e_typo_page.p99_us, r_typo_page.p99_us);
    std::printf("  %-28s %14.2f %14s\n", "hits per exact query",
                static_cast<double>(e_exact.hits) / static_cast<double>(exact.size()), "-");
    std::printf("  %-28s %14.2f %14s\n", "build per hit (ns)", per_hit_ns, "-");
    std::printf("  %-28s %14.2f %14s\n", "typo median, all 2000 (us)", e_typo_all.median_us, "-");
    std::printf("  %-28s %14.2f %14s\n", "typo p99, all 2000 (us)", e_typo_all.p99_us, "-");
    std::printf("  %-28s %14.2f %14s\n", "typo page p99, all (us)", e_typo_all_page.p99_us, "-");
    std::printf("  %-28s %14.2f %14s\n", "two-word/miss median (us)", e_mixed.median_us, "-");
    std::printf("  %-28s %14.1f %14.1f\n", "record bytes per product",
                static_cast<double>(engine_records) / static_cast<double>(n),
                static_cast<double>(plain_records) / static_cast<double>(n));
    std::printf("  %-28s %14.1f %14.1f\n", "index bytes per product", index_bytes / static_cast<double>(n),
                ref_index_bytes / static_cast<double>(n));
    std::printf("  %-28s %14.2f %14.2f\n", "index size / name bytes",
                index_bytes / static_cast<double>(name_bytes),
                ref_index_bytes / static_cast<double>(name_bytes));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--profile") {
        return profile(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000);
    }
    const std::size_t max = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    for (std::size_t n : {std::size_t{10000}, std::size_t{100000}, std::size_t{1000000}}) {
        if (n <= max) run_size(n);
    }
}
