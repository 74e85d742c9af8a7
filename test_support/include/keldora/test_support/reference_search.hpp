#pragma once

// The catalog search written the plain way: every term walked, byte-length filter, two-row Levenshtein
// over code points. Tests and the benchmark hold the indexed engine to its results; ranked_search also
// puts equal scores in the engine's documented order, worked out the plain way.

#include <algorithm>
#include <keldora/platform/unicode_text.hpp>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

namespace zandor::testing {

class ReferenceSearch {
  public:
    // Without the order of arrival (the benchmark's plain walk), ranked_search is not available.
    enum class Arrival { Kept, NotKept };
    explicit ReferenceSearch(Arrival arrival = Arrival::Kept) : keep_arrival_(arrival == Arrival::Kept) {}

    void add_product(const cms::Product& p) {
        for (const auto& term : cms::tokenize(p.name)) {
            term_index_[term].insert(p.product_id);
            if (keep_arrival_) term_order_.try_emplace(term, term_order_.size());
        }
        products_.insert_or_assign(p.product_id, p);
        if (keep_arrival_) product_order_.try_emplace(p.product_id, product_order_.size());
    }

    // Score descending; equal scores in the order the query first reached each product: query terms in
    // order, a typo term's matching indexed terms in the order they were first indexed, a term's products in
    // the order they were first added.
    std::vector<cms::SearchHit> ranked_search(std::string_view query) const {
        if (!keep_arrival_) throw std::logic_error("ranked_search needs the order of arrival");
        std::unordered_map<std::string, float> scores;
        std::vector<std::string> reached;
        const auto award = [&](const std::unordered_set<std::string>& ids, float points) {
            std::vector<std::string> sorted(ids.begin(), ids.end());
            std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
                return product_order_.at(a) < product_order_.at(b);
            });
            for (const auto& id : sorted) {
                const auto [it, fresh] = scores.try_emplace(id, 0.0F);
                if (fresh) reached.push_back(id);
                it->second += points;
            }
        };
        for_each_match(query, award);
        std::vector<cms::SearchHit> hits;
        for (const auto& id : reached) {
            const auto& p = products_.at(id);
            hits.push_back({p.product_id, p.name, p.category, p.price_inr, scores.at(id)});
        }
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto& a, const auto& b) { return a.score > b.score; });
        return hits;
    }

    std::vector<cms::SearchHit> search(std::string_view query) const {
        std::unordered_map<std::string, float> scores;
        for_each_match(query, [&](const std::unordered_set<std::string>& ids, float points) {
            for (const auto& id : ids) scores[id] += points;
        });
        std::vector<cms::SearchHit> hits;
        for (const auto& [id, score] : scores) {
            const auto it = products_.find(id);
            if (it == products_.end()) continue;
            const auto& p = it->second;
            hits.push_back({p.product_id, p.name, p.category, p.price_inr, score});
        }
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
        return hits;
    }

    // Calls award(ids, points) for every indexed term each query term matches, in query order: the term
    // itself when it is indexed (10 points), otherwise every indexed term one edit away (5 points), in the
    // order they were first indexed when that order is kept.
    template <typename Award>
    void for_each_match(std::string_view query, Award&& award) const {
        for (const auto& term : cms::tokenize(query)) {
            if (const auto it = term_index_.find(term); it != term_index_.end()) {
                award(it->second, 10.0F);
                continue;
            }
            std::vector<const std::string*> matched;
            for (const auto& entry : term_index_) {
                if (!one_typo_match(term, entry.first)) continue;
                if (!keep_arrival_) {
                    award(entry.second, 5.0F);
                    continue;
                }
                matched.push_back(&entry.first);
            }
            std::sort(matched.begin(), matched.end(),
                      [&](const auto* a, const auto* b) { return term_order_.at(*a) < term_order_.at(*b); });
            for (const auto* m : matched) award(term_index_.at(*m), 5.0F);
        }
    }

    static bool one_typo_match(std::string_view term, std::string_view indexed) {
        const auto diff =
            indexed.size() > term.size() ? indexed.size() - term.size() : term.size() - indexed.size();
        return diff <= 1 && levenshtein(term, indexed) == 1;
    }

    static std::size_t levenshtein(std::string_view a, std::string_view b) {
        const auto chars = [](std::string_view s) {
            std::vector<char32_t> out;
            for (std::size_t p = 0; p < s.size();) {
                const auto step = keldora::platform::decode_utf8(s, p);
                out.push_back(step.code_point);
                p += step.length;
            }
            return out;
        };
        const auto x = chars(a);
        const auto y = chars(b);
        std::vector<std::size_t> prev(y.size() + 1);
        std::vector<std::size_t> cur(y.size() + 1);
        for (std::size_t j = 0; j <= y.size(); ++j) prev[j] = j;
        for (std::size_t i = 1; i <= x.size(); ++i) {
            cur[0] = i;
            for (std::size_t j = 1; j <= y.size(); ++j) {
                cur[j] =
                    std::min({prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1), prev[j] + 1, cur[j - 1] + 1});
            }
            std::swap(prev, cur);
        }
        return prev[y.size()];
    }

  private:
    bool keep_arrival_;
    std::unordered_map<std::string, std::unordered_set<std::string>> term_index_;
    std::unordered_map<std::string, cms::Product> products_;
    std::unordered_map<std::string, std::size_t> term_order_;     // term -> when first indexed
    std::unordered_map<std::string, std::size_t> product_order_;  // id -> when first added
};

}  // namespace zandor::testing
