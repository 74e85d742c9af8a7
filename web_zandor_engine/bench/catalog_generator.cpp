/*
 * Builds synthetic product names and search queries from fixed word lists, drawing every choice
 * from the class's seeded 64-bit Mersenne Twister through below(). A product name is a capitalised
 * syllable brand, optional descriptive words, a noun, and an optional model code and size. The
 * query methods reuse the same lists and helpers: exact queries are single catalog words, typo
 * queries are one byte edit away from one, and miss queries use only the letters q, r and s. Every
 * call advances the shared generator, so results depend on both the seed and the order of calls.
 */
#include "catalog_generator.hpp"

#include <keldora/platform/unicode_text.hpp>

namespace zandor::bench {

namespace {

// All entries are lower-case ASCII, which brand() relies on when it shifts the first byte from
// 'a'..'z' to 'A'..'Z'.
const std::vector<std::string> SYLLABLES = {
    "ka",  "ro",  "vi",  "zen", "tor", "mi",  "lu",  "sha",  "dra", "nex", "qua", "bel", "fin", "gor",
    "hal", "jin", "kel", "lor", "mor", "nor", "pra", "quin", "ras", "sol", "tek", "ul",  "var", "wen",
    "xan", "yor", "zor", "ash", "bri", "cal", "dun", "eri",  "fal", "gal", "hir", "ist"};
// Hyphenated entries are cut at the hyphen by exact_query, and accented entries hold multi-byte
// UTF-8 that typo_query will not edit inside.
const std::vector<std::string> ADJECTIVES = {"premium",     "classic",
                                             "ultra",       "slim",
                                             "rugged",      "wireless",
                                             "portable",    "ergonomic",
                                             "vintage",     "modern",
                                             "handcrafted", "minimalist",
                                             "waterproof",  "lightweight",
                                             "heavy-duty",  "eco-friendly",
                                             "organic",     "smart",
                                             "compact",     "deluxe",
                                             "foldable",    "noise-cancelling",
                                             "quick-dry",   "anti-slip",
                                             "stainless",   "royal",
                                             "festive",     "everyday",
                                             "travel",      "studio",
                                             "pro",         "max",
                                             "mini",        "crème",
                                             "café",        "naïve",
                                             "élite",       "rosé",
                                             "déco"};
const std::vector<std::string> COLOURS = {"black",   "white",   "navy",    "maroon", "olive",
                                          "teal",    "beige",   "crimson", "ivory",  "charcoal",
                                          "mustard", "saffron", "indigo",  "peach",  "lavender"};
const std::vector<std::string> MATERIALS = {"leather", "cotton", "silk",  "linen",   "denim",
                                            "wool",    "bamboo", "steel", "ceramic", "brass",
                                            "copper",  "teak",   "jute",  "khadi"};
// The Devanagari, Greek, Cyrillic and Turkish entries are multi-byte UTF-8, so byte-level edits in
// typo_query must avoid them.
const std::vector<std::string> NOUNS = {
    "bag",      "wallet",     "headphones", "earbuds", "speaker",  "watch",   "backpack", "duffle",
    "sneakers", "sandals",    "kurta",      "saree",   "dupatta",  "lehenga", "shirt",    "jacket",
    "hoodie",   "jeans",      "bottle",     "mug",     "kettle",   "toaster", "blender",  "mixer",
    "lamp",     "cushion",    "bedsheet",   "curtain", "rug",      "planter", "notebook", "pen",
    "charger",  "cable",      "adapter",    "monitor", "keyboard", "mouse",   "router",   "camera",
    "tripod",   "sunglasses", "belt",       "cap",     "scarf",    "stole",   "tote",     "clutch",
    "trolley",  "suitcase",   "साड़ी",       "कुर्ता",    "चप्पल",     "थैला",     "σάκος",    "сумка",
    "кошелёк",  "çanta",      "mochila",    "bolsa"};
const std::vector<std::string> SIZES = {"4K", "8K",   "5G",    "XL",    "XXL", "2-in-1",  "3-pack",  "500ml",
                                        "1L", "64GB", "128GB", "USB-C", "HD",  "4-slice", "10000mAh"};

}  // namespace

// below(n) draws uniformly from 0..n-1, so every entry is equally likely. The reference points
// into a namespace-level vector and stays valid after the call.
const std::string& CatalogGenerator::pick(const std::vector<std::string>& list) {
    return list[below(list.size())];
}

std::string CatalogGenerator::brand() {
    // Two or three syllables joined, for example "zen" + "ka" gives "zenka", which becomes
    // "Zenka"; a third syllable is added in one draw of three.
    std::string b = pick(SYLLABLES) + pick(SYLLABLES);
    if (below(3) == 0) b += pick(SYLLABLES);
    b[0] = static_cast<char>(b[0] - 'a' + 'A');
    return b;
}

std::string CatalogGenerator::model_code() {
    // One or two upper-case letters, then a number from 10 to 999, for example "QX472" or "B10".
    std::string code(1, static_cast<char>('A' + below(26)));
    if (below(2) == 0) code += static_cast<char>('A' + below(26));
    code += std::to_string(10 + below(990));
    return code;
}

cms::Product CatalogGenerator::product(std::size_t index) {
    std::string name = brand();
    // Zero to two adjectives, which may repeat.
    const std::size_t adjectives = below(3);
    for (std::size_t i = 0; i < adjectives; ++i) name += " " + pick(ADJECTIVES);
    if (below(2) == 0) name += " " + pick(COLOURS);
    if (below(2) == 0) name += " " + pick(MATERIALS);
    name += " " + pick(NOUNS);
    if (below(3) != 0) name += " " + model_code();
    if (below(3) == 0) name += " " + pick(SIZES);
    // The id is "sku_" plus the caller's index, the category is always "General", and the price
    // ranges from 99 to 100098.
    return cms::Product{"sku_" + std::to_string(index), std::move(name), "General",
                        99.0 + static_cast<double>(below(100000))};
}

std::string CatalogGenerator::word_from_catalog() {
    // Five equally likely cases; nouns take only the default case, one draw in five.
    switch (below(5)) {
        case 0:
            // Lower-cased because tokenize lower-cases indexed names, so "Zenka" is filed as
            // "zenka".
            return keldora::platform::to_lower(brand());
        case 1:
            return pick(ADJECTIVES);
        case 2:
            return pick(MATERIALS);
        case 3:
            return keldora::platform::to_lower(model_code());
        default:
            return pick(NOUNS);
    }
}

std::string CatalogGenerator::exact_query() {
    std::string w = word_from_catalog();
    // hyphenated adjectives tokenize to two words; keep one
    return w.substr(0, w.find('-'));
}

std::string CatalogGenerator::typo_query() {
    std::string w;
    // Redraws until the word has at least 4 bytes, so the edit position 1..size-2 has a byte on
    // each side. For "wallet" (6 bytes), at falls in 1..4.
    do w = exact_query();
    while (w.size() < 4);
    const std::size_t at = 1 + below(w.size() - 2);
    // If either byte is part of a multi-byte UTF-8 character, editing there could split it, so the
    // query appends an 'x' instead, which is still one insertion.
    if (static_cast<unsigned char>(w[at]) >= 0x80 || static_cast<unsigned char>(w[at - 1]) >= 0x80)
        return w + "x";
    switch (below(3)) {
        case 0:
            return w.erase(at, 1);
        case 1:
            return w.insert(at, 1, 'e');
        default:
            // Substitutes 'z', or 'y' when the byte already is 'z', so the byte always changes.
            w[at] = w[at] == 'z' ? 'y' : 'z';
            return w;
    }
}

std::string CatalogGenerator::two_word_query() { return exact_query() + " " + typo_query(); }

std::string CatalogGenerator::miss_query() {
    std::string w;
    // The length is 5 to 10, and each byte is 'q', 'r' or 's', for example "qsrrq".
    const std::size_t len = 5 + below(6);
    for (std::size_t i = 0; i < len; ++i) w += static_cast<char>('q' + below(3));
    return w;
}

}  // namespace zandor::bench
