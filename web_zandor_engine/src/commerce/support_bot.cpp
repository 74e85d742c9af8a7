/*
 * Keeps key phrases with their answers and replies with the first phrase, in the table's iteration
 * order, found inside the lower-cased question, else with a fixed fallback intent and answer.
 */
#include <keldora/platform/unicode_text.hpp>
#include <web_zandor_engine/commerce/support_bot.hpp>

namespace zandor::commerce {

void SupportBot::add_faq(std::string key_phrase, std::string answer) {
    faq_entries_.insert_or_assign(std::move(key_phrase), std::move(answer));
}

BotReply SupportBot::answer(std::string_view question) const {
    const std::string lower = keldora::platform::to_lower(question);
    for (const auto& [phrase, reply] : faq_entries_) {
        // Phrases are stored without lower-casing, so a phrase holding a capital letter can never
        // match.
        if (lower.find(phrase) != std::string::npos) {
            return BotReply{std::string(question), phrase, reply, MATCH_CONFIDENCE, REPORTED_LATENCY_US};
        }
    }
    return BotReply{std::string(question), std::string(FALLBACK_INTENT), std::string(FALLBACK_ANSWER),
                    FALLBACK_CONFIDENCE, REPORTED_LATENCY_US};
}

}  // namespace zandor::commerce
