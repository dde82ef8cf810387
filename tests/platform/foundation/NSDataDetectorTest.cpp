/*
 * Runs the data detector over short sample texts and turns each match into a Found record of type,
 * range and a payload string, then compares the records with expected rows in order. The detect
 * helper is the single path from text to records. The second test checks that a zero type mask
 * gives no detector at all, and that a detector reports only the types it was asked for.
 */
#include "platform/foundation/NSDataDetector.h"

#include <gtest/gtest.h>

#include "platform/foundation/NSURL.h"

namespace {

// location and length are counted in UTF-16 units of the text. payload is the one string that
// identifies the match for its type.
struct Found {
    NSTextCheckingType type;
    std::size_t location;
    std::size_t length;
    std::string payload;
};

// Returns an empty list when no detector can be made. The range of 1u << 20 (1,048,576) units is
// far longer than any sample, so the whole text is searched.
std::vector<Found> detect(const std::string& text, NSTextCheckingType types) {
    auto detector = NSDataDetector::dataDetectorWithTypes(types);
    std::vector<Found> found;
    if (!detector) return found;
    for (const auto& result : detector->matchesInString(text, 0, NSMakeRange(0, 1u << 20))) {
        std::string payload;
        // Links give the absolute URL and phone numbers give the number as written. Dates give
        // their description. Addresses give the Street component. Anything else is treated as
        // transit data and gives airline plus flight joined, so "QX 123" becomes "QX123".
        switch (result->resultType()) {
        case NSTextCheckingTypeLink: payload = result->URL()->absoluteString(); break;
        case NSTextCheckingTypePhoneNumber: payload = result->phoneNumber(); break;
        case NSTextCheckingTypeDate: payload = result->date()->description(); break;
        case NSTextCheckingTypeAddress: payload = result->addressComponents()["Street"].stringValue(); break;
        default: payload = result->components()["Airline"].stringValue() + result->components()["Flight"].stringValue();
        }
        found.push_back({result->resultType(), result->range().location, result->range().length, payload});
    }
    return found;
}

}  // namespace

TEST(NSDataDetector, FindsEachTypeWithItsRangeInUTF16Units) {
    const NSTextCheckingType all = NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber | NSTextCheckingTypeDate |
                                   NSTextCheckingTypeAddress | NSTextCheckingTypeTransitInformation;
    struct Row {
        const char* name;
        std::string text;
        std::vector<Found> expected;
    };
    // The first row's link starts at 4 and is 25 units long, which stops before the trailing full
    // stop. Dates given without a time come back as noon UTC.
    const std::vector<Row> rows = {
        {"web address without its full stop", "See https://example.org/a?b=1.",
         {{NSTextCheckingTypeLink, 4, 25, "https://example.org/a?b=1"}}},
        {"www gets a scheme", "at www.example.org today", {{NSTextCheckingTypeLink, 3, 15, "http://www.example.org"}}},
        {"e-mail as mailto", "mail ann@example.org", {{NSTextCheckingTypeLink, 5, 15, "mailto:ann@example.org"}}},
        {"phone number", "call +1 555 123 4567 now", {{NSTextCheckingTypePhoneNumber, 5, 15, "+1 555 123 4567"}}},
        {"too few digits for a phone", "room 12 34", {}},
        {"ISO date", "due 2026-03-04", {{NSTextCheckingTypeDate, 4, 10, "2026-03-04 12:00:00 +0000"}}},
        {"written date", "on March 4, 2026.", {{NSTextCheckingTypeDate, 3, 13, "2026-03-04 12:00:00 +0000"}}},
        {"impossible date", "2026-02-31", {}},
        {"street address", "visit 12 Long Street soon", {{NSTextCheckingTypeAddress, 6, 14, "12 Long Street"}}},
        {"flight", "on flight QX 123", {{NSTextCheckingTypeTransitInformation, 3, 13, "QX123"}}},
        // "é" and the emoji count as one and two UTF-16 units.
        {"ranges count UTF-16 units", "é😀 www.a.org", {{NSTextCheckingTypeLink, 4, 9, "http://www.a.org"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = detect(row.text, all);
        // A size check that stops the row first keeps the loop from indexing past the end of
        // found.
        ASSERT_EQ(found.size(), row.expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].type, row.expected[i].type);
            EXPECT_EQ(found[i].location, row.expected[i].location);
            EXPECT_EQ(found[i].length, row.expected[i].length);
            EXPECT_EQ(found[i].payload, row.expected[i].payload);
        }
    }
}

TEST(NSDataDetector, OnlyTheAskedTypesAndNoneForNoType) {
    EXPECT_EQ(NSDataDetector::dataDetectorWithTypes(0), nullptr);
    // Only phone numbers were asked for, so the www address in the same text is not reported.
    const auto found = detect("call 555 123 4567 or www.a.org", NSTextCheckingTypePhoneNumber);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, NSTextCheckingTypePhoneNumber);
}
