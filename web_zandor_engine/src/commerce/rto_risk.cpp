#include <web_zandor_engine/commerce/rto_risk.hpp>

namespace zandor::commerce {

RtoAssessment assess_rto_risk(std::string_view order_id, std::string_view phone, std::string_view pincode,
                              double amount_inr) {
    const bool clean_phone =
        phone.size() >= 10 && phone.substr(0, 5) != "99999" && phone.substr(0, 5) != "12345";
    int score = clean_phone ? 10 : 55;
    if (pincode.substr(0, 2) == "00" || pincode == "999999") score += 35;
    if (amount_inr > 15000.0) score += 20;  // false for NaN

    const bool high = score >= 60;
    return RtoAssessment{std::string(order_id),
                         std::string(phone),
                         std::string(high ? PREPAID_NUDGE_ACTION : APPROVE_COD_ACTION),
                         0.94,
                         high,
                         static_cast<std::uint8_t>(score)};
}

}  // namespace zandor::commerce
