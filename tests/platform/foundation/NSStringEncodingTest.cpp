/*
 * Tests the two-way mapping between IANA charset names and NSStringEncoding values. Reading
 * accepts names in any case, with surrounding blanks and quotes, and several aliases; it returns
 * nullopt for unknown or empty names. Naming gives a lowercase spelling, and each name read back
 * yields its encoding.
 */
#include "platform/foundation/NSStringEncoding.h"

#include <gtest/gtest.h>

#include <array>

TEST(NSStringEncoding, ReadsIANACharSetNamesAsResponsesGiveThem) {
    struct Row {
        const char* name;
        std::optional<NSStringEncoding> encoding;
    };
    // The padded, quoted row shows that blanks and double quotes around a name are stripped before
    // matching.
    const std::array<Row, 12> rows{{
        {"utf-8", NSUTF8StringEncoding},
        {"UTF-8", NSUTF8StringEncoding},
        {" \"utf-8\" ", NSUTF8StringEncoding},
        {"utf8", NSUTF8StringEncoding},
        {"ISO-8859-1", NSISOLatin1StringEncoding},
        {"latin1", NSISOLatin1StringEncoding},
        {"us-ascii", NSASCIIStringEncoding},
        {"windows-1252", NSWindowsCP1252StringEncoding},
        {"Shift_JIS", NSShiftJISStringEncoding},
        {"utf-16le", NSUTF16LittleEndianStringEncoding},
        {"no-such-charset", std::nullopt},
        {"", std::nullopt},
    }};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSStringEncodingFromIANACharSetName(row.name), row.encoding);
    }
}

TEST(NSStringEncoding, NamesEncodingsInThePlatformsSpelling) {
    EXPECT_EQ(NSStringEncodingIANACharSetName(NSUTF8StringEncoding), "utf-8");
    EXPECT_EQ(NSStringEncodingIANACharSetName(NSISOLatin1StringEncoding), "iso-8859-1");
    EXPECT_EQ(NSStringEncodingIANACharSetName(NSUnicodeStringEncoding), "utf-16");
    // An encoding value the function has no name for yields nullopt.
    EXPECT_EQ(NSStringEncodingIANACharSetName(0xDEAD), std::nullopt);
    // Every name read back gives its encoding.
    for (NSStringEncoding e : {NSUTF8StringEncoding, NSASCIIStringEncoding, NSJapaneseEUCStringEncoding,
                               NSMacOSRomanStringEncoding, NSUTF32BigEndianStringEncoding}) {
        // Round trip: reading the produced name must return the same encoding.
        auto name = NSStringEncodingIANACharSetName(e);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(NSStringEncodingFromIANACharSetName(*name), e);
    }
}
