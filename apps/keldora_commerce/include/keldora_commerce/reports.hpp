/*
 * Declares the report builders. Each returns its whole text ending in a newline, built from the
 * engine result types that the headers included here define.
 */
#pragma once

// The texts the program prints. Each report is built as one string and written once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <web_zandor_engine/appliance/hot_snapshot_backup_vault.hpp>
#include <web_zandor_engine/cms/quillon_inmemory_search.hpp>
#include <web_zandor_engine/cms/zero_cookie_privacy_analytics.hpp>
#include <web_zandor_engine/commerce/cart_interceptor.hpp>
#include <web_zandor_engine/commerce/rto_risk.hpp>
#include <web_zandor_engine/commerce/support_bot.hpp>
#include <web_zandor_engine/proxy/ram_cache_accelerator.hpp>

namespace keldora {

// Eighty '=' characters, the rule line drawn above and below most report blocks. As an inline
// variable it is one object shared by every file that includes this header.
inline const std::string RULE(80, '=');

// These three take no input and return fixed text.
std::string start_hint();
std::string status_banner();
std::string mcp_ready_line();

std::string search_report(std::string_view query, const std::vector<zandor::cms::SearchHit>& hits);
std::string cart_report(std::string_view cart_id,
                        const std::vector<zandor::commerce::RecoveryAction>& actions);
std::string rto_report(const zandor::commerce::RtoAssessment& assessment);
std::string analytics_report(const zandor::cms::AnalyticsSummary& summary);
std::string optimize_report(std::uint64_t input_bytes, zandor::proxy::ImageFormat format,
                            std::uint64_t delivered);
std::string chat_report(const zandor::commerce::BotReply& reply);
std::string backup_report(std::string_view store, const zandor::appliance::SnapshotRecord& record);

}  // namespace keldora
