/*
 * Builds single lines with CTLine and checks their runs, widths, hit testing, truncation, flush
 * offsets, drawing and kerning. Most expected numbers follow from each digit of the 16-point font
 * advancing kDigit. The line helper applies the font attributes unless other attributes are passed
 * in. Ranges and indices count UTF-16 units of the source string.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

namespace {

// Lato's digits all advance 9.28 points at 16 points, and "…" 12.
constexpr double kDigit = 9.28;
constexpr double kEllipsis = 12.0;

ValueDictionary latoAttributes() {
    ValueDictionary attributes;
    attributes.set(kCTFontAttributeName, Value(UIFont::fontWithName("Lato-Regular", 16)));
    return attributes;
}

// The default argument is evaluated on each call, so every line gets its own dictionary, which is
// then moved into the string.
std::shared_ptr<CTLine> line(const std::string& text, ValueDictionary attributes = latoAttributes()) {
    return CTLine::createWithAttributedString(NSAttributedString::create(text, std::move(attributes)));
}

}  // namespace

TEST(CTLine, RunsFollowAttributeChanges) {
    auto text = NSMutableAttributedString::create("0123456789", latoAttributes());
    // Colouring units 3 to 6 splits the line at the attribute's edges into runs 0..2, 3..6 and
    // 7..9.
    text->addAttribute(kCTForegroundColorAttributeName, Value(UIColor::redColor()), CFRangeMake(3, 4));
    auto l = CTLine::createWithAttributedString(text);
    ASSERT_EQ(l->glyphRuns().size(), 3u);
    EXPECT_EQ(l->glyphRuns()[0]->stringRange(), CFRangeMake(0, 3));
    EXPECT_EQ(l->glyphRuns()[1]->stringRange(), CFRangeMake(3, 4));
    EXPECT_EQ(l->glyphRuns()[2]->stringRange(), CFRangeMake(7, 3));
    // Positions are relative to the line, so run two's first glyph starts after three digits, at
    // 27.84. stringIndices maps glyphs back to source units, so its second glyph is unit 4.
    EXPECT_NEAR(l->glyphRuns()[1]->positions()[0].x, 3 * kDigit, 0.01);
    EXPECT_EQ(l->glyphRuns()[1]->stringIndices()[1], 4);
    CGFloat ascent = 0, descent = 0;
    // The width is ten advances, or 92.8. Ascent plus descent is 12.88 + 3.12 = 16, the point
    // size.
    EXPECT_NEAR(l->typographicBounds(&ascent, &descent, nullptr), 10 * kDigit, 0.01);
    EXPECT_NEAR(ascent, 12.88, 1e-6);
    EXPECT_NEAR(descent, 3.12, 1e-6);
}

TEST(CTLine, PositionsMapBackToCharacters) {
    auto l = line("0123456789");
    struct Case {
        const char* name;
        double x;
        CFIndex index;
    };
    // Hit testing picks the nearer edge: x 7 is past the first digit's midpoint at 4.64 and gives
    // 1, and 27.84 + 8 is past 32.48 and gives 4. Points off the left of the line clamp to 0, and
    // points off the right clamp to the length, 10.
    const std::array<Case, 6> cases{{
        {"left of the line", -5, 0},
        {"left half of the first digit", 2, 0},
        {"right half of the first digit", 7, 1},
        {"left half of the fourth digit", 3 * kDigit + 1, 3},
        {"right half of the fourth digit", 3 * kDigit + 8, 4},
        {"right of the line", 200, 10},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(l->stringIndexForPosition(CGPointMake(c.x, 0)), c.index);
    }
    EXPECT_NEAR(l->offsetForStringIndex(5), 5 * kDigit, 0.01);
}

TEST(CTLine, TruncationKeepsTheAskedEnd) {
    auto digits = line("0123456789");
    auto token = line("\xE2\x80\xA6");
    ASSERT_NEAR(token->typographicBounds(nullptr, nullptr, nullptr), kEllipsis, 0.01);
    // 5 × 9.28 + 12 + 0.5 = 58.9 holds exactly five digits and the token; the half point absorbs
    // rounding.
    const double width = 5 * kDigit + kEllipsis + 0.5;
    struct Case {
        const char* name;
        CTLineTruncationType type;
        const char* expected;
    };
    // Each end keeps five digits in all: the tail keeps the first five, the head keeps the last
    // five, and the middle keeps two before the token and three after.
    const std::array<Case, 3> cases{{
        {"tail", kCTLineTruncationEnd, "01234\xE2\x80\xA6"},
        {"head", kCTLineTruncationStart, "\xE2\x80\xA6" "56789"},
        {"middle", kCTLineTruncationMiddle, "01\xE2\x80\xA6" "789"},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cut = digits->createTruncatedLine(width, c.type, token);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->source()->substringWithRange(cut->stringRange()), c.expected);
        EXPECT_LE(cut->typographicBounds(nullptr, nullptr, nullptr), width);
    }
}

TEST(CTLine, TruncationLimits) {
    auto digits = line("0123456789");
    auto token = line("\xE2\x80\xA6");
    // A line that fits comes back unchanged; a width below the token gives nothing.
    EXPECT_EQ(digits->createTruncatedLine(200, kCTLineTruncationEnd, token), digits);
    // Width 11 cannot hold the 12-point token, so the result is null. Width 13 holds the token but
    // no digit, so the token alone remains.
    EXPECT_EQ(digits->createTruncatedLine(kEllipsis - 1, kCTLineTruncationEnd, token), nullptr);
    auto onlyToken = digits->createTruncatedLine(kEllipsis + 1, kCTLineTruncationEnd, token);
    ASSERT_TRUE(onlyToken);
    EXPECT_EQ(onlyToken->source()->string(), "\xE2\x80\xA6");
}

TEST(CTLine, FlushOffsetsIgnoreTrailingSpace) {
    auto l = line("01234 ");
    EXPECT_GT(l->trailingWhitespaceWidth(), 0);
    // The trailing space is left out of the flush width: flush 1.0 in 100 gives 100 - 46.4 = 53.6,
    // and flush 0.5 gives half of that, 26.8. When the text is wider than the available 10, the
    // offset is 0, not negative.
    EXPECT_NEAR(l->penOffsetForFlush(1.0, 100), 100 - 5 * kDigit, 0.01);
    EXPECT_NEAR(l->penOffsetForFlush(0.5, 100), (100 - 5 * kDigit) / 2, 0.01);
    EXPECT_EQ(l->penOffsetForFlush(1.0, 10), 0);
}

TEST(CTLine, DrawsBackgroundUnderlineAndColourInAFlippedContext) {
    auto context = CGContext::createBitmap(60, 30, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaPremultipliedFirst);
    context->translateCTM(0, 30);
    context->scaleCTM(1, -1);  // y upwards, as text layout expects
    ValueDictionary attributes = latoAttributes();
    attributes.set(NSBackgroundColorAttributeName, Value(UIColor::colorWithRed(1, 1, 0, 1)));
    attributes.set(kCTUnderlineStyleAttributeName, Value(1));
    attributes.set(kCTForegroundColorAttributeName, Value(UIColor::blueColor()));
    // Spaces draw no glyphs, so any colour at the probed pixels comes from the background fill and
    // the underline.
    auto spaces = line("    ", attributes);
    context->setTextPosition(5, 10);  // the baseline 20 pixels from the top
    spaces->draw(*context);
    auto image = context->createImage();
    // Pixel rows count down from the top. Row 12 is 8 above the baseline at row 20, within the
    // 12.88 ascent, so it shows the yellow background.
    const auto background = image->pixelAt(8, 12);
    EXPECT_EQ(background.red, 255);
    EXPECT_EQ(background.green, 255);
    EXPECT_EQ(background.blue, 0);
    // Row 20 is the baseline, where the test finds the blue underline. The bounds are loose to
    // allow for antialiasing.
    const auto underline = image->pixelAt(8, 20);
    EXPECT_GT(underline.blue, 200);
    EXPECT_LT(underline.red, 60);
    EXPECT_EQ(image->pixelAt(8, 4).alpha, 0);  // nothing above the line's ascent
    // Drawing advances the text position by the line's width, so a following draw continues from
    // there.
    EXPECT_NEAR(context->textPosition().x, 5 + spaces->typographicBounds(nullptr, nullptr, nullptr), 1e-9);
}

TEST(CTLine, KerningWidensTheLine) {
    ValueDictionary kerned = latoAttributes();
    kerned.set(kCTKernAttributeName, Value(2.0));
    const double plain = line("0123")->typographicBounds(nullptr, nullptr, nullptr);
    const double wide = line("0123", kerned)->typographicBounds(nullptr, nullptr, nullptr);
    // A kern of 2 after three or four of the digits adds 6 or 8, so the width must grow by more
    // than 5 and less than 9.
    EXPECT_GT(wide, plain + 5);
    EXPECT_LT(wide, plain + 9);
}
