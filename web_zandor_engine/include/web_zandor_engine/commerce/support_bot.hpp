#pragma once

// Support answer bot: canned answers picked by the first key phrase found in a question.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zandor::commerce {

struct BotReply {
    std::string query;  // as asked
    std::string intent;
    std::string answer;
    double confidence = 0.0;
    std::uint64_t latency_us = 0;
};

inline constexpr std::string_view FALLBACK_INTENT = "general_inquiry";
inline constexpr std::string_view FALLBACK_ANSWER =
    "Thank you for reaching out. A store representative will assist you shortly.";
inline constexpr std::uint64_t REPORTED_LATENCY_US = 110;
inline constexpr double MATCH_CONFIDENCE = 0.96;
inline constexpr double FALLBACK_CONFIDENCE = 0.5;

// Answers from a table of key phrases: the first phrase found (as bytes) in the lower-cased question wins.
// add_faq needs exclusive access; answer only reads.
class SupportBot {
  public:
    void add_faq(std::string key_phrase, std::string answer);
    BotReply answer(std::string_view question) const;
    std::size_t faq_count() const { return faq_entries_.size(); }

  private:
    std::unordered_map<std::string, std::string> faq_entries_;
};

}  // namespace zandor::commerce
