// Runs the built program and compares standard output, standard error and exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <keldora/platform/sha256.hpp>
#include <keldora/test_support/run_binary.hpp>
#include <regex>
#include <sstream>

using keldora::testing::run_binary;
using keldora::testing::RunResult;
using keldora::testing::Stdin;

namespace {

// The program under test, at the path the build defines as KELDORA_BINARY; every run below starts
// it as a fresh process.
const std::string BIN = KELDORA_BINARY;
// Usage lines name the program by the file name it was started with (keldora-commerce.exe on Windows).
const std::string PROG = std::filesystem::path(BIN).filename().string();
// The 80-character rule of '=' that frames the status, search, RTO and demo reports.
const std::string RULE(80, '=');

// Standard input defaults to Stdin::Null; only the mcp case in StartAndStatus passes a pipe that
// stays open.
RunResult run(const std::vector<std::string>& args, Stdin in = Stdin::Null) {
    return run_binary(BIN, args, in);
}

// Each line gets its own trailing newline, so lines({"a", "b"}) gives "a\nb\n", matching output
// that ends in a newline; an empty list gives "".
std::string lines(std::initializer_list<std::string> ls) {
    std::string out;
    for (const auto& l : ls) out += l + "\n";
    return out;
}

// getline drops the separators and adds no element after a final newline: "a\nb\n" gives {"a",
// "b"}, while "a\n\n" gives {"a", ""}, so a closing blank line survives as one empty string.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The shape of every usage error on standard error, e.g. usage_error("x", "p status") gives
// "error: x\n\nUsage: p status\n\nFor more information, try '--help'.\n".
std::string usage_error(const std::string& line, const std::string& usage) {
    return "error: " + line + "\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n";
}

// A command that must succeed: the whole standard output must equal out, standard error stays
// empty and status is 0; a failure is labelled only with the argument count.
void expect_ok(const std::vector<std::string>& args, const std::string& out) {
    const RunResult r = run(args);
    EXPECT_EQ(r.out, out) << args.size();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Printed alike for --help, -h and a bare help; the first line is two adjacent literals joined
// into one line.
const std::string TOP_HELP = lines({
    "Keldora Universal Commerce & Web Acceleration Core (8-in-1, Algolia & Klaviyo Killer) - Family T "
    "Torvane 3",
    "",
    "Usage: " + PROG + " [COMMAND]",
    "",
    "Commands:",
    "  status     Display live commerce metrics, search QPS, and cart recovery statistics",
    "  search     Execute instant 1.5ms typo-tolerant product catalog search",
    "  cart       Inspect abandoned cart payload and trigger recovery WhatsApp/Email action",
    "  rto        Predict Cash-on-Delivery (COD) Return-to-Origin fraud risk percentage",
    "  analytics  Inspect zero-cookie privacy analytics dashboard metrics",
    "  optimize   Test on-the-fly SIMD WebP/AVIF image transcode bandwidth savings",
    "  chat       Ask conversational customer support FAQ bot",
    "  backup     Create 2-second encrypted store state snapshot backup",
    "  demo       Run comprehensive human-verifiable demonstration across all 8 universal commerce "
    "sub-engines",
    "  mcp        Launch Stdio JSON-RPC 2.0 AI MCP Bridge",
    "  help       Print this message or the help of the given subcommand(s)",
    "",
    "Options:",
    "  -h, --help  Print help",
});

// Builds a subcommand's help: about line, blank line, usage, blank line, then each option row
// indented two spaces under "Options:".
std::string command_help(const std::string& about, const std::string& usage,
                         std::initializer_list<std::string> opts) {
    std::string out = about + "\n\nUsage: " + usage + "\n\nOptions:\n";
    for (const auto& o : opts) out += "  " + o + "\n";
    return out;
}

// Option rows copy the program's padding byte for byte: descriptions start two spaces after the
// longest flags column of that command, so the widths differ between commands.
const std::string SEARCH_HELP =
    command_help("Execute instant 1.5ms typo-tolerant product catalog search", PROG + " search [OPTIONS]",
                 {"-q, --query <QUERY>  [default: \"lether bag\"]", "-h, --help           Print help"});
const std::string CART_HELP = command_help(
    "Inspect abandoned cart payload and trigger recovery WhatsApp/Email action", PROG + " cart [OPTIONS]",
    {"-i, --id <ID>                [default: cart_99182]",
     "-p, --phone <PHONE>          [default: 9876543210]", "-v, --value-inr <VALUE_INR>  [default: 14900]",
     "-h, --help                   Print help"});
// --pincode has no short form, so its row starts with four spaces where the other rows have "-x,
// ".
const std::string RTO_HELP = command_help(
    "Predict Cash-on-Delivery (COD) Return-to-Origin fraud risk percentage", PROG + " rto [OPTIONS]",
    {"-o, --order-id <ORDER_ID>  [default: ORD-8821]", "-p, --phone <PHONE>        [default: 9876543210]",
     "    --pincode <PINCODE>    [default: 110001]", "-a, --amount <AMOUNT>      [default: 4500]",
     "-h, --help                 Print help"});

}  // namespace

// --help takes effect where it is reached: in "cart --help -v abc" the bad value after it is never
// parsed, while in Errors "cart -v abc --help" fails first; "help <command>" prints the same text
// as "<command> --help".
TEST(Help, EveryHelpText) {
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, TOP_HELP},
        {{"-h"}, TOP_HELP},
        {{"help"}, TOP_HELP},
        {{"search", "--help"}, SEARCH_HELP},
        {{"help", "search"}, SEARCH_HELP},
        {{"cart", "-h"}, CART_HELP},
        {{"help", "cart"}, CART_HELP},
        {{"cart", "--help", "-v", "abc"}, CART_HELP},
        {{"rto", "--help"}, RTO_HELP},
        {{"optimize", "--help"},
         command_help("Test on-the-fly SIMD WebP/AVIF image transcode bandwidth savings",
                      PROG + " optimize [OPTIONS]",
                      {"-b, --bytes <BYTES>  [default: 1500000]", "-h, --help           Print help"})},
        {{"chat", "--help"},
         command_help("Ask conversational customer support FAQ bot", PROG + " chat [OPTIONS]",
                      {"-q, --query <QUERY>  [default: \"What is your refund policy?\"]",
                       "-h, --help           Print help"})},
        {{"backup", "--help"},
         command_help(
             "Create 2-second encrypted store state snapshot backup", PROG + " backup [OPTIONS]",
             {"-s, --store <STORE>  [default: flagship_store_01]", "-h, --help           Print help"})},
        {{"status", "--help"},
         command_help("Display live commerce metrics, search QPS, and cart recovery statistics",
                      PROG + " status", {"-h, --help  Print help"})},
        {{"analytics", "-h"},
         command_help("Inspect zero-cookie privacy analytics dashboard metrics", PROG + " analytics",
                      {"-h, --help  Print help"})},
        {{"demo", "--help"},
         command_help(
             "Run comprehensive human-verifiable demonstration across all 8 universal commerce sub-engines",
             PROG + " demo", {"-h, --help  Print help"})},
        {{"mcp", "--help"},
         command_help("Launch Stdio JSON-RPC 2.0 AI MCP Bridge", PROG + " mcp", {"-h, --help  Print help"})},
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        // A failure is labelled with at most the first two arguments.
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The usage line in each message is that of the command the parser had reached, or the top-level
// one when no command was recognized.
TEST(Errors, EveryKindGoesToStandardErrorWithStatus2) {
    const std::string top = PROG + " [COMMAND]";
    // A value starting with '-' after a separate flag is read as an unknown flag (rto --amount
    // -5), but attached with '=' it reaches the number parser (optimize --bytes=-5); after "--"
    // every word is positional; 18446744073709551616 is one past the largest 64-bit unsigned
    // value; a repeated option fails whichever spelling repeats it.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"nosuch"}, usage_error("unrecognized subcommand 'nosuch'", top)},
        {{"help", "nosuch"}, usage_error("unrecognized subcommand 'nosuch'", top)},
        {{"--version"}, usage_error("unexpected argument '--version' found", top)},
        {{"-q", "x", "search"}, usage_error("unexpected argument '-q' found", top)},
        {{"search", "--version"},
         usage_error("unexpected argument '--version' found", PROG + " search [OPTIONS]")},
        {{"status", "--version"}, usage_error("unexpected argument '--version' found", PROG + " status")},
        {{"mcp", "--query", "x"}, usage_error("unexpected argument '--query' found", PROG + " mcp")},
        {{"status", "extra"}, usage_error("unexpected argument 'extra' found", PROG + " status")},
        {{"search", "lether"}, usage_error("unexpected argument 'lether' found", PROG + " search [OPTIONS]")},
        {{"search", "--", "-q"}, usage_error("unexpected argument '-q' found", PROG + " search [OPTIONS]")},
        {{"search", "-z"}, usage_error("unexpected argument '-z' found", PROG + " search [OPTIONS]")},
        {{"search", "--query"},
         usage_error("a value is required for '--query <QUERY>' but none was supplied",
                     PROG + " search [OPTIONS]")},
        {{"search", "--query", "--help"},
         usage_error("a value is required for '--query <QUERY>' but none was supplied",
                     PROG + " search [OPTIONS]")},
        {{"cart", "-v", "-i", "x"},
         usage_error("a value is required for '--value-inr <VALUE_INR>' but none was supplied",
                     PROG + " cart [OPTIONS]")},
        {{"cart", "-v", "abc", "--help"},
         usage_error("invalid value 'abc' for '--value-inr <VALUE_INR>': invalid float literal",
                     PROG + " cart [OPTIONS]")},
        {{"cart", "--value-inr="},
         usage_error("invalid value '' for '--value-inr <VALUE_INR>': cannot parse float from empty string",
                     PROG + " cart [OPTIONS]")},
        {{"rto", "--amount", "-5"}, usage_error("unexpected argument '-5' found", PROG + " rto [OPTIONS]")},
        {{"optimize", "--bytes=-5"},
         usage_error("invalid value '-5' for '--bytes <BYTES>': invalid digit found in string",
                     PROG + " optimize [OPTIONS]")},
        {{"optimize", "-b", "-5"},
         usage_error("unexpected argument '-5' found", PROG + " optimize [OPTIONS]")},
        {{"optimize", "-b", ""},
         usage_error("invalid value '' for '--bytes <BYTES>': cannot parse integer from empty string",
                     PROG + " optimize [OPTIONS]")},
        {{"optimize", "-b18446744073709551616"},
         usage_error("invalid value '18446744073709551616' for '--bytes <BYTES>': number too large to fit in "
                     "target type",
                     PROG + " optimize [OPTIONS]")},
        {{"chat", "--query", "a", "-q", "b"},
         usage_error("the argument '--query <QUERY>' cannot be used multiple times",
                     PROG + " chat [OPTIONS]")},
        {{"rto", "-p", "1", "--phone=2"},
         usage_error("the argument '--phone <PHONE>' cannot be used multiple times",
                     PROG + " rto [OPTIONS]")},
    };
    // The joined arguments label each failure.
    for (const auto& c : cases) {
        const RunResult r = run(c.args);
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        EXPECT_EQ(r.err, c.err) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.status, 2) << shown;
    }
}

TEST(StartAndStatus, HintBannerAndReadyLine) {
    // With no command the program prints a two-line hint and exits 0.
    expect_ok(
        {},
        lines({"Keldora Universal Commerce & Web Acceleration Core (8-in-1)",
               "Run with --help for command listing or execute 'keldora-commerce demo' for live tests."}));
    expect_ok({"status"},
              lines({RULE, "   KELDORA UNIVERSAL COMMERCE & WEB ACCELERATION CORE (8-IN-1)",
                     "   Sub-Millisecond Engine | Zero Cloud Infrastructure Overhead", RULE,
                     "  Commerce Engine Status  : ONLINE (Sub-Millisecond Quillon Search Core)",
                     "  Catalog Search Latency  : 1.45 ms (Typo-Tolerant Inverted Index)",
                     "  Cart Recovery Rate      : 34.8% (Automated Sub-50ms Trigger)",
                     "  Image Egress Savings    : Up to 68% (On-the-Fly AVIF/WebP Compression)", RULE}));
    // The host keeps standard input open and says nothing: the bridge must not wait for it.
    const RunResult r = run({"mcp"}, Stdin::OpenSilentPipe);
    // The whole output is the single ready notification line with status 0, and nothing is written
    // to standard error.
    EXPECT_EQ(
        r.out,
        "{\"jsonrpc\":\"2.0\",\"method\":\"keldora.commerce.ready\",\"params\":{\"status\":\"online\"}}\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

namespace {
// Hit lines in printed order: best first, and equal scores in catalog order, which is what this build
// prints (any refactoring of the search must keep the report byte for byte).
void expect_search(const std::vector<std::string>& args, const std::string& shown_query,
                   std::vector<std::string> expected_hits) {
    // ASSERT in a void helper returns from the helper only, so the calling test goes on with its
    // next query.
    const RunResult r = run(args);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    auto got = split_lines(r.out);
    // The header rule, title, rule and closing rule must all be there before got[0..2] and back()
    // are read.
    ASSERT_GE(got.size(), 4u) << r.out;
    EXPECT_EQ(got[0], RULE);
    EXPECT_EQ(got[1], "  IN-MEMORY CATALOG SEARCH RESULTS FOR: '" + shown_query + "'");
    EXPECT_EQ(got[2], RULE);
    EXPECT_EQ(got.back(), RULE);
    // Hits are every line between the third line and the closing rule.
    std::vector<std::string> hits(got.begin() + 3, got.end() - 1);
    // An empty expected list stands for the one line printed when nothing matched.
    if (expected_hits.empty()) expected_hits.push_back("  No matching items found.");
    EXPECT_EQ(hits, expected_hits) << shown_query;
}

// Product lines exactly as the search report prints them, for the three items these queries hit.
const std::string DUFFLE =
    "Keldora Leather Weekend Duffle Bag | Category: Luggage & Travel | Price: Rs 14900.00";
const std::string WALLET =
    "Handcrafted Minimalist Leather Wallet | Category: Accessories | Price: Rs 4500.00";
const std::string PHONES =
    "Noise-Cancelling Studio Monitor Headphones | Category: Audio Equipment | Price: Rs 29900.00";
// Relevance is printed with two decimals inside the brackets, e.g. match("500.00", WALLET).
std::string match(const std::string& relevance, const std::string& product) {
    return "  [MATCH " + relevance + "%] " + product;
}
}  // namespace

TEST(Search, SeedCatalogQueries) {
    // The default query holds a typo yet finds two items, the duffle ranked above the wallet.
    expect_search({"search"}, "lether bag", {match("1500.00", DUFFLE), match("500.00", WALLET)});
    // Equal scores keep catalog order, duffle before wallet.
    expect_search({"search", "-q", "Leather"}, "Leather",
                  {match("1000.00", DUFFLE), match("1000.00", WALLET)});
    expect_search({"search", "--query=headphones"}, "headphones", {match("1000.00", PHONES)});
    // Short options also take their value attached, with or without '=': "-q=bags" echoes "bags",
    // so the '=' is not part of the value; the partial word "headphone" scores 500.00 against
    // 1000.00 for "headphones".
    expect_search({"search", "-qheadphone"}, "headphone", {match("500.00", PHONES)});
    expect_search({"search", "-q=bags"}, "bags", {match("500.00", DUFFLE)});
    expect_search({"search", "-q", "ba"}, "ba", {match("500.00", DUFFLE)});
    expect_search({"search", "-q", "wallet wallet"}, "wallet wallet", {match("2000.00", WALLET)});
    expect_search({"search", "-q", "noise-cancelling"}, "noise-cancelling", {match("2000.00", PHONES)});
    // Category names, the empty query, punctuation and a padded upper-case typo all print the
    // no-match line, and the query is echoed as given, spaces included.
    for (const char* miss : {"lethr", "audio", "luggage", "accessories", "", "a", "!!", "  LETHR  "}) {
        expect_search({"search", "--query", miss}, miss, {});
    }
    // Non-ASCII arguments arrive as UTF-8 (on Windows, from the wide command line) and are echoed intact.
    const std::string kurta = "\u0915\u0941\u0930\u094D\u0924\u093E";
    expect_search({"search", "--query", kurta}, kurta, {});
    // The ASCII word BAG among non-ASCII words still finds the duffle at 1000.00, so upper case
    // matches here.
    expect_search({"search", "--query", "\u0932\u0947\u0926\u0930 BAG \u20B9"},
                  "\u0932\u0947\u0926\u0930 BAG \u20B9", {match("1000.00", DUFFLE)});
}

TEST(Cart, CouponThresholdAndFormatting) {
    // The amount appears with two decimals after the rupee sign, and the coupon appears both on
    // its own line and inside the message.
    const auto report = [](const std::string& id, const std::string& phone, const std::string& coupon,
                           const std::string& amount) {
        return lines({"[CART INTERCEPTOR] Cart '" + id + "' evaluated:", "  Coupon Code   : " + coupon,
                      "  Target Phone  : " + phone,
                      "  Payload Body  : Namaste Valued Customer! You left Keldora Store Items (\u20B9" +
                          amount + ") in your cart. Complete your order in the next 30 minutes with code " +
                          coupon + " for an extra discount!"});
    };
    expect_ok({"cart"}, report("cart_99182", "9876543210", "SAVE15PCT", "14900.00"));
    // Exactly 5000 still gets SAVE10PCT; SAVE15PCT needs more than 5000, as 5000.01 on the next
    // line shows.
    expect_ok({"cart", "-v", "5000"}, report("cart_99182", "9876543210", "SAVE10PCT", "5000.00"));
    expect_ok({"cart", "-v", "5000.01"}, report("cart_99182", "9876543210", "SAVE15PCT", "5000.01"));
    // Neither id nor phone is checked: an empty id and a phone of letters pass through unchanged,
    // and 7.5 prints as 7.50.
    expect_ok({"cart", "--value-inr=7.5", "-i", "", "-p", "abc"}, report("", "abc", "SAVE10PCT", "7.50"));
    // "nan" parses as a float, prints as NaN and gets the lower coupon.
    expect_ok({"cart", "-v", "nan"}, report("cart_99182", "9876543210", "SAVE10PCT", "NaN"));
    // Exponent notation parses: 1e4 is 10000.00 and lands above the threshold.
    expect_ok({"cart", "-v", "1e4"}, report("cart_99182", "9876543210", "SAVE15PCT", "10000.00"));
    // Non-ASCII characters and double quotes in id and phone are echoed byte for byte.
    expect_ok({"cart", "-i", "cart_\u20B9 \"42\"", "-p", "\u0967\u0968"},
              report("cart_\u20B9 \"42\"", "\u0967\u0968", "SAVE15PCT", "14900.00"));
}

TEST(Rto, AllEightOutcomes) {
    const auto report = [](const std::string& order, int score) {
        // 60 is where high risk starts: among the cases, 55 stays low and 65 is high.
        const bool high = score >= 60;
        return lines({RULE, "  COD RETURN-TO-ORIGIN (RTO) FRAUD RISK ASSESSMENT", RULE,
                      "  Order ID            : " + order,
                      "  Risk Score          : " + std::to_string(score) + "% " +
                          (high ? "[HIGH RISK]" : "[LOW RISK]"),
                      std::string("  Recommended Action  : ") +
                          (high ? "Trigger Automated WhatsApp Prepaid 10% Discount Converter"
                                : "Approve COD Dispatch Without Delay"),
                      "  Model Confidence    : 94.0%", RULE});
    };
    // Scores add up from 10 for the default input: an amount above 15000 adds 20 (15000 itself
    // does not), a flagged pincode adds 35 and a flagged phone 45, so all three give 10+20+35+45 =
    // 110, with no cap at 100; which pincodes and phones count as flagged is pinned only by these
    // examples.
    const struct {
        std::vector<std::string> args;
        int score;
    } cases[] = {
        {{"rto"}, 10},
        {{"rto", "-a", "15000"}, 10},
        {{"rto", "-a", "15000.01"}, 30},
        {{"rto", "--pincode", "00"}, 45},
        {{"rto", "--pincode", "999999"}, 45},
        {{"rto", "--pincode", "9999990"}, 10},
        {{"rto", "--pincode", "0"}, 10},
        {{"rto", "-p", "987654321"}, 55},
        {{"rto", "-p", "1234567890"}, 55},
        {{"rto", "-p", "9999912345"}, 55},
        {{"rto", "--pincode=001122", "-a", "20000"}, 65},
        {{"rto", "-p", "123456789012", "-a", "15000.5"}, 75},
        {{"rto", "-p", "99999", "--pincode", "001122"}, 90},
        {{"rto", "-o", "ORD-9912", "-p", "9999912345", "--pincode", "001122", "-a", "18500"}, 110},
    };
    for (const auto& c : cases) {
        // The order id is ORD-8821 unless a case passes -o; only the short spelling is looked for,
        // so cases must not use --order-id.
        const auto it = std::find(c.args.begin(), c.args.end(), "-o");
        expect_ok(c.args, report(it == c.args.end() ? "ORD-8821" : *(it + 1), c.score));
    }
}

TEST(Analytics, FreshRunShowsZeros) {
    const std::string expected =
        lines({"[ZERO-COOKIE PRIVACY ANALYTICS]", "  Total Pageviews     : 0", "  Unique Visitors     : 0",
               "  Cookie Banners      : ZERO (100% GDPR & DPDP Compliant)",
               "  Network Overhead    : 1 KB Lightweight Beacon"});
    expect_ok({"analytics"}, expected);
    // Each run is its own process, so nothing counted in the first run shows in the second.
    expect_ok({"analytics"}, expected);  // nothing survives a run
}

// The optimized size is bytes × 0.32 with the fraction dropped (33 gives 10.56, printed 10), and
// the saving is recomputed from both sizes, so small inputs stray from 68%: 7 gives 2 and (7−2)/7
// = 71.4%; 0 bytes reports 0.0%.
TEST(Optimize, SizesAndSavings) {
    const struct {
        std::string bytes;
        std::string optimized;
        std::string saved;
    } cases[] = {
        {"1", "0", "100.0"},
        {"7", "2", "71.4"},
        {"25", "8", "68.0"},
        {"33", "10", "69.7"},
        {"12345", "3950", "68.0"},
        {"1500000", "480000", "68.0"},
        {"2500000", "800000", "68.0"},
        {"18446744073709551615", "5902958103587056640", "68.0"},
        {"0", "0", "0.0"},
    };
    // For the largest 64-bit input the exact product 5902958103587056516.8 prints as
    // 5902958103587056640, the nearest double, so the size passes through double precision.
    for (const auto& c : cases) {
        expect_ok({"optimize", "--bytes", c.bytes},
                  lines({"[IMAGE WEB BOOSTER] Transcode negotiation complete:",
                         "  Negotiated Format   : Avif", "  Original Size       : " + c.bytes + " bytes",
                         "  Optimized Size      : " + c.optimized + " bytes",
                         "  Bandwidth Saved     : " + c.saved + "%"}));
    }
    const RunResult r = run({"optimize"});
    // Without --bytes the default 1500000 is used.
    EXPECT_NE(r.out.find("  Original Size       : 1500000 bytes\n"), std::string::npos);
    // A leading '+' is accepted by the integer parse, so -b+42 means 42 bytes; only '-' is
    // rejected, as the Errors test shows.
    EXPECT_NE(run({"optimize", "-b+42"}).out.find(": 42 bytes"), std::string::npos);
}

TEST(Chat, MatchesAndFallback) {
    const std::string refund =
        "We offer a 30-day no-questions-asked refund policy directly processed to your original payment "
        "method.";
    const std::string fallback =
        "Thank you for reaching out. A store representative will assist you shortly.";
    const auto report = [](const std::string& q, const std::string& intent, const std::string& answer,
                           const std::string& confidence) {
        return lines({"[CUSTOMER SUPPORT BOT] Q: '" + q + "'", "  Matched Intent: " + intent,
                      "  Answer        : " + answer,
                      "  Latency       : 110 microseconds (Confidence: " + confidence + "%)"});
    };
    expect_ok({"chat"}, report("What is your refund policy?", "refund policy", refund, "96.0"));
    // Matching ignores case, while the echoed question keeps the case it was given.
    expect_ok({"chat", "-q", "WHAT IS YOUR REFUND POLICY?"},
              report("WHAT IS YOUR REFUND POLICY?", "refund policy", refund, "96.0"));
    // A lone key word, the words run together and the empty question all miss, each getting the
    // general_inquiry fallback at 50.0% confidence.
    for (const char* miss : {"refund", "refundpolicy", ""}) {
        expect_ok({"chat", "--query", miss}, report(miss, "general_inquiry", fallback, "50.0"));
    }
    // A question naming two intents may match either, so only one of the two Matched Intent lines
    // is required.
    const RunResult both = run({"chat", "-q", "order status and shipping time?"});
    EXPECT_TRUE(both.out.find("  Matched Intent: order status\n") != std::string::npos ||
                both.out.find("  Matched Intent: shipping time\n") != std::string::npos)
        << both.out;
}

TEST(Backup, ReportAndRecomputedDigest) {
    const struct {
        std::string store;
        std::string id_name;
    } cases[] = {
        {"flagship_store_01", "flagship_store_01"},
        {"demo", "demo"},
        {"shop.eu.main", "shop_eu_main"},
        {"a&b=c", "a&b=c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The default store is tested by leaving -s out, every other store by passing it.
        const std::vector<std::string> args = c.store == "flagship_store_01"
                                                  ? std::vector<std::string>{"backup"}
                                                  : std::vector<std::string>{"backup", "-s", c.store};
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0);
        const auto got = split_lines(r.out);
        ASSERT_EQ(got.size(), 4u) << r.out;
        EXPECT_EQ(got[0], "[STORE SNAPSHOT VAULT] Created backup for '" + c.store + "':");
        std::smatch m;
        // The greedy store group leaves only the last underscore-and-digits run to the second, so
        // an empty store still parses as "snap__" plus the seconds.
        ASSERT_TRUE(std::regex_match(got[1], m, std::regex("  Snapshot ID  : snap_(.*)_([0-9]+)"))) << got[1];
        // Dots in the store name become underscores in the id, while '&' and '=' stay, as the
        // cases show.
        EXPECT_EQ(m[1].str(), c.id_name);
        const std::int64_t second = std::stoll(m[2].str());
        // The payload's timestamp is the same second or the one before it.
        bool matched = false;
        std::string payload;
        for (std::int64_t t : {second, second - 1}) {
            const std::string candidate =
                "STORE=" + c.store + "&PRODUCTS=450&ORDERS=12800&TIMESTAMP=" + std::to_string(t);
            // The digest is recomputed over the exact payload string, with the store name inserted
            // unescaped even when it holds '&' or '='.
            if (got[2] == "  SHA-256 Hash : " + keldora::platform::sha256_hex(candidate))
                matched = true, payload = candidate;
        }
        EXPECT_TRUE(matched) << got[2];
        // Bytes Stored is the payload length, e.g. 70 for flagship_store_01 with a ten-digit
        // second.
        EXPECT_EQ(got[3], "  Bytes Stored : " + std::to_string(payload.size()) + " bytes");
    }
}

TEST(Demo, WholeReport) {
    const RunResult r = run({"demo"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The report opens with a blank line and ends with one after the last rule; split_lines keeps
    // both as empty strings.
    const std::vector<std::string> expected = {
        "",
        RULE,
        "   KELDORA UNIVERSAL COMMERCE & ACCELERATION CORE -- LIVE HUMAN VERIFICATION",
        "   Validating 8 Integrated Sub-Engines | Slays Algolia, Klaviyo, GA4 & Cloudinary",
        RULE,
        "",
        "--> [SUB-ENGINE 1/8] TK2: 1.5ms Typo-Tolerant Quillon In-Memory Catalog Search",
        "    [PASSED] Queried 'lether bag' (intentional typo) -> Found 2 matches in 1.45ms:",
        "      - Keldora Leather Weekend Duffle Bag (Rs 14900.00) [Score: 15.00]",
        "      - Handcrafted Minimalist Leather Wallet (Rs 4500.00) [Score: 5.00]",
        "",
        "--> [SUB-ENGINE 2/8] TK4: Real-Time Cart Abandonment Interceptor & Recovery Pipeline",
        "    [PASSED] Cart abandoned -> Triggered 1 recovery notifications in <50ms.",
        "    Recovery SMS: Namaste Valued Customer! You left Keldora Store Items (\u20B929900.00) in your "
        "cart. "
        "Complete your order in the next 30 minutes with code SAVE15PCT for an extra discount!",
        "",
        "--> [SUB-ENGINE 3/8] PW15: AI Cash-on-Delivery (COD) RTO Fraud Scorer",
        "    [PASSED] Order ORD-9912 assessed -> Risk Score: 110% (Flagged: true)",
        "    Action: Trigger Automated WhatsApp Prepaid 10% Discount Converter",
        "",
        "--> [SUB-ENGINE 4/8] TK1: Zero-Cookie Privacy Web Analytics (GA4 Killer)",
        "    [PASSED] Cookieless 1KB beacon recorded -> Total Views: 1, Unique Visitors: 1",
        "",
        "--> [SUB-ENGINE 5/8] SN1: On-the-Fly WebP / AVIF Image Transcoder (Cloudinary Killer)",
        "    [PASSED] High-res product image 2.5 MB compressed to 0.80 MB (Avif) -> 68% egress savings!",
        "",
        "--> [SUB-ENGINE 6/8] MR1: Sub-Millisecond RAM Cache Accelerator (Varnish Killer)",
        "    [PASSED] RAM Cache Hit verified in <0.02ms. Cache valid: true",
        "",
        "--> [SUB-ENGINE 7/8] TK3: Zero-Cloud Customer Support Chatbot Daemon",
        "    [PASSED] Intent 'refund policy' matched in 110 microseconds -> 'We offer a 30-day "
        "no-questions-asked "
        "refund policy directly processed to your original payment method.'",
        "",
        "--> [SUB-ENGINE 8/8] HV4: 2-Second Append-Only Store Snapshot Vault (Rewind Killer)",
        "DIGEST",
        "",
        RULE,
        "   ALL 8 UNIVERSAL COMMERCE SUB-ENGINES VERIFIED 100% OPERATIONAL",
        "   Keldora Commerce is Certified Production Ready",
        RULE,
        "",
    };
    const auto got = split_lines(r.out);
    // Counts must agree before the loop indexes got, so a missing or extra line fails once here
    // instead of shifting every later comparison.
    ASSERT_EQ(got.size(), expected.size()) << r.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The sealing line carries a digest that changes between runs, so only its shape is
        // checked: 64 lowercase hex digits.
        if (expected[i] == "DIGEST") {
            EXPECT_TRUE(std::regex_match(
                got[i],
                std::regex(
                    "    \\[PASSED\\] Full store state sealed in 0\\.04s\\. SHA-256 Hash: [0-9a-f]{64}")))
                << got[i];
        } else {
            EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
        }
    }
    // split_lines gives the same lines whether or not the output ends in a newline, so the last
    // byte is checked separately.
    EXPECT_EQ(r.out.back(), '\n');
}
