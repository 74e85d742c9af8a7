#include "grammar.hpp"

namespace keldora {

namespace cli = platform::cli;
using cli::ValueKind;

const cli::Grammar& grammar() {
    static const cli::Grammar g{
        PROGRAM_NAME,
        "Keldora Universal Commerce & Web Acceleration Core (8-in-1, Algolia & Klaviyo Killer) - Family T "
        "Torvane 3",
        {
            {"status", "Display live commerce metrics, search QPS, and cart recovery statistics", {}},
            {"search",
             "Execute instant 1.5ms typo-tolerant product catalog search",
             {{"query", 'q', "query", "QUERY", "lether bag", ValueKind::Text}}},
            {"cart",
             "Inspect abandoned cart payload and trigger recovery WhatsApp/Email action",
             {{"id", 'i', "id", "ID", "cart_99182", ValueKind::Text},
              {"phone", 'p', "phone", "PHONE", "9876543210", ValueKind::Text},
              {"value_inr", 'v', "value-inr", "VALUE_INR", "14900", ValueKind::Float64}}},
            {"rto",
             "Predict Cash-on-Delivery (COD) Return-to-Origin fraud risk percentage",
             {{"order_id", 'o', "order-id", "ORDER_ID", "ORD-8821", ValueKind::Text},
              {"phone", 'p', "phone", "PHONE", "9876543210", ValueKind::Text},
              // No short form: -p belongs to --phone.
              {"pincode", '\0', "pincode", "PINCODE", "110001", ValueKind::Text},
              {"amount", 'a', "amount", "AMOUNT", "4500", ValueKind::Float64}}},
            {"analytics", "Inspect zero-cookie privacy analytics dashboard metrics", {}},
            {"optimize",
             "Test on-the-fly SIMD WebP/AVIF image transcode bandwidth savings",
             {{"bytes", 'b', "bytes", "BYTES", "1500000", ValueKind::UInt64}}},
            {"chat",
             "Ask conversational customer support FAQ bot",
             {{"query", 'q', "query", "QUERY", "What is your refund policy?", ValueKind::Text}}},
            {"backup",
             "Create 2-second encrypted store state snapshot backup",
             {{"store", 's', "store", "STORE", "flagship_store_01", ValueKind::Text}}},
            {"demo",
             "Run comprehensive human-verifiable demonstration across all 8 universal commerce sub-engines",
             {}},
            {"mcp", "Launch Stdio JSON-RPC 2.0 AI MCP Bridge", {}},
        },
    };
    return g;
}

Cli to_cli(const cli::Accepted& accepted) {
    if (!accepted.command) return Cli{};
    const cli::ParsedCommand& c = *accepted.command;
    const std::string& n = c.name;
    if (n == "status") return Cli{command::Status{}};
    if (n == "search") return Cli{command::Search{c.text("query")}};
    if (n == "cart") return Cli{command::Cart{c.text("id"), c.text("phone"), c.float64("value_inr")}};
    if (n == "rto")
        return Cli{command::Rto{c.text("order_id"), c.text("phone"), c.text("pincode"), c.float64("amount")}};
    if (n == "analytics") return Cli{command::Analytics{}};
    if (n == "optimize") return Cli{command::Optimize{c.uint64("bytes")}};
    if (n == "chat") return Cli{command::Chat{c.text("query")}};
    if (n == "backup") return Cli{command::Backup{c.text("store")}};
    if (n == "demo") return Cli{command::Demo{}};
    return Cli{command::Mcp{}};
}

}  // namespace keldora
