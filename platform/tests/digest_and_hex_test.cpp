/*
 * Checks SHA-256 against the known digests of the empty string and "abc", and that feeding the
 * hasher in slices gives the one-shot digest. Also covers hex encoding and decoding and the Unix
 * clock helpers.
 */
#include <gtest/gtest.h>

#include <keldora/platform/hex.hpp>
#include <keldora/platform/sha256.hpp>
#include <keldora/platform/unix_clock.hpp>

namespace kp = keldora::platform;

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(kp::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(kp::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, IncrementalMatchesOneShot) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data += std::to_string(i * 7919);
    kp::Sha256 h;
    // 37 does not divide the 64-byte block size, so slices straddle block boundaries; substr clips
    // the last, shorter slice.
    for (std::size_t i = 0; i < data.size(); i += 37) h.update(std::string_view(data).substr(i, 37));
    EXPECT_EQ(h.finish_hex(), kp::sha256_hex(data));
}

TEST(Hex, RoundTripsAndRejects) {
    EXPECT_EQ(kp::hex_encode(std::string("\x00\xAB\xff", 3)), "00abff");
    EXPECT_EQ(kp::hex_decode("00ABff"), std::string("\x00\xAB\xff", 3));
    EXPECT_EQ(kp::hex_decode(""), std::string());
    // Odd length, non-hex digits and a 0x prefix are all refused; decoding accepts both letter
    // cases.
    EXPECT_FALSE(kp::hex_decode("abc").has_value());
    EXPECT_FALSE(kp::hex_decode("zz").has_value());
    EXPECT_FALSE(kp::hex_decode("0x").has_value());
}

TEST(UnixClock, FloorsAtZeroBefore1970) {
    EXPECT_EQ(kp::unix_seconds(-5), 0u);
    EXPECT_EQ(kp::unix_seconds(1700000000), 1700000000u);
    EXPECT_GT(kp::unix_time_now(), 1600000000);
}
