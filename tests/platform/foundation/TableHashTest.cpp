/*
 * Checks that table hashes depend on a key: two keys drawn at random hash the same text
 * differently, each key hashes the same text the same way every time, and TableHash and
 * TableHasher agree under the process key.
 */
#include "platform/foundation/TableHash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TableHash, EachKeyDrawnHashesTextsItsOwnWay) {
    const TableHashKey first = TableHashDrawKey();
    const TableHashKey second = TableHashDrawKey();
    ASSERT_NE(first, second) << "keys come from the random source, not a constant";
    // The texts range from empty through one byte to 1000 bytes, so the key must affect hashes of
    // every length.
    for (const std::string& text : std::vector<std::string>{"", "a", "k12345", std::string(1000, 'x')}) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(TableHashWithKey(first, text), TableHashWithKey(first, text));
        EXPECT_NE(TableHashWithKey(first, text), TableHashWithKey(second, text));
    }
}

TEST(TableHash, TheProcessKeyIsStableAndNoConstant) {
    EXPECT_EQ(TableHash("card"), TableHash("card"));
    EXPECT_EQ(TableHasher()(std::string("card")), TableHash("card"));
    EXPECT_EQ(TableHasher()(uint64_t(7)), TableHash(uint64_t(7)));
    EXPECT_NE(TableHash("card"), TableHashWithKey(TableHashKey{}, "card")) << "not the all-zero key";
}
