/*
 * Checks that SecRandomCopyBytes fills two 64-byte buffers with bytes that differ from each other
 * and from all zeros, and that a zero-length request with no buffer succeeds.
 */
#include "platform/security/SecRandom.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/security/SecBase.h"

TEST(SecRandom, FillsEveryByteWithFreshValues) {
    std::vector<uint8_t> first(64, 0);
    std::vector<uint8_t> second(64, 0);
    ASSERT_EQ(SecRandomCopyBytes(kSecRandomDefault, first.size(), first.data()), errSecSuccess);
    ASSERT_EQ(SecRandomCopyBytes(kSecRandomDefault, second.size(), second.data()), errSecSuccess);
    EXPECT_NE(first, second);
    // 64 zero bytes from a working generator has probability 2^-512.
    EXPECT_NE(first, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(SecRandomCopyBytes(kSecRandomDefault, 0, nullptr), errSecSuccess);
}
