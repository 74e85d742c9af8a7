/*
 * Tests the cart interceptor, the RTO risk score, the cookie-free analytics and the support bot,
 * using a fixed clock where time matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <keldora/platform/sha256.hpp>
#include <regex>
#include <thread>
#include <web_zandor_engine/cms/zero_cookie_privacy_analytics.hpp>
#include <web_zandor_engine/commerce/cart_interceptor.hpp>
#include <web_zandor_engine/commerce/rto_risk.hpp>
#include <web_zandor_engine/commerce/support_bot.hpp>

using namespace zandor;

namespace {
constexpr std::int64_t NOW = 1'700'000'000;
// Returns the same second on every call, so idle times are exact.
keldora::platform::UnixClock fixed_clock(std::int64_t t) {
    return [t] { return t; };
}
}  // namespace

TEST(CartInterceptor, EachSubmissionYieldsOnlyItsOwnAction) {
    commerce::CartInterceptor carts(fixed_clock(NOW));
    // Each intercept_cart returns only the action for the cart just submitted. The 6000 cart gets
    // SAVE15PCT, while the 100 and 5000 carts get SAVE10PCT.
    const auto first = carts.intercept_cart("A", "111", 6000.0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].cart_id, "A");
    EXPECT_EQ(first[0].coupon_code, "SAVE15PCT");
    const auto second = carts.intercept_cart("B", "222", 100.0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].cart_id, "B");
    EXPECT_EQ(second[0].phone, "222");
    EXPECT_EQ(second[0].coupon_code, "SAVE10PCT");
    const auto third = carts.intercept_cart("C", "333", 1.0);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].cart_id, "C");
    // Resubmitting a notified cart replaces it with a fresh pending entry.
    const auto again = carts.intercept_cart("A", "999", 5000.0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].phone, "999");
    EXPECT_EQ(again[0].coupon_code, "SAVE10PCT");
}

TEST(CartInterceptor, DueFromEighteenHundredSecondsIdle) {
    commerce::CartInterceptor carts(fixed_clock(NOW));
    const auto place = [&](const char* id, std::int64_t idle) {
        carts.track({id, "Valued Customer", "1", "Keldora Store Items", 10.0,
                     static_cast<std::uint64_t>(NOW - idle), false});
    };
    // abandoned_at is NOW minus idle, so young sits one second below the threshold and due sits
    // exactly on it.
    place("young", 1799);
    place("due", 1800);
    const auto actions = carts.collect_due();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].cart_id, "due");
    EXPECT_TRUE(carts.collect_due().empty());  // notified carts never repeat
}

TEST(CartInterceptor, EarlyClockBackdatesToZero) {
    commerce::CartInterceptor carts(fixed_clock(1999));
    // abandoned_at floors at 0, so only 1999 s of idle time: still due.
    EXPECT_EQ(carts.intercept_cart("x", "1", 1.0).size(), 1u);
    commerce::CartInterceptor before_1970(fixed_clock(-50));
    EXPECT_TRUE(before_1970.intercept_cart("x", "1", 1.0).empty());  // idle 0 < 1800
}

TEST(RtoRisk, ScoreTable) {
    // Rows with the same phone and pin isolate the amount: 15000 scores 10, 15000.01 scores 30,
    // and a NaN amount scores 10 like a small one.
    const struct {
        const char* phone;
        const char* pin;
        double amount;
        int score;
    } cases[] = {
        {"9876543210", "110001", 1500, 10},  {"9876543210", "110001", 15000.01, 30},
        {"9876543210", "00", 0, 45},         {"987654321", "110001", 0, 55},
        {"9876543210", "999999", 20000, 65}, {"1234500000", "", 15001, 75},
        {"99999", "001122", 0, 90},          {"9999912345", "001122", 18500, 110},
        {"9876543210", "9999990", 0, 10},    {"9876543210", "0", 0, 10},
        {"9876543210", "110001", 15000, 10}, {"9876543210", "110001", std::nan(""), 10},
    };
    for (const auto& c : cases) {
        const auto r = commerce::assess_rto_risk("ORD", c.phone, c.pin, c.amount);
        EXPECT_EQ(r.risk_score, c.score) << c.phone << " " << c.pin << " " << c.amount;
        // Scores of 60 and up flag high risk and recommend PREPAID_NUDGE_ACTION; lower scores get
        // APPROVE_COD_ACTION.
        EXPECT_EQ(r.is_high_risk, c.score >= 60);
        EXPECT_EQ(r.recommended_action,
                  c.score >= 60 ? commerce::PREPAID_NUDGE_ACTION : commerce::APPROVE_COD_ACTION);
        // Confidence is 0.94 on every row.
        EXPECT_EQ(r.model_confidence, 0.94);
        EXPECT_EQ(r.phone, c.phone);
    }
}

TEST(Analytics, CountsVisitorsByDigestOnly) {
    cms::ZeroCookieAnalytics a("salt");
    EXPECT_EQ(a.summary().total_pageviews, 0u);
    // The same IP and user agent on both beacons hash to one visitor.
    a.record_pageview({"h", "/a", "IN", "1.2.3.4", "UA", "direct"});
    a.record_pageview({"h", "/b", "IN", "1.2.3.4", "UA", std::nullopt});
    auto s = a.summary();
    EXPECT_EQ(s.total_pageviews, 2u);
    EXPECT_EQ(s.unique_visitors, 1u);
    EXPECT_EQ(s.page_counts, (cms::CountTable{{"/a", 1}, {"/b", 1}}));
    EXPECT_EQ(s.referrer_counts,
              (cms::CountTable{{"direct", 1}}));  // the beacon without referrer is not counted
    EXPECT_EQ(s.country_counts, (cms::CountTable{{"IN", 2}}));
    // A changed user agent makes a new visitor, and an empty path and country are counted under
    // the empty key.
    a.record_pageview({"h", "", "", "1.2.3.4", "UA2", std::nullopt});
    s = a.summary();
    EXPECT_EQ(s.unique_visitors, 2u);
    EXPECT_EQ(s.page_counts.at(""), 1u);
    EXPECT_EQ(s.country_counts.at(""), 1u);
}

TEST(Analytics, VisitorHashIsSaltedSha256) {
    const std::string h = cms::ZeroCookieAnalytics::visitor_hash("1.2.3.4", "UA", "salt of the day");
    // The digest covers IP, user agent and salt joined with no separator.
    EXPECT_EQ(h, keldora::platform::sha256_hex("1.2.3.4UAsalt of the day"));
    EXPECT_TRUE(std::regex_match(h, std::regex("[0-9a-f]{64}")));
    // Changing only the salt changes the hash.
    EXPECT_NE(cms::ZeroCookieAnalytics::visitor_hash("1.2.3.4", "UA", "other salt"), h);
}

TEST(Analytics, ConcurrentRecordsAndSummariesLoseNothing) {
    cms::ZeroCookieAnalytics a("salt");
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 2000;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::uint64_t last = 0;
        while (!done) {
            const auto s = a.summary();
            EXPECT_GE(s.total_pageviews, last);  // counters never go back
            last = s.total_pageviews;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                // Each thread uses its own IP, giving four visitors. Odd i carry a referrer,
                // giving half the pageviews one, and i % 10 spreads them over ten paths.
                a.record_pageview({"h", "/p" + std::to_string(i % 10), "IN", "ip" + std::to_string(t), "UA",
                                   i % 2 ? std::optional<std::string>("ref") : std::nullopt});
            }
        });
    }
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    const auto s = a.summary();
    // 8000 pageviews, 4000 of them with a referrer, and 800 on /p3.
    EXPECT_EQ(s.total_pageviews, std::uint64_t{THREADS * PER_THREAD});
    EXPECT_EQ(s.unique_visitors, std::uint64_t{THREADS});
    EXPECT_EQ(s.referrer_counts.at("ref"), std::uint64_t{THREADS * PER_THREAD / 2});
    EXPECT_EQ(s.page_counts.at("/p3"), std::uint64_t{THREADS * PER_THREAD / 10});
}

TEST(SupportBot, AnswersFromKeyPhrases) {
    commerce::SupportBot bot;
    bot.add_faq("refund policy", "R");
    bot.add_faq("order status", "O");
    // The question is lower-cased before the substring search, so the upper-case question matches
    // refund policy with confidence 0.96.
    EXPECT_EQ(bot.answer("WHAT IS YOUR REFUND POLICY?").intent, "refund policy");
    EXPECT_EQ(bot.answer("WHAT IS YOUR REFUND POLICY?").query, "WHAT IS YOUR REFUND POLICY?");
    EXPECT_EQ(bot.answer("WHAT IS YOUR REFUND POLICY?").confidence, 0.96);
    // Each miss lacks the whole phrase: one word only, no space, empty text, or an extra byte
    // inside it.
    for (const char* miss : {"refund", "refundpolicy", "", "REFUND\xFF POLICY"}) {
        const auto r = bot.answer(miss);
        EXPECT_EQ(r.intent, commerce::FALLBACK_INTENT) << miss;
        EXPECT_EQ(r.answer, commerce::FALLBACK_ANSWER);
        EXPECT_EQ(r.confidence, 0.5);
        EXPECT_EQ(r.latency_us, 110u);
    }
    // Re-adding a phrase replaces its answer without adding an entry.
    bot.add_faq("refund policy", "R2");
    EXPECT_EQ(bot.faq_count(), 2u);
    EXPECT_EQ(bot.answer("refund policy").answer, "R2");
    bot.add_faq("Capital", "never");
    EXPECT_EQ(bot.answer("Capital").intent, commerce::FALLBACK_INTENT);  // keys are not lower-cased
}
