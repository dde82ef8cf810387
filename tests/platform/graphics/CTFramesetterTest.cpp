/*
 * Lays out strings in a 16-point font with CTFramesetter. Checks where lines break, where their
 * baselines sit, which lines are dropped when the rectangle is too short, and how paragraph
 * spacing and alignment move lines. The framesetter helper wraps text with the font and an
 * optional paragraph style. characterAt turns a view point into a string index. Frames use y-up
 * coordinates with line origins measured from the rectangle's bottom, so points from a y-down view
 * must be flipped before lookup.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIFont.h"

namespace {

std::shared_ptr<CTFramesetter> framesetter(const std::string& text,
                                           std::shared_ptr<NSParagraphStyle> style = nullptr) {
    ValueDictionary attributes;
    attributes.set(kCTFontAttributeName, Value(UIFont::fontWithName("Lato-Regular", 16)));
    if (style) attributes.set(kCTParagraphStyleAttributeName, Value(std::static_pointer_cast<NSObject>(style)));
    return CTFramesetter::createWithAttributedString(*NSAttributedString::create(text, attributes));
}

// The character under a point of a frame laid out in rect, the way a label
// finds the link under a touch: flip the point, find the line, ask it.
CFIndex characterAt(const CTFrame& frame, CGRect rect, CGPoint point) {
    // Flips into frame space: x becomes relative to the rect, and y is measured up from its
    // bottom. With rect (10,20,120,100), the view point (11,90) becomes (1,30).
    const CGPoint p = CGPointMake(point.x - rect.origin.x, rect.size.height - (point.y - rect.origin.y));
    for (std::size_t i = 0; i < frame.lines().size(); ++i) {
        const auto& line = frame.lines()[i];
        const CGPoint origin = frame.lineOrigins()[i];
        CGFloat ascent = 0, descent = 0;
        const double width = line->typographicBounds(&ascent, &descent, nullptr);
        // Lines come top down with falling baselines. Once the point is above a line's rounded-up
        // ascent, it lies above or between lines, and no later line can contain it.
        if (p.y > std::ceil(origin.y + ascent)) return kCFNotFound;
        // Ascent and descent are rounded outward so that a point on a fractional edge still hits.
        // The point must also fall within the line's typographic width.
        if (p.y >= std::floor(origin.y - descent) && p.x >= origin.x && p.x <= origin.x + width)
            return line->stringIndexForPosition(CGPointMake(p.x - origin.x, p.y - origin.y));
    }
    return kCFNotFound;
}

}  // namespace

TEST(CTFramesetter, BreaksLinesAndPlacesThemFromTheTop) {
    const CGRect rect = CGRectMake(0, 0, 120, 100);
    // A zero-length range asks for the whole string, as the visible range of (0,22) confirms.
    auto frame = framesetter("Quindara photo gallery")->createFrame(CFRangeMake(0, 0), rect);
    ASSERT_EQ(frame->lines().size(), 2u);
    // At width 120 the first line takes 15 units, including the space after its second word, and
    // the remaining 7 go to line two.
    EXPECT_EQ(frame->lines()[0]->stringRange(), CFRangeMake(0, 15));
    EXPECT_EQ(frame->lines()[1]->stringRange(), CFRangeMake(15, 7));
    // Baselines one line height (19.2) apart, the first an ascent (12.88) below the top.
    EXPECT_NEAR(frame->lineOrigins()[0].y, 100 - 12.88, 1e-6);
    EXPECT_NEAR(frame->lineOrigins()[1].y, 100 - 12.88 - 19.2, 1e-6);
    EXPECT_EQ(frame->visibleStringRange(), CFRangeMake(0, 22));
}

TEST(CTFramesetter, LinesThatDoNotFitAreLeftOut) {
    // A height of 30 holds one 19.2 line but not two (38.4), so only the first 15 units remain
    // visible.
    auto frame = framesetter("Quindara photo gallery")->createFrame(CFRangeMake(0, 0), CGRectMake(0, 0, 120, 30));
    ASSERT_EQ(frame->lines().size(), 1u);
    EXPECT_EQ(frame->visibleStringRange(), CFRangeMake(0, 15));
    CFRange fit;
    const CGSize size =
        framesetter("Quindara photo gallery")->suggestFrameSizeWithConstraints(CFRangeMake(0, 0), CGSizeMake(120, 30), &fit);
    EXPECT_EQ(fit, CFRangeMake(0, 15));
    EXPECT_NEAR(size.height, 19.2, 1e-6);
    EXPECT_LE(size.width, 120);
}

TEST(CTFramesetter, NewlinesStartParagraphsWithTheirSpacing) {
    auto style = NSMutableParagraphStyle::create();
    style->setParagraphSpacing(10);
    auto frame = framesetter("one\ntwo", style)->createFrame(CFRangeMake(0, 0), CGRectMake(0, 0, 200, 200));
    ASSERT_EQ(frame->lines().size(), 2u);
    EXPECT_EQ(frame->lines()[0]->stringRange(), CFRangeMake(0, 4));  // the line break belongs to the first line
    // The spacing is added after the paragraph that the newline ends, so the baselines are 19.2 +
    // 10 = 29.2 apart.
    EXPECT_NEAR(frame->lineOrigins()[0].y - frame->lineOrigins()[1].y, 19.2 + 10, 1e-6);
}

TEST(CTFramesetter, CentredAndRightAlignedLinesStartInsideTheWidth) {
    auto centred = NSMutableParagraphStyle::create();
    centred->setAlignment(NSTextAlignmentCenter);
    auto right = NSMutableParagraphStyle::create();
    right->setAlignment(NSTextAlignmentRight);
    // Five digits of 9.28 make 46.4, so centred text starts at 26.8 and right-aligned text at
    // 53.6.
    const double width = 5 * 9.28;
    auto a = framesetter("01234", centred)->createFrame(CFRangeMake(0, 0), CGRectMake(0, 0, 100, 50));
    auto b = framesetter("01234", right)->createFrame(CFRangeMake(0, 0), CGRectMake(0, 0, 100, 50));
    EXPECT_NEAR(a->lineOrigins()[0].x, (100 - width) / 2, 0.01);
    EXPECT_NEAR(b->lineOrigins()[0].x, 100 - width, 0.01);
}

TEST(CTFramesetter, HitTestingFindsTheCharacterUnderAPoint) {
    const CGRect rect = CGRectMake(10, 20, 120, 100);
    auto frame = framesetter("Quindara photo gallery")->createFrame(CFRangeMake(0, 0), rect);
    // A point just left of the middle of character index on the given line,
    // in the view's y-down coordinates.
    auto pointAt = [&](std::size_t lineIndex, CFIndex index) {
        const auto& line = frame->lines()[lineIndex];
        const CGPoint origin = frame->lineOrigins()[lineIndex];
        // Going 0.5 left of the glyph's middle keeps the hit in its left half, so it maps to the
        // glyph itself and not to the next index. Subtracting 4 after flipping puts the point 4
        // above the baseline, inside the glyph.
        const double middle = (line->offsetForStringIndex(index) + line->offsetForStringIndex(index + 1)) / 2;
        return CGPointMake(rect.origin.x + origin.x + middle - 0.5,
                           rect.origin.y + rect.size.height - origin.y - 4);
    };
    struct Case {
        const char* name;
        CGPoint point;
        CFIndex index;
    };
    // The last case flips to (1,30), below the second line's bottom near 64.8, so the loop in
    // characterAt ends without a match.
    const std::array<Case, 5> cases{{
        {"first character", pointAt(0, 0), 0},
        {"the second o of \"photo\"", pointAt(0, 13), 13},
        {"start of the second line", pointAt(1, 15), 15},
        {"the r of \"gallery\"", pointAt(1, 20), 20},
        {"below every line", CGPointMake(11, 90), kCFNotFound},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(characterAt(*frame, rect, c.point), c.index);
    }
}
