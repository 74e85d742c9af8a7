#pragma once

// The catalog search written the plain way: every term walked, byte-length filter, two-row Levenshtein
// over code points. Tests and the benchmark hold the indexed engine to its results.

#include <algorithm>
#include <keldora/platform/unicode_text.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

namespace zandor::testing {

class ReferenceSearch {
  public:
    void add_product(const cms::Product& p) {
        for (const auto& term : cms::tokenize(p.name)) term_index_[term].insert(p.product_id);
        products_.insert_or_assign(p.product_id, p);
    }

    std::vector<cms::SearchHit> search(std::string_view query) const {
        std::unordered_map<std::string, float> scores;
        for (const auto& term : cms::tokenize(query)) {
            if (term_index_.empty()) continue;
            if (const auto it = term_index_.find(term); it != term_index_.end()) {
                for (const auto& id : it->second) scores[id] += 10.0F;
                continue;
            }
            for (const auto& [indexed, ids] : term_index_) {
                const auto diff = indexed.size() > term.size() ? indexed.size() - term.size()
                                                               : term.size() - indexed.size();
                if (diff > 1) continue;
                if (levenshtein(term, indexed) == 1) {
                    for (const auto& id : ids) scores[id] += 5.0F;
                }
            }
        }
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
    std::unordered_map<std::string, std::unordered_set<std::string>> term_index_;
    std::unordered_map<std::string, cms::Product> products_;
};

}  // namespace zandor::testing
