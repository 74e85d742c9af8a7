/*
 * Rates a cash-on-delivery order's return risk: a base score set by whether the phone looks
 * genuine, plus points for a suspect pincode and a high amount. A score at or above
 * HIGH_RISK_THRESHOLD marks the order high risk with the prepaid nudge action; otherwise COD is
 * approved.
 */
#include <web_zandor_engine/commerce/rto_risk.hpp>

namespace zandor::commerce {

RtoAssessment assess_rto_risk(std::string_view order_id, std::string_view phone, std::string_view pincode,
                              double amount_inr) {
    bool clean_phone = phone.size() >= MIN_PHONE_BYTES;
    for (const std::string_view prefix : PLACEHOLDER_PHONE_PREFIXES) {
        // Any listed prefix marks the phone suspect, even when it is long enough.
        if (phone.starts_with(prefix)) clean_phone = false;
    }
    int score = clean_phone ? CLEAN_PHONE_SCORE : SUSPECT_PHONE_SCORE;
    if (pincode.starts_with(INVALID_PINCODE_PREFIX) || pincode == PLACEHOLDER_PINCODE) {
        score += SUSPECT_PINCODE_POINTS;
    }
    if (amount_inr > HIGH_VALUE_ORDER_INR) score += HIGH_VALUE_POINTS;  // false for NaN

    const bool high = score >= HIGH_RISK_THRESHOLD;
    return RtoAssessment{std::string(order_id),
                         std::string(phone),
                         std::string(high ? PREPAID_NUDGE_ACTION : APPROVE_COD_ACTION),
                         MODEL_CONFIDENCE,
                         high,
                         static_cast<std::uint8_t>(score)};
}

}  // namespace zandor::commerce
