#pragma once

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

// Rule-based return-to-origin risk of a cash-on-delivery order. Pure; compares bytes only.
RtoAssessment assess_rto_risk(std::string_view order_id, std::string_view phone, std::string_view pincode,
                              double amount_inr);

}  // namespace zandor::commerce
