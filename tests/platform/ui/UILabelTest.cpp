/*
 * Tests UILabel: intrinsic and fitted size measured against sizeWithFont, line limits in
 * textRectForBounds, shrinking the font to fit the width, and merging attributed text with the
 * label's own font and colour. It also tests drawing, checked on snapshot pixels. Each test builds
 * its own label; the drawing tests add it to a key window first.
 */
#include "platform/ui/UILabel.h"

#include <gtest/gtest.h>

#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIStringDrawing.h"
#include "tests/platform/ui/UITestFixture.h"

namespace {

class UILabelTest : public UITestFixture {};

}  // namespace

TEST_F(UILabelTest, IntrinsicSizeIsOneLineOfTextInItsFont) {
    auto label = std::make_shared<UILabel>();
    auto font = UIFont::fontWithName("Lato-Bold", 20);
    // Stops if the named font cannot be loaded, since every measure below depends on it.
    ASSERT_TRUE(font);
    label->setFont(font);
    label->setText("Hello there");
    // Intrinsic size must equal exactly one line of the text in the label's font, the same figure
    // sizeWithFont gives.
    const CGSize expected = sizeWithFont("Hello there", font);
    EXPECT_EQ(label->intrinsicContentSize().width, expected.width);
    EXPECT_EQ(label->intrinsicContentSize().height, expected.height);
    label->sizeToFit();
    EXPECT_EQ(label->bounds().size.width, expected.width);
    label->setText("");
    // Empty text gives zero width.
    EXPECT_EQ(label->intrinsicContentSize().width, 0);
}

TEST_F(UILabelTest, LinesWrapUpToTheLimitAndNumberOfLinesZeroTakesAll) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 120, 400));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setText("one two three four five six seven eight nine ten eleven twelve");
    // textRectForBounds takes a line limit, where 0 means no limit; twelve words in 120 points
    // need more than three lines, so limited and unlimited heights differ.
    const CGFloat line = label->textRectForBounds(label->bounds(), 1).size.height;
    const CGFloat two = label->textRectForBounds(label->bounds(), 2).size.height;
    // Two lines measure between 1.5 and 2.5 single lines, which allows for line spacing.
    EXPECT_GT(two, 1.5 * line);
    EXPECT_LT(two, 2.5 * line);
    const CGFloat all = label->textRectForBounds(label->bounds(), 0).size.height;
    EXPECT_GT(all, 3 * line);
    label->setNumberOfLines(0);
    // With numberOfLines 0, sizeThatFits keeps the 120 width but ignores the 10 height, returning
    // the full wrapped height.
    EXPECT_EQ(label->sizeThatFits(CGSizeMake(120, 10)).height, all) << "height is no limit when fitting";
}

TEST_F(UILabelTest, AdjustsFontSizeDownToItsMinimum) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 30));
    label->setFont(UIFont::systemFontOfSize(20));
    label->setText("A rather long caption for a small label");
    // Without shrinking, the actual size is the font's own 20.
    EXPECT_EQ(label->actualFontSize(), 20);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
    EXPECT_EQ(label->actualFontSize(), 12) << "the text never fits, so the minimum holds";
    label->setText("Short words");
    const CGFloat size = label->actualFontSize();
    // Short text shrinks less: the size lies above the minimum and at most 20, and the text's
    // width at that size fits the 100-point label with one point of slack.
    EXPECT_GT(size, 12);
    EXPECT_LE(size, 20);
    EXPECT_LE(sizeWithFont("Short words", UIFont::systemFontOfSize(size)).width, 101);
}

TEST_F(UILabelTest, AttributedTextKeepsItsOwnAttributesAndTakesTheLabelsElsewhere) {
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(10));
    auto text = NSMutableAttributedString::create("big small");
    // Only the first three characters, big, get a 30-point font; index 5 lies in small.
    text->addAttribute(NSFontAttributeName, Value(UIFont::systemFontOfSize(30)), CFRangeMake(0, 3));
    label->setAttributedText(text);
    EXPECT_EQ(label->text(), "big small");
    auto shown = label->displayedText();
    EXPECT_EQ(shown->attributeAtIndex(NSFontAttributeName, 0).objectAs<UIFont>()->pointSize(), 30);
    // Characters without attributes of their own take the label's 10-point font, and their
    // foreground colour is black.
    EXPECT_EQ(shown->attributeAtIndex(NSFontAttributeName, 5).objectAs<UIFont>()->pointSize(), 10);
    EXPECT_TRUE(shown->attributeAtIndex(NSForegroundColorAttributeName, 5).objectAs<UIColor>()->isEqual(
        *UIColor::blackColor()));
    label->setText("plain");
    // Setting plain text drops the attributed text.
    EXPECT_EQ(label->attributedText(), nullptr);
}

TEST_F(UILabelTest, DrawsItsTextCentredVertically) {
    auto window = makeKeyWindow();
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 100));
    label->setFont(UIFont::boldSystemFontOfSize(30));
    label->setText("MMMM");
    label->setTextColor(UIColor::blackColor());
    window->addSubview(label);
    auto image = label->snapshotImage();
    ASSERT_TRUE(image);
    // Snapshots may be drawn at a scale above 1, so point rows and columns are multiplied by it
    // before pixels are read.
    const int scale = int(image->scale());
    auto darkInRow = [&](int y) {
        for (int x = 0; x < 200 * scale; ++x)
            if ((pixelAt(*image, x, y * scale) & 0xFF) < 0x80) return true;
        return false;
    };
    // Text of 30 points centred in a 100-point label leaves rows 5 and 95 blank, while the middle
    // row, 50, has ink.
    EXPECT_FALSE(darkInRow(5));
    EXPECT_TRUE(darkInRow(50));
    EXPECT_FALSE(darkInRow(95));
}

TEST_F(UILabelTest, LastLineEndsAsTheLineBreakModeSays) {
    auto window = makeKeyWindow();
    struct Row {
        const char* name;
        NSLineBreakMode mode;
    };
    const Row rows[] = {{"head", NSLineBreakByTruncatingHead},
                        {"middle", NSLineBreakByTruncatingMiddle},
                        {"tail", NSLineBreakByTruncatingTail},
                        {"clip", NSLineBreakByClipping}};
    std::vector<std::shared_ptr<UIImage>> drawn;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 120, 30));
        label->setFont(UIFont::systemFontOfSize(16));
        label->setText("Beginning, a long middle part, and the end");
        label->setLineBreakMode(row.mode);
        window->addSubview(label);
        // In every mode the single line stays within the 120-point width.
        EXPECT_LE(label->textRectForBounds(label->bounds(), 1).size.width, 120);
        drawn.push_back(label->snapshotImage());
    }
    // Each mode shows a different part of the text.
    for (std::size_t a = 0; a < drawn.size(); ++a)
        for (std::size_t b = a + 1; b < drawn.size(); ++b) {
            // Every pair of snapshots is compared pixel by pixel over the first image's size,
            // which all images share because each label is 120 by 30; a pair drawn identically
            // fails.
            int differing = 0;
            const int w = int(drawn[a]->size().width * drawn[a]->scale());
            const int h = int(drawn[a]->size().height * drawn[a]->scale());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) differing += pixelAt(*drawn[a], x, y) != pixelAt(*drawn[b], x, y);
            EXPECT_GT(differing, 0) << rows[a].name << " and " << rows[b].name;
        }
}
