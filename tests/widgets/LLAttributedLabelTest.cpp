/*
 * Checks LLAttributedLabel through its public calls: how plain text takes the label's font,
 * colour, alignment and inset attributes, when the framesetter is rebuilt, the text rectangle,
 * size fitting, truncation, hit testing, link lookup and the link look under a tint. Drawing tests
 * render into image contexts or a headless window screenshot and find ink by pixel, with
 * heightOfLines as the reference line height. A fixture with a window and delegate callbacks
 * drives taps and hand-made touches on a URL link and an address link. Further tests cover link
 * detection off the main thread when the text changes, and archiving through an in-memory coder.
 */
#include "widgets/link_label/LLAttributedLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/VirtualClock.h"
#include "tests/widgets/WidgetTestSupport.h"

namespace {

// Every label here uses Lato-Regular, so heightOfLines, measured in the same face at 16 points,
// matches the labels' layout.
std::shared_ptr<UIFont> regular(CGFloat size) { return UIFont::fontWithName("Lato-Regular", size); }

// lines goes straight to setNumberOfLines; tests pass 0 where they want no line limit, as the
// unlimited label in SizeFittingTable does.
std::shared_ptr<LLAttributedLabel> makeLabel(CGRect frame, const std::string& text, long lines = 0) {
    auto label = std::make_shared<LLAttributedLabel>(frame);
    label->setFont(regular(16));
    label->setNumberOfLines(lines);
    label->setText(text);
    return label;
}

// The height of `lines` lines of 16-point text, as the framesetter lays them out.
CGFloat heightOfLines(int lines) {
    // Joins "x" with newlines, so 3 gives three lines of x and the height includes the gaps
    // between lines; 1000 by 1000 leaves room for the text, and ceil rounds up to whole points so
    // the result can be compared exactly with label sizes.
    std::string text = "x";
    for (int i = 1; i < lines; ++i) text += "\nx";
    auto framesetter = CTFramesetter::createWithAttributedString(
        *NSAttributedString::create(text, {{kCTFontAttributeName, Value(regular(16))}}));
    return std::ceil(framesetter->suggestFrameSizeWithConstraints(CFRangeMake(0, 0), CGSizeMake(1000, 1000)).height);
}

// A coder that keeps what is written in memory, as the label's archive keys.
class MemoryCoder final : public NSCoder {
public:
    // Each encode stores a Value under its key, and a later write to the same key replaces the
    // earlier one; every decode reads back through lookup.
    void encodeObject(const Value& object, std::string_view key) override { values[std::string(key)] = object; }
    void encodeBool(bool value, std::string_view key) override { values[std::string(key)] = Value(value); }
    void encodeInt64(int64_t value, std::string_view key) override { values[std::string(key)] = Value(value); }
    void encodeDouble(double value, std::string_view key) override { values[std::string(key)] = Value(value); }
    bool containsValueForKey(std::string_view key) const override { return values.count(std::string(key)) > 0; }
    Value decodeObjectForKey(std::string_view key) override { return lookup(key); }
    bool decodeBoolForKey(std::string_view key) override { return lookup(key).boolValue(); }
    int64_t decodeInt64ForKey(std::string_view key) override { return lookup(key).integerValue(); }
    double decodeDoubleForKey(std::string_view key) override { return lookup(key).doubleValue(); }
    // Keeps the last error it was given so that error() can return it.
    void failWithError(std::shared_ptr<NSError> error) override { failure = std::move(error); }
    std::shared_ptr<NSError> error() const override { return failure; }

    // Uses find rather than operator[], so reading a missing key returns an empty Value and never
    // adds an entry to the map.
    Value lookup(std::string_view key) const {
        auto found = values.find(std::string(key));
        return found == values.end() ? Value() : found->second;
    }
    std::map<std::string, Value> values;
    std::shared_ptr<NSError> failure;
};

}  // namespace

TEST(LLAttributedLabel, PlainTextTakesTheLabelAttributesAndAttributedTextIsKept) {
    auto label = std::make_shared<LLAttributedLabel>(CGRectMake(0, 0, 200, 50));
    label->setFont(regular(16));
    label->setTextColor(UIColor::redColor());
    label->setTextAlignment(NSTextAlignmentRight);
    label->setLeading(3);
    // Insets of 1, 2, 3 and 4 (top, left, bottom, right) become paragraph spacing before 1,
    // first-line head indent 2, paragraph spacing 3 and tail indent -4, and leading 3 becomes line
    // spacing, as the checks below show.
    label->setTextInsets(UIEdgeInsets{1, 2, 3, 4});
    label->setText("hello");
    const ValueDictionary& attributes = label->attributedText()->attributesAtIndex(0);
    EXPECT_TRUE(attributes.find(kCTFontAttributeName)->objectAs<UIFont>()->isEqual(*regular(16)));
    EXPECT_TRUE(attributes.find(kCTForegroundColorAttributeName)->objectAs<UIColor>()->isEqual(*UIColor::redColor()));
    auto style = attributes.find(kCTParagraphStyleAttributeName)->objectAs<NSParagraphStyle>();
    EXPECT_EQ(style->alignment(), NSTextAlignmentRight);
    EXPECT_EQ(style->lineSpacing(), 3);
    EXPECT_EQ(style->paragraphSpacingBefore(), 1);
    EXPECT_EQ(style->paragraphSpacing(), 3);
    EXPECT_EQ(style->firstLineHeadIndent(), 2);
    EXPECT_EQ(style->tailIndent(), -4);
    EXPECT_EQ(label->text(), "hello");

    // Attributed text set directly must compare equal to what was passed, so the label adds none
    // of its own font or colour to it.
    auto own = NSAttributedString::create("own", {{"custom", Value(1)}});
    label->setText(own);
    EXPECT_TRUE(label->attributedText()->isEqualToAttributedString(*own));
}

TEST(LLAttributedLabel, CopyPutsThePlainTextOnThePasteboard) {
    auto label = makeLabel(CGRectMake(0, 0, 200, 50), "to be copied");
    // The label offers copy but not paste.
    EXPECT_TRUE(label->canPerformAction("copy:"));
    EXPECT_FALSE(label->canPerformAction("paste:"));
    label->copy();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "to be copied");
}

TEST(LLAttributedLabel, TheSameTextOrColourObjectKeepsTheLayout) {
    auto label = makeLabel(CGRectMake(0, 0, 200, 50), "hello");
    // The framesetter's identity shows whether the layout was rebuilt: a copy of the text and the
    // same colour object keep it, while an equal colour in a new object replaces it.
    auto first = label->framesetter();
    label->setAttributedText(label->attributedText()->copy());
    EXPECT_EQ(label->framesetter(), first);
    label->setTextColor(label->textColor());
    EXPECT_EQ(label->framesetter(), first);
    label->setTextColor(UIColor::colorWithRed(0, 0, 0, 1));  // equal, but another object
    EXPECT_NE(label->framesetter(), first);
}

TEST(LLAttributedLabel, TextRectangleTable) {
    // The y check runs only for 16-point rows because `one` is measured at that size. The height
    // stays at the bounds' 100 for every alignment, and in the last row 30-high bounds under a
    // 20-point font grow to 2 × 20 = 40. If one were 20, centre y would be floor(80 / 2) = 40 and
    // bottom y would be 80.
    const CGFloat one = heightOfLines(1);
    struct Row {
        const char* name;
        LLVerticalAlignment alignment;
        CGFloat boundsHeight;
        CGFloat fontSize;
        CGFloat expectedY;
        CGFloat expectedHeight;
    };
    const Row rows[] = {
        {"centre", LLVerticalAlignmentCenter, 100, 16, std::floor((100 - one) / 2), 100},
        {"top", LLVerticalAlignmentTop, 100, 16, 0, 100},
        {"bottom", LLVerticalAlignmentBottom, 100, 16, 100 - one, 100},
        // Twice the point size when the bounds are lower than that.
        {"short bounds grow", LLVerticalAlignmentTop, 30, 20, 0, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = std::make_shared<LLAttributedLabel>(CGRectMake(0, 0, 300, row.boundsHeight));
        label->setFont(regular(row.fontSize));
        label->setVerticalAlignment(row.alignment);
        label->setText(row.fontSize == 16 ? "x" : "x");
        const CGRect rect = label->textRectForBounds(label->bounds(), 0);
        if (row.fontSize == 16) {
            EXPECT_EQ(rect.origin.y, row.expectedY);
        }
        EXPECT_EQ(rect.size.height, row.expectedHeight);
        EXPECT_EQ(rect.size.width, 300);
    }
}

TEST(LLAttributedLabel, SizeFittingTable) {
    const std::string fiveLines = "one\ntwo\nthree\nfour\nfive";
    auto unlimited = makeLabel(CGRectMake(0, 0, 300, 50), fiveLines, 0);
    auto two = makeLabel(CGRectMake(0, 0, 300, 50), fiveLines, 2);
    // With no line limit the five lines take heightOfLines(5); a limit of 2 cuts the height to two
    // lines although the text has five.
    EXPECT_EQ(unlimited->sizeThatFits(CGSizeMake(300, 0)).height, heightOfLines(5));
    EXPECT_EQ(two->sizeThatFits(CGSizeMake(300, 0)).height, heightOfLines(2));

    // One line: the unconstrained single-line width, whatever width is offered.
    const std::string longLine = "a single line that is wider than forty points";
    auto single = makeLabel(CGRectMake(0, 0, 40, 50), longLine, 1);
    // The label is offered 40 points, yet the single line reports its full width of over 200; the
    // static call on the same text returns the same size, and on null text it returns zero.
    const CGSize singleSize = single->sizeThatFits(CGSizeMake(40, 0));
    EXPECT_GT(singleSize.width, 200);
    EXPECT_EQ(singleSize.height, heightOfLines(1));
    EXPECT_EQ(LLAttributedLabel::sizeThatFitsAttributedString(single->attributedText(), CGSizeMake(40, 0), 1),
              singleSize);
    EXPECT_EQ(LLAttributedLabel::sizeThatFitsAttributedString(nullptr, CGSizeMake(40, 0), 1), CGSizeMake(0, 0));
}

TEST(LLAttributedLabel, TruncationTable) {
    struct Row {
        const char* name;
        std::string text;
        long lines;
        NSLineBreakMode mode;
        std::string token;
        bool truncated;
        const char* tokenAt;  // "start", "middle" or "end"
    };
    // Three alphabets joined by spaces, far wider than the 200-point label, so a single line has
    // to be cut.
    const std::string wide = "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz";
    const Row rows[] = {
        {"middle of one line", wide, 1, NSLineBreakByTruncatingMiddle, "", true, "middle"},
        {"head of one line", wide, 1, NSLineBreakByTruncatingHead, "", true, "start"},
        {"tail of one line", wide, 1, NSLineBreakByTruncatingTail, "", true, "end"},
        {"head over several lines cuts the tail", "one\ntwo\nthree\nfour\nfive", 3, NSLineBreakByTruncatingHead, "",
         true, "end"},
        {"a custom token", wide, 1, NSLineBreakByTruncatingTail, "[more]", true, "end"},
        {"text that fits is not cut", "short", 1, NSLineBreakByTruncatingTail, "", false, ""},
        {"clipping never cuts", wide, 1, NSLineBreakByClipping, "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = std::make_shared<LLAttributedLabel>(CGRectMake(0, 0, 200, 100));
        label->setFont(regular(16));
        label->setNumberOfLines(row.lines);
        label->setLineBreakMode(row.mode);
        label->setTruncationTokenString(row.token);
        label->setText(row.text);
        // The frame and the cut last line are built from the rendered text and the text rectangle
        // for the row's line count; a null line means nothing was cut.
        const CGRect rect = label->textRectForBounds(label->bounds(), row.lines);
        auto text = label->renderedAttributedText();
        auto frame = label->framesetter()->createFrame(CFRangeMake(0, text->length()), rect);
        auto line = label->truncatedLastLine(frame, text, CFRangeMake(0, text->length()), rect);
        ASSERT_EQ(line != nullptr, row.truncated);
        if (!line) continue;
        // An empty token string means the default ellipsis, U+2026, is the token looked for.
        const std::string token = row.token.empty() ? "\u2026" : row.token;
        const CFRange range = line->stringRange();
        const std::string shown = line->source()->substringWithRange(range);
        // The cut line must fit the label's 200-point width, with half a point of slack.
        EXPECT_LE(line->typographicBounds(nullptr, nullptr, nullptr), 200.5);
        const std::size_t at = shown.find(token);
        ASSERT_NE(at, std::string::npos) << shown;
        // tokenAt gives where the token sits in the shown line: at index 0, ending at the end of
        // the line, or with text on both sides.
        if (std::string(row.tokenAt) == "start") {
            EXPECT_EQ(at, 0u) << shown;
        }
        if (std::string(row.tokenAt) == "end") {
            EXPECT_EQ(at + token.size(), shown.size()) << shown;
        }
        if (std::string(row.tokenAt) == "middle") {
            EXPECT_GT(at, 0u) << shown;
            EXPECT_LT(at + token.size(), shown.size()) << shown;
        }
        // The token never follows a line break.
        EXPECT_EQ(shown.find("\n"), std::string::npos) << shown;
    }
}

TEST(LLAttributedLabel, HitTestingTable) {
    // Two lines at the top of the label: "first line" and "second".
    auto label = makeLabel(CGRectMake(0, 0, 300, 100), "first line\nsecond", 0);
    label->setVerticalAlignment(LLVerticalAlignmentTop);
    // Half the height of two lines is one line's height; the rows aim at the middle of a line, for
    // example y = lineHeight × 1.5 for the second line.
    const CGFloat lineHeight = heightOfLines(2) / 2;
    const CGFloat firstWidth = label->sizeThatFits(CGSizeMake(300, 0)).width;
    struct Row {
        const char* name;
        CGPoint point;
        std::size_t expected;
    };
    // Index 11 is the "s" of "second": "first line" fills indices 0 to 9 and the newline is index
    // 10.
    const Row rows[] = {
        {"start of the first line", CGPointMake(1, lineHeight / 2), 0},
        {"start of the second line", CGPointMake(1, lineHeight * 1.5), 11},
        {"outside the bounds", CGPointMake(-5, 5), NSNotFound},
        {"right of the first line", CGPointMake(firstWidth + 20, lineHeight / 2), NSNotFound},
        {"below the last line", CGPointMake(1, lineHeight * 2 + 20), NSNotFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(label->characterIndexAtPoint(row.point), row.expected);
    }
}

TEST(LLAttributedLabel, NewerLinksWinOnSharedCharacters) {
    auto label = makeLabel(CGRectMake(0, 0, 300, 100), "overlapping links");
    // The links cover indices 0 to 10 and 5 to 16 of the 17 characters; index 7 lies in both and
    // goes to the later link, and index 17 lies past the end of the text.
    label->addLinkToURL(NSURL::URLWithString("https://a.example/"), NSMakeRange(0, 11));
    label->addLinkToURL(NSURL::URLWithString("https://b.example/"), NSMakeRange(5, 12));
    EXPECT_EQ(label->linkAtCharacterIndex(2)->URL()->absoluteString(), "https://a.example/");
    EXPECT_EQ(label->linkAtCharacterIndex(7)->URL()->absoluteString(), "https://b.example/");
    EXPECT_EQ(label->linkAtCharacterIndex(17), nullptr);
    // The links take the link look.
    EXPECT_TRUE(label->attributedText()->attributeAtIndex(kCTUnderlineStyleAttributeName, 0).boolValue());
}

TEST(LLAttributedLabel, AGreyTintGivesLinksTheInactiveLook) {
    auto label = makeLabel(CGRectMake(0, 0, 300, 100), "a link here");
    label->addLinkToURL(NSURL::URLWithString("https://a.example/"), NSMakeRange(2, 4));
    // Reads the foreground colour stored at an index of the label's attributed text.
    auto colourAt = [&](CFIndex index) {
        return label->attributedText()->attributeAtIndex(kCTForegroundColorAttributeName, index).objectAs<UIColor>();
    };
    // A grey tint gives the link grey and no underline; a coloured tint gives it blue and its
    // underline back. Index 3 is inside the link at 2 to 5, and index 0 is outside it.
    label->setTintColor(UIColor::colorWithWhite(0.5, 1));
    EXPECT_TRUE(colourAt(3)->isEqual(*UIColor::grayColor()));
    EXPECT_FALSE(label->attributedText()->attributeAtIndex(kCTUnderlineStyleAttributeName, 3).boolValue());
    label->setTintColor(UIColor::colorWithRed(0, 0.5, 1, 1));
    EXPECT_TRUE(colourAt(3)->isEqual(*UIColor::blueColor()));
    EXPECT_TRUE(label->attributedText()->attributeAtIndex(kCTUnderlineStyleAttributeName, 3).boolValue());
    EXPECT_TRUE(colourAt(0)->isEqual(*UIColor::blackColor()));  // text outside the link keeps its colour
}

TEST(LLAttributedLabel, ShrinkingToFitChangesTheFontsOnlyForTheDrawing) {
    auto label = makeLabel(CGRectMake(0, 0, 100, 30), "a line far wider than one hundred points", 1);
    label->setAdjustsFontSizeToFitWidth(true);
    auto before = label->attributedText();
    auto context = CGContext::createImageContext(CGSizeMake(100, 30), false, 1);
    UIGraphicsPushContext(context);
    label->drawTextInRect(label->bounds());
    UIGraphicsPopContext();
    // After drawing a 100-wide single line with fitting on, the stored text is the same object and
    // still 16 points, so any shrinking was kept to the drawing.
    EXPECT_EQ(label->attributedText(), before);
    EXPECT_EQ(label->attributedText()->attributeAtIndex(kCTFontAttributeName, 0).objectAs<UIFont>()->pointSize(), 16);
}

namespace {

// The rows of the first and last pixel with ink of a label drawn alone on a
// transparent image; {-1, -1} when nothing was drawn.
std::pair<int, int> inkRows(LLAttributedLabel& label) {
    // Draws at scale 1 on a transparent context, so image rows are points. Each row is scanned
    // left to right for a pixel whose lowest RGBA byte is above 64; the break ends only that row's
    // scan, first keeps the topmost row with ink and second the last one found.
    const CGSize size = label.bounds().size;
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    label.drawTextInRect(label.bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    std::pair<int, int> rows{-1, -1};
    // A null image returns {-1, -1}, the same as a drawing with no ink.
    if (!image) return rows;
    for (int y = 0; y < int(size.height); ++y)
        for (int x = 0; x < int(size.width); ++x)
            if ((pixelRGBA(*image, x, y) & 0xFF) > 64) {
                if (rows.first < 0) rows.first = y;
                rows.second = y;
                break;
            }
    return rows;
}

}  // namespace

// The text lands where the vertical alignment says, and a touch on the ink
// finds its characters.
TEST(LLAttributedLabelDrawing, VerticalAlignmentMovesTheInk) {
    // The label is 60 points high with one line. Top alignment gives the reference ink, and each
    // alignment must move all of the ink by the text rectangle's y from TextRectangleTable: with a
    // 20-point line that would be 20 for centre and 40 for bottom.
    constexpr CGFloat kHeight = 60;
    const CGFloat one = heightOfLines(1);
    auto label = makeLabel(CGRectMake(0, 0, 200, kHeight), "Hxg", 1);
    label->setVerticalAlignment(LLVerticalAlignmentTop);
    const auto top = inkRows(*label);
    ASSERT_GE(top.first, 0);
    EXPECT_LT(top.second, one) << "top: the ink stays within the first line's height";

    struct Row {
        const char* name;
        LLVerticalAlignment alignment;
        int shift;  // below the top-aligned ink
    };
    const Row rows[] = {
        {"top", LLVerticalAlignmentTop, 0},
        {"centre", LLVerticalAlignmentCenter, int(std::floor((kHeight - one) / 2))},
        {"bottom", LLVerticalAlignmentBottom, int(kHeight - one)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        label->setVerticalAlignment(row.alignment);
        const auto ink = inkRows(*label);
        EXPECT_EQ(ink.first, top.first + row.shift);
        EXPECT_EQ(ink.second, top.second + row.shift);
        // The ink's middle row is used as a y that must hit a character at x 4.
        const CGFloat middle = (ink.first + ink.second) / 2.0;
        EXPECT_NE(label->characterIndexAtPoint(CGPointMake(4, middle)), std::size_t(NSNotFound));
    }
}

class LLAttributedLabelTouchTest : public ::testing::Test {
protected:
    // The label sits at 100, 100 in the window and is top-aligned so its one line starts at the
    // label's top, which pointOver relies on. The URL link covers "Terms" (indices 0 to 4) and the
    // address link covers "privacy" (10 to 16); each delegate callback records its kind in
    // selected.
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::whiteColor());
        label = makeLabel(CGRectMake(100, 100, 400, 40), "Terms and privacy and more text here", 1);
        label->setVerticalAlignment(LLVerticalAlignmentTop);
        window->addSubview(label);
        window->makeKeyAndVisible();
        delegate->didSelectLinkWithURL = [this](LLAttributedLabel&, const std::shared_ptr<NSURL>& url) {
            selected.push_back("url " + url->absoluteString());
        };
        delegate->didSelectLinkWithAddress = [this](LLAttributedLabel&, const Value& components) {
            selected.push_back("address " + components["type"].stringValue());
        };
        label->setDelegate(delegate);
        label->addLinkToURL(NSURL::URLWithString("https://example.org/terms"), NSMakeRange(0, 5));
        label->addLinkToAddress(Value::dictionary({{"type", Value("privacy")}}), NSMakeRange(10, 7));
    }
    void TearDown() override { window->setHidden(true); }

    // Window point over the given character of the label's one line.
    CGPoint pointOver(std::size_t index) {
        // Lays the rendered text out as one line to get a character's x offset; 2 points past it
        // lands on that character, and y is half a line below the label's top at 100.
        auto line = CTLine::createWithAttributedString(label->renderedAttributedText());
        const CGFloat x = line->offsetForStringIndex(CFIndex(index)) + 2;
        return CGPointMake(100 + x, 100 + heightOfLines(1) / 2);
    }

    VirtualClock clock;
    HeadlessDriver driver;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<LLAttributedLabel> label;
    std::shared_ptr<LLAttributedLabelDelegate> delegate = std::make_shared<LLAttributedLabelDelegate>();
    std::vector<std::string> selected;
};

TEST_F(LLAttributedLabelTouchTest, ATapOnALinkReachesTheDelegateForItsType) {
    // Index 1 is inside "Terms" and index 12 is inside "privacy"; after both taps no link is left
    // active.
    driver.tap(pointOver(1));
    driver.tap(pointOver(12));
    EXPECT_EQ(selected, (std::vector<std::string>{"url https://example.org/terms", "address privacy"}));
    EXPECT_EQ(label->activeLink(), nullptr);
}

TEST_F(LLAttributedLabelTouchTest, WithoutTheTypesCallbackTheLinkItselfIsReported) {
    // With the address callback cleared, the label reports through the text-checking-result
    // callback instead, passing the link itself with its address type.
    delegate->didSelectLinkWithAddress = nullptr;
    NSTextCheckingResultPtr reported;
    delegate->didSelectLinkWithTextCheckingResult = [&](LLAttributedLabel&, const NSTextCheckingResultPtr& link) {
        reported = link;
    };
    driver.tap(pointOver(12));
    ASSERT_NE(reported, nullptr);
    EXPECT_EQ(reported->resultType(), NSTextCheckingTypeAddress);
}

TEST_F(LLAttributedLabelTouchTest, TheActiveLookShowsWhileTouchedAndLeavingTheLinkTellsNobody) {
    auto touch = std::make_shared<UITouch>();
    touch->setWindow(window);
    touch->setView(label);
    touch->setLocationInWindow(pointOver(1));
    // Touch calls are made by hand so the state between began, moved and ended can be checked: the
    // pressed link shows red, turns back to blue when the touch moves to index 30 in "text",
    // outside both links, and ending the touch there selects nothing.
    label->touchesBegan({touch}, nullptr);
    ASSERT_NE(label->activeLink(), nullptr);
    EXPECT_TRUE(label->attributedText()
                    ->attributeAtIndex(kCTForegroundColorAttributeName, 1)
                    .objectAs<UIColor>()
                    ->isEqual(*UIColor::redColor()));
    touch->setLocationInWindow(pointOver(30));
    label->touchesMoved({touch}, nullptr);
    EXPECT_EQ(label->activeLink(), nullptr);
    EXPECT_TRUE(label->attributedText()
                    ->attributeAtIndex(kCTForegroundColorAttributeName, 1)
                    .objectAs<UIColor>()
                    ->isEqual(*UIColor::blueColor()));
    label->touchesEnded({touch}, nullptr);
    EXPECT_TRUE(selected.empty());
}

TEST_F(LLAttributedLabelTouchTest, NewTextDuringATouchOnALinkSurvivesTheTouchsEnd) {
    auto touch = std::make_shared<UITouch>();
    touch->setWindow(window);
    touch->setView(label);
    touch->setLocationInWindow(pointOver(1));
    label->touchesBegan({touch}, nullptr);
    // The text is replaced in the middle of a touch; ending the touch must neither bring back the
    // old text nor report the link that was pressed.
    label->setText("replaced");
    label->touchesEnded({touch}, nullptr);
    EXPECT_EQ(label->attributedText()->string(), "replaced");
    EXPECT_TRUE(selected.empty());
}

TEST(LLAttributedLabelDetection, FindsLinksInTheBackgroundAndDropsThemForAChangedText) {
    auto label = std::make_shared<LLAttributedLabel>(CGRectMake(0, 0, 300, 40));
    // Detection finishes off the main thread, so the test spins the main run loop until the found
    // link appears at index 6, just after "visit ".
    label->setEnabledTextCheckingTypes(NSTextCheckingTypeLink);
    label->setText("visit www.example.org");
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !label->links().empty(); }));
    EXPECT_EQ(label->links()[0]->range().location, 6u);

    // Texts replaced at once: only the last one's links may arrive.
    for (int i = 0; i < 20; ++i) label->setText("mail a" + std::to_string(i) + "@example.org");
    label->setText("nothing to find here");
    auto done = std::make_shared<bool>(false);
    // The detection tasks run before a task queued behind them on the same queues.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [done] {
        dispatch_async(dispatch_get_main_queue(), [done] { *done = true; });
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return *done; }));
    spinMainRunLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(label->links().empty());
}

TEST(LLAttributedLabelArchive, RoundTripOfTheSettingsAndDefaultsForMissingKeys) {
    auto label = makeLabel(CGRectMake(0, 0, 300, 40), "archived text");
    label->setVerticalAlignment(LLVerticalAlignmentBottom);
    label->setEnabledTextCheckingTypes(NSTextCheckingTypePhoneNumber);
    label->setLeading(2.5);
    label->setTextInsets(UIEdgeInsets{1, 2, 3, 4});
    label->setHighlightedShadowOffset(CGSizeMake(1, 2));
    label->setTruncationTokenString("...");
    // Encodes into memory, then builds a new label from the same coder and checks that each
    // setting came through.
    MemoryCoder coder;
    label->encodeWithCoder(coder);
    LLAttributedLabel restored(coder);
    EXPECT_EQ(restored.verticalAlignment(), LLVerticalAlignmentBottom);
    EXPECT_EQ(restored.enabledTextCheckingTypes(), NSTextCheckingTypePhoneNumber);
    EXPECT_EQ(restored.leading(), 2.5);
    EXPECT_EQ(restored.textInsets(), (UIEdgeInsets{1, 2, 3, 4}));
    EXPECT_EQ(restored.highlightedShadowOffset(), CGSizeMake(1, 2));
    EXPECT_EQ(restored.truncationTokenString(), "...");
    EXPECT_EQ(restored.attributedText()->string(), "archived text");
    EXPECT_EQ(restored.linkAttributes(), label->linkAttributes());

    // An archive with only "leading" restores that value and falls back to defaults for the rest:
    // centre alignment and non-empty link attributes.
    MemoryCoder sparse;
    sparse.values["leading"] = Value(1.0);
    LLAttributedLabel defaults(sparse);
    EXPECT_EQ(defaults.verticalAlignment(), LLVerticalAlignmentCenter);
    EXPECT_EQ(defaults.leading(), 1.0);
    EXPECT_FALSE(defaults.linkAttributes().empty());
}

TEST(LLAttributedLabelScreenshot, LinksBackgroundsAndStrikeOut) {
    VirtualClock clock;
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    window->setBackgroundColor(UIColor::whiteColor());
    auto label = std::make_shared<LLAttributedLabel>(CGRectMake(50, 100, 500, 60));
    label->setFont(UIFont::fontWithName("Lato-Regular", 24));
    label->setVerticalAlignment(LLVerticalAlignmentTop);
    // The block edits the text before it is set: a fill behind "now" (indices 15 to 17) and a
    // strike-out through "Read" (0 to 3); the link then covers "terms" (9 to 13).
    label->setText("Read the terms now", [](std::shared_ptr<NSMutableAttributedString> text) {
        text->addAttribute(kLLBackgroundFillColorAttributeName, Value(UIColor::colorWithRed(1, 0.9, 0.2, 1)),
                           CFRangeMake(15, 3));
        text->addAttribute(kLLStrikeOutAttributeName, Value(true), CFRangeMake(0, 4));
        return text;
    });
    label->addLinkToURL(NSURL::URLWithString("https://example.org/terms"), NSMakeRange(9, 5));
    window->addSubview(label);
    window->makeKeyAndVisible();

    auto shot = HeadlessHost::screenshot(1);
    ASSERT_NE(shot, nullptr);
    HeadlessHost::writeScreenshot(screenshotFolder() + "/link-label.png", 1);
    window->setHidden(true);

    // Lays the rendered text out again as one line to map indices to x; the label is at 50, 100
    // and top-aligned, so the baseline is 100 plus the ascent.
    auto line = CTLine::createWithAttributedString(label->renderedAttributedText());
    CGFloat ascent = 0, descent = 0;
    line->typographicBounds(&ascent, &descent, nullptr);
    const int baseline = int(100 + ascent);
    auto xOf = [&](CFIndex index) { return 50 + line->offsetForStringIndex(index); };
    // The link's underline is blue, just below the baseline.
    bool blueUnderline = false;
    // Searches the baseline row and the four rows below it, under the "e" of "terms" at index 10,
    // for blue within a tolerance of 60.
    for (int y = baseline; y <= baseline + 4 && !blueUnderline; ++y)
        blueUnderline = pixelNear(*shot, int(xOf(10)), y, 0x0000FFFF, 60);
    EXPECT_TRUE(blueUnderline);
    // The yellow background behind "now", above its letters' tops.
    EXPECT_TRUE(pixelNear(*shot, int(xOf(16)), 100 + 1, 0xFFE633FF, 30));
    // The strike-out runs through "Read" at mid height: black in the gap between "R" and "e".
    bool struck = false;
    // Scans from the top of the ascent down to the baseline, halfway between the x of index 0 and
    // index 4, for a near-black pixel.
    for (int y = baseline - int(ascent); y < baseline && !struck; ++y)
        struck = pixelNear(*shot, int((xOf(0) + xOf(4)) / 2), y, 0x000000FF, 40);
    EXPECT_TRUE(struck);
    // Beyond the text: white.
    EXPECT_TRUE(pixelNear(*shot, 530, 110, 0xFFFFFFFF));
}
