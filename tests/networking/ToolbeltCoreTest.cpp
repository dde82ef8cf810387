#include "networking/foundation/ToolbeltCore.h"

#include <gtest/gtest.h>

#include <array>

TEST(ToolbeltCore, ShrinkRectSizeKeepsTheOrigin) {
    struct Case {
        const char* name;
        CGRect rect;
        CGFloat dx, dy;
        CGRect expected;
    };
    const std::array cases{
        Case{"shrinks", CGRectMake(10, 20, 100, 50), 30, 10, CGRectMake(10, 20, 70, 40)},
        Case{"grows for negative amounts", CGRectMake(-5, 0, 10, 10), -5, -2, CGRectMake(-5, 0, 15, 12)},
        Case{"nothing to take", CGRectMake(1, 2, 3, 4), 0, 0, CGRectMake(1, 2, 3, 4)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShrinkRectSize(row.rect, row.dx, row.dy), row.expected);
    }
}

TEST(ToolbeltCore, DigestsOfBytesMatchKnownVectors) {
    const NSData bytes(std::vector<uint8_t>{0x00, 0xff, 0x10});
    EXPECT_EQ(MD5HashFromData(NSData()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SHA1HashFromData(NSData()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(MD5HashFromData(NSData::fromString("abc")), "900150983cd24fb0d6963f7d28e17f72");
    // Bytes that are not text, with leading zero digits in their digests' bytes.
    EXPECT_EQ(MD5HashFromData(bytes), "481e4551ec039aada760901cf52b1917");
    EXPECT_EQ(SHA1HashFromData(bytes), "a14c2fba17201c1ead45b6c4af4409fbfc16ba8a");
}
