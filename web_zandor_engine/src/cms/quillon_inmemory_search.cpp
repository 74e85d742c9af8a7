#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <keldora/platform/os_files.hpp>
#include <keldora/platform/unicode_text.hpp>
#include <limits>
#include <new>
#include <utility>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>

#include "catalog_index.hpp"

namespace zandor::cms {

namespace kp = keldora::platform;

std::vector<std::string> tokenize(std::string_view text) {
    const std::string lower = kp::to_lower(text);
    std::vector<std::string> terms;
    std::size_t start = 0;
    std::size_t pos = 0;
    const auto cut = [&](std::size_t end) {
        if (end - start >= 2) terms.emplace_back(lower, start, end - start);
    };
    while (pos < lower.size()) {
        const kp::Utf8Step step = kp::decode_utf8(lower, pos);
        if (step.valid && kp::is_alphanumeric(step.code_point)) {
            pos += step.length;
            continue;
        }
        cut(pos);
        pos += step.length;
        start = pos;
    }
    cut(pos);
    return terms;
}

namespace {

// Byte offsets of each character of a valid UTF-8 term, plus the end offset.
std::vector<std::uint32_t> char_offsets(std::string_view term) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(term.size() + 1);
    std::size_t pos = 0;
    while (pos < term.size()) {
        offsets.push_back(static_cast<std::uint32_t>(pos));
        pos += kp::decode_utf8(term, pos).length;
    }
    offsets.push_back(static_cast<std::uint32_t>(term.size()));
    return offsets;
}

enum class Half : std::uint64_t { Front = 0, Back = 1 };

// Key of the terms of `length` characters whose front (first length/2 characters) or back (the remaining
// characters) is `part`.
std::uint64_t half_key(Half half, std::size_t length, std::string_view part) {
    const std::uint64_t h = std::hash<std::string_view>{}(part);
    const std::uint64_t salt =
        (static_cast<std::uint64_t>(length) << 1 | static_cast<std::uint64_t>(half)) + 1;
    // splitmix64 finaliser over the combined value
    std::uint64_t z = h ^ (salt * 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::size_t front_length(std::size_t length) { return length / 2; }

inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;  // a hint only; other compilers go without it
#endif
}

// True when the two sequences are exactly one insertion, deletion or substitution apart.
template <typename Unit>
bool one_edit_apart(const Unit* x, std::size_t nx, const Unit* y, std::size_t ny) {
    if (nx < ny) std::swap(x, y), std::swap(nx, ny);
    if (nx - ny > 1) return false;
    std::size_t i = 0;
    while (i < ny && x[i] == y[i]) ++i;
    if (nx == ny) {
        if (i == nx) return false;  // equal
        return std::equal(x + i + 1, x + nx, y + i + 1);
    }
    return std::equal(x + i + 1, x + nx, y + i);
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when the two texts are exactly one insertion, deletion or substitution apart, counted in characters.
// ASCII texts compare byte for byte; others are decoded, on the stack when they are short.
bool one_edit_apart(std::string_view a, std::string_view b) {
    if (is_ascii(a) && is_ascii(b)) return one_edit_apart(a.data(), a.size(), b.data(), b.size());
    constexpr std::size_t ON_STACK = 64;
    std::array<char32_t, ON_STACK> x_stack{};
    std::array<char32_t, ON_STACK> y_stack{};
    std::vector<char32_t> x_heap;
    std::vector<char32_t> y_heap;
    const auto decode = [](std::string_view s, std::array<char32_t, ON_STACK>& stack,
                           std::vector<char32_t>& heap) {
        char32_t* out = stack.data();
        if (s.size() > ON_STACK) {  // a character takes at least one byte
            heap.resize(s.size());
            out = heap.data();
        }
        std::size_t n = 0;
        for (std::size_t p = 0; p < s.size(); ++n) {
            const auto step = kp::decode_utf8(s, p);
            out[n] = step.code_point;
            p += step.length;
        }
        return std::pair<const char32_t*, std::size_t>{out, n};
    };
    const auto [x, nx] = decode(a, x_stack, x_heap);
    const auto [y, ny] = decode(b, y_stack, y_heap);
    return one_edit_apart(x, nx, y, ny);
}

}  // namespace

namespace detail {

void HalfKeyTable::insert(std::uint64_t hash, TermId term) { insert_tagged(tag_of(hash), term); }

void HalfKeyTable::insert_tagged(std::uint32_t tag, TermId term) {
    if ((used_ + 1) * 10 > entries_.size() * 7) grow();
    const std::size_t mask = entries_.size() - 1;
    std::size_t i = tag & mask;
    while (entries_[i].tag != 0) i = (i + 1) & mask;
    entries_[i] = {tag, term};
    ++used_;
}

void HalfKeyTable::grow() {
    std::vector<Entry> old = std::move(entries_);
    entries_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
    used_ = 0;
    for (const Entry& e : old) {
        if (e.tag != 0) insert_tagged(e.tag, e.term);
    }
}

namespace {
// Block layout: price, then the byte lengths of id, name and category, then the three texts.
constexpr std::size_t HEADER_SIZE = sizeof(double) + 3 * sizeof(std::size_t);
// Chunks start small, so a catalog of a few products costs little, and double up to a limit.
constexpr std::size_t FIRST_CHUNK_SIZE = std::size_t{4} << 10;
constexpr std::size_t MAX_CHUNK_SIZE = kp::HUGE_PAGE_SIZE;
}  // namespace

void RecordStore::ChunkFree::operator()(char* chunk) const noexcept {
    ::operator delete[](chunk, std::align_val_t{alignment});
}

std::size_t RecordStore::size_for(const Product& product) {
    return HEADER_SIZE + product.product_id.size() + product.name.size() + product.category.size();
}

std::size_t RecordStore::size_of(const char* block) {
    const View v = read(block);
    return HEADER_SIZE + v.product_id.size() + v.name.size() + v.category.size();
}

void RecordStore::write(char* block, const Product& product) {
    const std::size_t lengths[3] = {product.product_id.size(), product.name.size(), product.category.size()};
    std::memcpy(block, &product.price_inr, sizeof(double));
    std::memcpy(block + sizeof(double), lengths, sizeof lengths);
    char* text = block + HEADER_SIZE;
    for (const std::string* field : {&product.product_id, &product.name, &product.category}) {
        text = std::copy(field->begin(), field->end(), text);
    }
}

char* RecordStore::add(const Product& product) {
    const std::size_t size = size_for(product);
    if (size > free_size_) {
        chunk_size_ = std::min(std::max(chunk_size_ * 2, FIRST_CHUNK_SIZE), MAX_CHUNK_SIZE);
        std::size_t chunk = std::max(size + CACHE_LINE, chunk_size_);
        const bool huge = chunk >= kp::HUGE_PAGE_SIZE;
        if (huge) chunk = (chunk + kp::HUGE_PAGE_SIZE - 1) / kp::HUGE_PAGE_SIZE * kp::HUGE_PAGE_SIZE;
        const std::size_t alignment = huge ? kp::HUGE_PAGE_SIZE : CACHE_LINE;
        chunks_.emplace_back(static_cast<char*>(::operator new[](chunk, std::align_val_t{alignment})),
                             ChunkFree{alignment});
        free_ = chunks_.back().get();
        free_size_ = chunk - CACHE_LINE;
        if (huge) kp::advise_huge_pages(free_, chunk);  // a hint: without it the pages are just smaller
    }
    char* block = free_;
    write(block, product);
    free_ += size;
    free_size_ -= size;
    return block;
}

char* RecordStore::replace(char* old, const Product& product) {
    if (size_for(product) <= size_of(old)) {
        write(old, product);
        return old;
    }
    return add(product);  // the old block stays unused until the engine goes
}

RecordStore::View RecordStore::read(const char* block) {
    View v{};
    std::size_t lengths[3];
    std::memcpy(&v.price_inr, block, sizeof(double));
    std::memcpy(lengths, block + sizeof(double), sizeof lengths);
    const char* text = block + HEADER_SIZE;
    v.product_id = {text, lengths[0]};
    v.name = {text + lengths[0], lengths[1]};
    v.category = {text + lengths[0] + lengths[1], lengths[2]};
    return v;
}

TermId CatalogIndex::intern_term(const std::string& term) {
    const auto [it, inserted] = term_ids.try_emplace(term, static_cast<TermId>(postings.size()));
    if (!inserted) return it->second;
    const TermId id = it->second;
    term_chars += term;
    term_start.push_back(term_chars.size());
    postings.emplace_back();
    const std::vector<std::uint32_t> offsets = char_offsets(term);
    const std::size_t length = offsets.size() - 1;
    const std::size_t split = offsets[front_length(length)];
    half_keys.insert(half_key(Half::Front, length, std::string_view(term).substr(0, split)), id);
    half_keys.insert(half_key(Half::Back, length, std::string_view(term).substr(split)), id);
    return id;
}

void CatalogIndex::add_posting(TermId term, Slot slot) {
    std::vector<Slot>& list = postings[term];
    if (list.empty() || list.back() < slot) {
        list.push_back(slot);
        return;
    }
    // Only a replaced product comes back with an older slot.
    const auto at = std::lower_bound(list.begin(), list.end(), slot);
    if (at == list.end() || *at != slot) list.insert(at, slot);
}

// Every indexed term that may be one edit from `term`. A term t of m characters one edit from it keeps
// either its first m/2 characters or its last m - m/2 characters unchanged (the edit falls in the other
// half), and those are also the first or last characters of `term`. So the candidates are the terms filed
// under the front or back key of `term`'s own characters, for m one less, equal and one more.
void CatalogIndex::add_term_candidates(std::string_view term, std::vector<TermId>& out) const {
    const std::vector<std::uint32_t> offsets = char_offsets(term);
    const std::size_t n = offsets.size() - 1;
    const auto collect = [&](TermId id) { out.push_back(id); };
    for (std::size_t m = n == 0 ? 1 : n - 1; m <= n + 1; ++m) {
        if (m == 0) continue;
        const std::size_t front = front_length(m);
        const std::size_t back = m - front;
        half_keys.for_each(half_key(Half::Front, m, term.substr(0, offsets[front])), collect);
        half_keys.for_each(half_key(Half::Back, m, term.substr(offsets[n - back])), collect);
    }
}

}  // namespace detail

CatalogSearchEngine::CatalogSearchEngine() = default;
CatalogSearchEngine::~CatalogSearchEngine() = default;
CatalogSearchEngine::CatalogSearchEngine(CatalogSearchEngine&&) noexcept = default;
CatalogSearchEngine& CatalogSearchEngine::operator=(CatalogSearchEngine&&) noexcept = default;

const detail::CatalogIndex& CatalogSearchEngine::index() const {
    static const detail::CatalogIndex empty;
    return index_ ? *index_ : empty;
}

std::size_t CatalogSearchEngine::term_count() const { return index().term_ids.size(); }
std::size_t CatalogSearchEngine::product_count() const { return index().records.size(); }

// The record comes by value: the engine owns what it is given, and a caller may move it in.
void CatalogSearchEngine::add_product(Product product) {  // NOLINT(performance-unnecessary-value-param)
    if (!index_) index_ = std::make_unique<detail::CatalogIndex>();
    detail::CatalogIndex& ix = *index_;
    const auto [it, inserted] =
        ix.product_slots.try_emplace(product.product_id, static_cast<detail::Slot>(ix.records.size()));
    const detail::Slot slot = it->second;
    for (const std::string& term : tokenize(product.name)) ix.add_posting(ix.intern_term(term), slot);
    if (inserted) {
        ix.records.push_back(ix.store.add(product));
    } else {
        ix.records[slot] = ix.store.replace(ix.records[slot], product);
    }
}

std::optional<Product> CatalogSearchEngine::find_product(std::string_view product_id) const {
    const detail::CatalogIndex& ix = index();
    const auto it = ix.product_slots.find(product_id);
    if (it == ix.product_slots.end()) return std::nullopt;
    const detail::RecordStore::View v = detail::RecordStore::read(ix.records[it->second]);
    return Product{std::string(v.product_id), std::string(v.name), std::string(v.category), v.price_inr};
}

std::vector<std::string> CatalogSearchEngine::ids_for_term(std::string_view term) const {
    const detail::CatalogIndex& ix = index();
    std::vector<std::string> ids;
    const auto it = ix.term_ids.find(term);
    if (it == ix.term_ids.end()) return ids;
    for (const detail::Slot s : ix.postings[it->second]) {
        ids.emplace_back(detail::RecordStore::read(ix.records[s]).product_id);
    }
    return ids;
}

namespace {

struct Ranked {
    std::uint32_t slot;
    float score;
};

// An indexed term matched by a query term, and the points each of its products earns from that match.
struct Award {
    detail::TermId term;
    float points;
};

// Per-thread working lists, kept between queries to reuse their capacity; searches on several threads
// never share them. The score table is a dense array indexed by product slot plus the list of slots
// touched, so a query costs its postings, not the catalog size.
struct ScoreTable {
    std::vector<Award> awards;
    std::vector<detail::TermId> candidates;
    std::vector<float> score;
    std::vector<std::uint32_t> touched;
    std::vector<float> touched_score;  // score of each touched slot, in touched order
    std::vector<std::uint32_t> steps;  // the same scores in steps of 5
    std::vector<std::size_t> next_position;
    std::vector<Ranked> order;
};

// Step 1: the indexed terms that each query term matches, in query order: the term itself when it is
// indexed, otherwise every indexed term one edit away, in the order they were first indexed.
void match_terms(const detail::CatalogIndex& ix, std::string_view query, ScoreTable& table) {
    table.awards.clear();
    if (ix.term_ids.empty()) return;
    std::vector<detail::TermId>& candidates = table.candidates;
    for (const std::string& term : tokenize(query)) {
        if (const auto exact = ix.term_ids.find(term); exact != ix.term_ids.end()) {
            table.awards.push_back({exact->second, EXACT_MATCH_POINTS});
            continue;
        }
        candidates.clear();
        ix.add_term_candidates(term, candidates);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        // Candidates are scattered over the term array: ask for each one's bounds and then its text well
        // before it is checked, so the checks do not wait on one cache miss after another.
        constexpr std::size_t START_AHEAD = 16;
        constexpr std::size_t TEXT_AHEAD = 8;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (k + START_AHEAD < candidates.size()) prefetch(&ix.term_start[candidates[k + START_AHEAD]]);
            if (k + TEXT_AHEAD < candidates.size())
                prefetch(ix.term_chars.data() + ix.term_start[candidates[k + TEXT_AHEAD]]);
            const detail::TermId c = candidates[k];
            const std::string_view indexed = ix.term_text(c);
            const std::size_t longer = std::max(indexed.size(), term.size());
            const std::size_t shorter = std::min(indexed.size(), term.size());
            if (longer - shorter > 1) continue;
            if (one_edit_apart(term, indexed)) table.awards.push_back({c, TYPO_MATCH_POINTS});
        }
    }
}

// When every match names the same indexed term (one word, perhaps typed more than once), its posting list
// is already the ranked result: one score for all, in the order the query reaches them.
bool single_list(const ScoreTable& table) {
    return !table.awards.empty() &&
           std::all_of(table.awards.begin(), table.awards.end(),
                       [&](const Award& a) { return a.term == table.awards.front().term; });
}

// Step 2: every match awards its points to the products of its term, then each touched score is read once,
// in one pass that also clears the table for the next query; everything after this reads memory in order.
void score_awards(const detail::CatalogIndex& ix, ScoreTable& table) {
    if (table.score.size() < ix.records.size()) table.score.resize(ix.records.size(), 0.0F);
    std::vector<std::uint32_t>& touched = table.touched;
    std::size_t count = 0;
    for (const Award& award : table.awards) {
        const std::vector<detail::Slot>& slots = ix.postings[award.term];
        touched.resize(count + slots.size());  // room for every slot of this term being new
        constexpr std::size_t SCORE_AHEAD = 16;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (i + SCORE_AHEAD < slots.size()) prefetch(&table.score[slots[i + SCORE_AHEAD]]);
            // Written every time and kept only for a slot's first points: no branch to mispredict.
            float& score = table.score[slots[i]];
            touched[count] = slots[i];
            count += score == 0.0F ? 1 : 0;
            score += award.points;
        }
    }
    touched.resize(count);
    std::vector<float>& scores = table.touched_score;
    scores.resize(count);
    for (std::size_t i = 0; i < count; ++i) scores[i] = std::exchange(table.score[touched[i]], 0.0F);
}

// Step 3: the ranked positions [first, last) of the touched slots, best first; among equal scores, touched
// order. Scores are sums of 10 and 5, so they fall on few steps of 5: rank by counting per step (stable,
// so slots stay in index order and the record reads of step 4 walk memory forwards), placing only the
// positions asked for and stopping once they are all placed. Scores off those steps, or very high ones,
// fall back to a stable sort.
void rank(ScoreTable& table, std::size_t first, std::size_t last) {
    constexpr float STEP = TYPO_MATCH_POINTS;
    constexpr float INVERSE_STEP = 1.0F / STEP;  // rounds every whole number of steps below 2^12 to itself
    constexpr std::uint32_t MAX_COUNTED_STEPS = 4096;
    constexpr float CEILING = STEP * static_cast<float>(MAX_COUNTED_STEPS);
    const std::vector<float>& scores = table.touched_score;
    std::vector<Ranked>& order = table.order;
    order.clear();
    if (first >= last) return;
    order.resize(last - first);
    std::vector<std::uint32_t>& steps = table.steps;
    steps.resize(scores.size());
    std::uint32_t top = 0;
    bool counted = true;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const float v = scores[i];
        const auto step = static_cast<std::uint32_t>(std::min(v, CEILING) * INVERSE_STEP);
        steps[i] = step;
        counted &= step < MAX_COUNTED_STEPS && static_cast<float>(step) * STEP == v;
        top = std::max(top, step);
    }
    if (counted) {
        // next[top - step] is the next ranked position for a score of `step` steps
        std::vector<std::size_t>& next = table.next_position;
        next.assign(top + 2, 0);
        for (const std::uint32_t step : steps) ++next[top - step + 1];
        for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
        std::size_t unplaced = last - first;
        for (std::size_t i = 0; i < scores.size(); ++i) {
            const std::size_t position = next[top - steps[i]]++;
            if (position < first || position >= last) continue;
            order[position - first] = {table.touched[i], scores[i]};
            if (--unplaced == 0) break;
        }
    } else {
        std::vector<Ranked> all(scores.size());
        for (std::size_t i = 0; i < scores.size(); ++i) all[i] = {table.touched[i], scores[i]};
        std::stable_sort(all.begin(), all.end(),
                         [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
        std::copy(all.begin() + static_cast<std::ptrdiff_t>(first),
                  all.begin() + static_cast<std::ptrdiff_t>(last), order.begin());
    }
}

// Step 4: copy each ranked product's fields once, in ranked order. Large result sets are bound by cache
// misses: fetch the slot's block pointer well ahead and, once it has arrived, the block itself (its first
// two cache lines), so no hit waits on a load it needs.
std::vector<SearchHit> build_hits(const detail::CatalogIndex& ix, const std::vector<Ranked>& order) {
    std::vector<SearchHit> hits;
    hits.reserve(order.size());
    constexpr std::size_t POINTER_AHEAD = 16;
    constexpr std::size_t BLOCK_AHEAD = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + POINTER_AHEAD < order.size()) prefetch(&ix.records[order[i + POINTER_AHEAD].slot]);
        if (i + BLOCK_AHEAD < order.size()) {
            const char* ahead = ix.records[order[i + BLOCK_AHEAD].slot];
            prefetch(ahead);
            prefetch(ahead + detail::CACHE_LINE);  // within the chunk's slack when the block is its last
        }
        const detail::RecordStore::View p = detail::RecordStore::read(ix.records[order[i].slot]);
        SearchHit& hit = hits.emplace_back();  // filled in place: each string is copied once, never moved
        hit.product_id = p.product_id;
        hit.name = p.name;
        hit.category = p.category;
        hit.price_inr = p.price_inr;
        hit.score = order[i].score;
    }
    return hits;
}

}  // namespace

std::vector<SearchHit> CatalogSearchEngine::search(std::string_view query) const {
    return search_page(query, 0, std::numeric_limits<std::size_t>::max()).hits;
}

SearchPage CatalogSearchEngine::search_page(std::string_view query, std::size_t offset,
                                            std::size_t limit) const {
    thread_local ScoreTable table;
    const detail::CatalogIndex& ix = index();
    match_terms(ix, query, table);
    const auto page_end = [&](std::size_t total) {
        return limit > total - std::min(offset, total) ? total : offset + limit;
    };
    if (single_list(table)) {
        const std::vector<detail::Slot>& slots = ix.postings[table.awards.front().term];
        float score = 0.0F;
        for (const Award& a : table.awards) score += a.points;
        const std::size_t last = page_end(slots.size());
        table.order.clear();
        for (std::size_t i = offset; i < last; ++i) table.order.push_back({slots[i], score});
        return {build_hits(ix, table.order), slots.size()};
    }
    score_awards(ix, table);
    const std::size_t total = table.touched.size();
    rank(table, offset, page_end(total));
    return {build_hits(ix, table.order), total};
}

}  // namespace zandor::cms
