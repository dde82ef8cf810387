/*
 * Checks that each named character set holds one sample member and rejects one sample non-member,
 * including characters beyond ASCII. It then checks value behaviour: changing a copy, inverting a
 * set, or changing a set returned by a URL factory leaves the source set unchanged. It also covers
 * building a set from a start and a length, and intersecting two sets.
 */
#include "platform/foundation/NSCharacterSet.h"

#include <gtest/gtest.h>

TEST(NSCharacterSet, NamedSetsHoldTheirCharacters) {
    struct Row {
        const char* name;
        const NSCharacterSet& set;
        char32_t member;
        char32_t nonMember;
    };
    // Members given as hexadecimal code points show that the sets reach past ASCII, such as the
    // line separator, an accented letter and an Arabic-Indic digit.
    const Row rows[] = {
        {"whitespace: tab in, line feed out", NSCharacterSet::whitespaceCharacterSet(), U'\t', U'\n'},
        {"whitespace and newline: line separator", NSCharacterSet::whitespaceAndNewlineCharacterSet(), 0x2028, U'x'},
        {"newline: CR", NSCharacterSet::newlineCharacterSet(), U'\r', U' '},
        {"alphanumeric: accented letter", NSCharacterSet::alphanumericCharacterSet(), 0xE9, U'-'},
        {"decimal digits: Arabic-Indic digit", NSCharacterSet::decimalDigitCharacterSet(), 0x0663, U'a'},
        {"query: question mark in, hash out", NSCharacterSet::URLQueryAllowedCharacterSet(), U'?', U'#'},
        {"path: slash in, question mark out", NSCharacterSet::URLPathAllowedCharacterSet(), U'/', U'?'},
        {"host: brackets in, slash out", NSCharacterSet::URLHostAllowedCharacterSet(), U'[', U'/'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.set.characterIsMember(row.member));
        EXPECT_FALSE(row.set.characterIsMember(row.nonMember));
    }
}

TEST(NSCharacterSet, ChangingACopyLeavesTheOriginalAlone) {
    // The escaped bytes are one UTF-8 character, read as the single code point 0xE9, which the
    // copy still holds after its edits.
    NSCharacterSet original = NSCharacterSet::characterSetWithCharactersInString("ab\xC3\xA9");
    NSCharacterSet copy = original;
    copy.removeCharactersInString("a");
    copy.addCharactersInString("z");
    EXPECT_TRUE(original.characterIsMember(U'a'));
    EXPECT_FALSE(original.characterIsMember(U'z'));
    EXPECT_FALSE(copy.characterIsMember(U'a'));
    EXPECT_TRUE(copy.characterIsMember(U'z'));
    EXPECT_TRUE(copy.characterIsMember(0xE9));

    // Inversion covers characters far outside the original, even beyond 0xFFFF, and leaves the
    // original set intact.
    NSCharacterSet inverted = original.invertedSet();
    EXPECT_FALSE(inverted.characterIsMember(U'b'));
    EXPECT_TRUE(inverted.characterIsMember(0x1F600));
    EXPECT_TRUE(original.characterIsMember(U'b'));

    // Removing & and = from this set does not touch the set that a later call to the same factory
    // returns.
    NSCharacterSet query = NSCharacterSet::URLQueryAllowedCharacterSet();
    query.removeCharactersInString("&=");
    EXPECT_FALSE(query.characterIsMember(U'&'));
    EXPECT_TRUE(NSCharacterSet::URLQueryAllowedCharacterSet().characterIsMember(U'&'));

    // A start of '0' with length 3 covers '0', '1' and '2' only. Intersecting with "1x" then
    // leaves just '1', compared by value.
    NSCharacterSet range = NSCharacterSet::characterSetWithRange(U'0', 3);
    EXPECT_TRUE(range.characterIsMember(U'2'));
    EXPECT_FALSE(range.characterIsMember(U'3'));
    range.formIntersectionWithCharacterSet(NSCharacterSet::characterSetWithCharactersInString("1x"));
    EXPECT_EQ(range, NSCharacterSet::characterSetWithCharactersInString("1"));
}
