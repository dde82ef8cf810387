/*
 * Checks NSAttributedString's indexing in UTF-16 units, its attribute runs as they split, merge
 * and follow replaced text, and that indices or ranges past the text raise NSException.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NSException.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"

TEST(NSAttributedString, CountsUTF16CodeUnits) {
    // "é" is one unit, the emoji two (a surrogate pair).
    auto text = NSAttributedString::create("a\xC3\xA9\xF0\x9F\x98\x80z");
    EXPECT_EQ(text->length(), 5);
    EXPECT_EQ(text->substringWithRange(CFRangeMake(2, 2)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(text->substringWithRange(CFRangeMake(4, 1)), "z");
    // Byte offsets accumulate the UTF-8 lengths of the units before the index, 1 + 2 + 4 = 7 for
    // unit 4, and indexForByteOffset reverses that mapping.
    EXPECT_EQ(text->byteOffsetForIndex(4), 7u);
    EXPECT_EQ(text->indexForByteOffset(7), 4);
}

TEST(NSAttributedString, AttributeRunsSplitAndMerge) {
    auto text = NSMutableAttributedString::create("hello world");
    text->addAttribute(kCTUnderlineStyleAttributeName, Value(1), CFRangeMake(6, 5));
    CFRange range;
    EXPECT_TRUE(text->attributesAtIndex(0, &range).empty());
    // The range returned is the whole run holding the index, so asking at 0 reports the
    // unattributed run 0..6.
    EXPECT_EQ(range, CFRangeMake(0, 6));
    EXPECT_EQ(text->attributeAtIndex(kCTUnderlineStyleAttributeName, 7, &range).integerValue(), 1);
    EXPECT_EQ(range, CFRangeMake(6, 5));
    // Removing the attribute again leaves one run, equal to a fresh string.
    text->removeAttribute(kCTUnderlineStyleAttributeName, CFRangeMake(0, 11));
    // After removal the two runs carry equal, empty attributes and merge, so index 3 reports the
    // full 11 units.
    text->attributesAtIndex(3, &range);
    EXPECT_EQ(range, CFRangeMake(0, 11));
    EXPECT_TRUE(text->isEqualToAttributedString(*NSAttributedString::create("hello world")));
}

TEST(NSAttributedString, ReplacedTextTakesTheAttributesOfWhatItReplaces) {
    ValueDictionary red;
    red.set(NSForegroundColorAttributeName, Value(UIColor::redColor()));
    auto text = NSMutableAttributedString::create("ab", red);
    text->appendAttributedString(*NSAttributedString::create("cd"));
    // Replacing units 1..2 takes the attributes at the start of the replaced range, the red of the
    // second letter. The red run grows to units 0..4, and the final plain unit stays plain.
    text->replaceCharactersInRange(CFRangeMake(1, 2), "XYZ");
    EXPECT_EQ(text->string(), "aXYZd");
    CFRange range;
    EXPECT_TRUE(text->attributesAtIndex(2, &range).contains(NSForegroundColorAttributeName));
    EXPECT_EQ(range, CFRangeMake(0, 4));
    EXPECT_TRUE(text->attributesAtIndex(4).empty());
    // A substring keeps each unit's attributes, so its first unit is still red.
    auto copy = text->attributedSubstringFromRange(CFRangeMake(3, 2));
    EXPECT_EQ(copy->string(), "Zd");
    EXPECT_TRUE(copy->attributesAtIndex(0).contains(NSForegroundColorAttributeName));
}

TEST(NSAttributedString, RangesOutsideTheTextRaise) {
    auto text = NSMutableAttributedString::create("abc");
    // Index 3 equals the length, so there is no character there, and range (2,2) ends at 4, past
    // the end. An empty range at the end is allowed.
    EXPECT_THROW(text->attributesAtIndex(3), NSException);
    EXPECT_THROW(text->addAttribute("x", Value(1), CFRangeMake(2, 2)), NSException);
    EXPECT_THROW(text->substringWithRange(CFRangeMake(-1, 1)), NSException);
    EXPECT_NO_THROW(text->addAttribute("x", Value(1), CFRangeMake(3, 0)));
}
