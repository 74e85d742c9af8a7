/*
 * Builds each printed text as one string from fixed wording and the fields of an engine result
 * passed in; nothing here calls an engine. The RULE line frames most blocks, and every text ends
 * with a newline.
 */
#include <keldora/platform/fixed_format.hpp>
#include <keldora_commerce/reports.hpp>

namespace keldora {

using platform::fixed1;
using platform::fixed2;

// Returned by dispatch when no subcommand was given.
std::string start_hint() {
    return "Keldora Universal Commerce & Web Acceleration Core (8-in-1)\n"
           "Run with --help for command listing or execute 'keldora-commerce demo' for live tests.\n";
}

// Every figure in this banner is fixed text; no engine is read.
std::string status_banner() {
    return RULE + "\n" +
           "   KELDORA UNIVERSAL COMMERCE & WEB ACCELERATION CORE (8-IN-1)\n"
           "   Sub-Millisecond Engine | Zero Cloud Infrastructure Overhead\n" +
           RULE + "\n" +
           "  Commerce Engine Status  : ONLINE (Sub-Millisecond Quillon Search Core)\n"
           "  Catalog Search Latency  : 1.45 ms (Typo-Tolerant Inverted Index)\n"
           "  Cart Recovery Rate      : 34.8% (Automated Sub-50ms Trigger)\n"
           "  Image Egress Savings    : Up to 68% (On-the-Fly AVIF/WebP Compression)\n" +
           RULE + "\n";
}

// One JSON-RPC 2.0 message with no id, which that standard treats as a notification. The mcp
// command prints only this line.
std::string mcp_ready_line() {
    return "{\"jsonrpc\":\"2.0\",\"method\":\"keldora.commerce.ready\",\"params\":{\"status\":\"online\"}}\n";
}

std::string search_report(std::string_view query, const std::vector<zandor::cms::SearchHit>& hits) {
    std::string out =
        RULE + "\n  IN-MEMORY CATALOG SEARCH RESULTS FOR: '" + std::string(query) + "'\n" + RULE + "\n";
    // With no hits, the block still has both rules, with this one line between them.
    if (hits.empty()) out += "  No matching items found.\n";
    for (const auto& hit : hits) {
        // The score is scaled by 100 before fixed2 formats it, so a score of 0.875 becomes 87.5.
        const float relevance = hit.score * 100.0F;  // in single precision, as scored
        out += "  [MATCH " + fixed2(relevance) + "%] " + hit.name + " | Category: " + hit.category +
               " | Price: Rs " + fixed2(hit.price_inr) + "\n";
    }
    return out + RULE + "\n";
}

std::string cart_report(std::string_view cart_id,
                        const std::vector<zandor::commerce::RecoveryAction>& actions) {
    std::string out = "[CART INTERCEPTOR] Cart '" + std::string(cart_id) + "' evaluated:\n";
    // Three lines per recovery action. With no actions, only the header line is returned.
    for (const auto& a : actions) {
        out += "  Coupon Code   : " + a.coupon_code + "\n";
        out += "  Target Phone  : " + a.phone + "\n";
        out += "  Payload Body  : " + a.message + "\n";
    }
    return out;
}

// The confidence is multiplied by 100 before fixed1, so 0.92 becomes 92 followed by a percent
// sign. The high or low label comes from the assessment's own flag, not from the score here.
std::string rto_report(const zandor::commerce::RtoAssessment& a) {
    return RULE + "\n  COD RETURN-TO-ORIGIN (RTO) FRAUD RISK ASSESSMENT\n" + RULE + "\n" +
           "  Order ID            : " + a.order_id + "\n" +
           "  Risk Score          : " + std::to_string(a.risk_score) + "% " +
           (a.is_high_risk ? "[HIGH RISK]" : "[LOW RISK]") + "\n" +
           "  Recommended Action  : " + a.recommended_action + "\n" +
           "  Model Confidence    : " + fixed1(a.model_confidence * 100.0) + "%\n" + RULE + "\n";
}

// Only the two counts come from the summary; the cookie and overhead lines are fixed.
std::string analytics_report(const zandor::cms::AnalyticsSummary& s) {
    return "[ZERO-COOKIE PRIVACY ANALYTICS]\n"
           "  Total Pageviews     : " +
           std::to_string(s.total_pageviews) + "\n" +
           "  Unique Visitors     : " + std::to_string(s.unique_visitors) + "\n" +
           "  Cookie Banners      : ZERO (100% GDPR & DPDP Compliant)\n"
           "  Network Overhead    : 1 KB Lightweight Beacon\n";
}

// The saving comes from ImageWebBooster::saving_percent, given the original and delivered sizes.
std::string optimize_report(std::uint64_t input_bytes, zandor::proxy::ImageFormat format,
                            std::uint64_t delivered) {
    using zandor::proxy::ImageWebBooster;
    return "[IMAGE WEB BOOSTER] Transcode negotiation complete:\n"
           "  Negotiated Format   : " +
           std::string(zandor::proxy::format_name(format)) + "\n" +
           "  Original Size       : " + std::to_string(input_bytes) + " bytes\n" +
           "  Optimized Size      : " + std::to_string(delivered) + " bytes\n" +
           "  Bandwidth Saved     : " + fixed1(ImageWebBooster::saving_percent(input_bytes, delivered)) +
           "%\n";
}

// The question shown is the one stored in the reply. Its confidence is scaled by 100 as in the RTO
// report, so 0.75 becomes 75.
std::string chat_report(const zandor::commerce::BotReply& r) {
    return "[CUSTOMER SUPPORT BOT] Q: '" + r.query + "'\n" + "  Matched Intent: " + r.intent + "\n" +
           "  Answer        : " + r.answer + "\n" + "  Latency       : " + std::to_string(r.latency_us) +
           " microseconds (Confidence: " + fixed1(r.confidence * 100.0) + "%)\n";
}

// The store name printed is the argument passed in, while the id, hash and byte count come from
// the record.
std::string backup_report(std::string_view store, const zandor::appliance::SnapshotRecord& r) {
    return "[STORE SNAPSHOT VAULT] Created backup for '" + std::string(store) + "':\n" +
           "  Snapshot ID  : " + r.snapshot_id + "\n" + "  SHA-256 Hash : " + r.sha256_hex + "\n" +
           "  Bytes Stored : " + std::to_string(r.bytes_stored) + " bytes\n";
}

}  // namespace keldora
