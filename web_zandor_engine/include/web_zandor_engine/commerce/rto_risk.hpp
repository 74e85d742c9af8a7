#pragma once

// Return-to-origin risk of a cash-on-delivery order: the scoring rules and the action they recommend.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zandor::commerce {

struct RtoAssessment {
    std::string order_id;
    std::string phone;
    std::string recommended_action;
    double model_confidence = 0.0;
    bool is_high_risk = false;
    std::uint8_t risk_score = 0;
};

inline constexpr std::string_view APPROVE_COD_ACTION = "Approve COD Dispatch Without Delay";
inline constexpr std::string_view PREPAID_NUDGE_ACTION =
    "Trigger Automated WhatsApp Prepaid 10% Discount Converter";

// The scoring rules. A phone number is suspect when it is shorter than MIN_PHONE_BYTES bytes or starts
// with one of the placeholder prefixes; a pincode is suspect when it starts with "00" or is all nines.
inline constexpr std::size_t MIN_PHONE_BYTES = 10;
inline constexpr std::string_view PLACEHOLDER_PHONE_PREFIXES[] = {"99999", "12345"};
inline constexpr std::string_view INVALID_PINCODE_PREFIX = "00";
inline constexpr std::string_view PLACEHOLDER_PINCODE = "999999";
inline constexpr int CLEAN_PHONE_SCORE = 10;
inline constexpr int SUSPECT_PHONE_SCORE = 55;
inline constexpr int SUSPECT_PINCODE_POINTS = 35;
inline constexpr double HIGH_VALUE_ORDER_INR = 15000.0;  // strictly above this adds the points below
inline constexpr int HIGH_VALUE_POINTS = 20;
inline constexpr int HIGH_RISK_THRESHOLD = 60;  // a score at or above this is high risk
inline constexpr double MODEL_CONFIDENCE = 0.94;

// Rule-based return-to-origin risk of a cash-on-delivery order. Pure; compares bytes only.
RtoAssessment assess_rto_risk(std::string_view order_id, std::string_view phone, std::string_view pincode,
                              double amount_inr);

}  // namespace zandor::commerce
