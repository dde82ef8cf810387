/*
 * Checks the box-sizing and caret helpers on a 16-point system font. Results are compared with
 * each other, not with fixed numbers, so the checks do not depend on the font's exact metrics.
 */
#include "platform/graphics/NSAttributedStringDrawing.h"

#include <gtest/gtest.h>

#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIFont.h"

namespace {

std::shared_ptr<NSAttributedString> text(const std::string& s) {
    ValueDictionary attributes;
    attributes.set(NSFontAttributeName, Value(UIFont::systemFontOfSize(16)));
    return NSAttributedString::create(s, std::move(attributes));
}

}  // namespace

TEST(NSAttributedStringDrawing, BoxLimitsLinesAndTruncatesTheLastToItsWidth) {
    const auto words = text("one two three four five six seven eight nine ten eleven twelve");
    // The box fields are the maximum size, the line limit and the break mode. As the all case
    // shows, a height of 0 sets no height limit and a line limit of 0 sets no line limit.
    const CGFloat line = NSAttributedStringSizeInBox(words, {CGSizeMake(100, 0), 1, NSLineBreakByTruncatingTail}).height;
    const CGSize two = NSAttributedStringSizeInBox(words, {CGSizeMake(100, 0), 2, NSLineBreakByTruncatingTail});
    const CGSize all = NSAttributedStringSizeInBox(words, {CGSizeMake(100, 0), 0, NSLineBreakByWordWrapping});
    EXPECT_LE(two.width, 100);
    EXPECT_GT(two.height, 1.5 * line);
    EXPECT_LT(two.height, 2.5 * line);
    EXPECT_GT(all.height, 3 * line);
    // A height limit keeps only the lines that fit (at least one).
    EXPECT_EQ(NSAttributedStringSizeInBox(words, {CGSizeMake(100, line + 1), 0, NSLineBreakByTruncatingTail}).height,
              line);
    // Unwrapped, the words exceed 300 points, three times the box width, which fits the wrapped
    // height exceeding three lines.
    EXPECT_GT(NSAttributedStringSingleLineWidth(words), 300);
}

TEST(NSAttributedStringDrawing, CaretFollowsLineBreaksAndWrapping) {
    const auto twoLines = text("ab\ncd\n");
    // Index 2 is after the second letter and before the newline, index 3 starts the second line,
    // and 6 lies after the final newline.
    const CGRect start = NSAttributedStringCaretRect(twoLines, 200, 0);
    const CGRect afterB = NSAttributedStringCaretRect(twoLines, 200, 2);
    const CGRect startOfC = NSAttributedStringCaretRect(twoLines, 200, 3);
    const CGRect end = NSAttributedStringCaretRect(twoLines, 200, 6);
    EXPECT_EQ(start.origin.x, 0);
    EXPECT_GT(afterB.origin.x, 0);
    EXPECT_EQ(afterB.origin.y, start.origin.y);
    EXPECT_EQ(startOfC.origin.x, 0);
    EXPECT_GT(startOfC.origin.y, start.origin.y);
    EXPECT_EQ(end.origin.x, 0) << "after a final line break the caret starts a new line";
    EXPECT_GT(end.origin.y, startOfC.origin.y);
    EXPECT_GT(start.size.height, 10);
    // Empty text still yields a caret on the first line, at the same height as index 0 of the
    // two-line text.
    EXPECT_EQ(NSAttributedStringCaretRect(text(""), 200, 0).origin.y, start.origin.y);
}
