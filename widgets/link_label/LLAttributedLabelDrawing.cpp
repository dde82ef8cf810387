// LLAttributedLabel: drawing (font shrinking, shadows, highlight, truncation,
// run backgrounds and strike-outs).
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "widgets/link_label/LLAttributedLabel.h"

namespace {

// Word wrapping over several lines loses some width at each line's end.
constexpr CGFloat kMultilineWrapFactor = 1.1557273497909217;

CGColorRef colorOf(const Value& value) {
    if (auto color = value.objectAs<UIColor>()) return color->CGColor();
    if (auto color = value.objectAs<CGColor>()) return color;
    return nullptr;
}

// Padding is a dictionary of "top", "left", "bottom" and "right" numbers.
UIEdgeInsets insetsOf(const Value& value) {
    return UIEdgeInsets{value["top"].doubleValue(), value["left"].doubleValue(), value["bottom"].doubleValue(),
                        value["right"].doubleValue()};
}

// The x of a run's start within its line (its end for right-to-left runs).
CGFloat runOffset(const CTLine& line, const CTRun& run) {
    const CFRange range = run.stringRange();
    const CFIndex index = run.status() & kCTRunStatusRightToLeft ? range.location + range.length : range.location;
    return line.offsetForStringIndex(index);
}

}  // namespace

void LLAttributedLabel::drawTextInRect(CGRect rect) {
    if (!attributedText_) {
        UILabel::drawTextInRect(rect);
        return;
    }
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;

    // Shrink every font to fit the available width for this drawing only.
    std::shared_ptr<NSAttributedString> keptText;
    // Shrinking happens only when the label adjusts its font size and has a fixed line count. A
    // line count of 0 (unlimited) skips it, and so does text that already fits.
    if (adjustsFontSizeToFitWidth() && numberOfLines() > 0) {
        CGFloat textWidth =
            sizeThatFits(numberOfLines() > 1 ? CGSizeMake(100000, 100000) : CGSizeMake(0, 0)).width;
        // The available width is the frame width times the line count, so all lines together are
        // treated as one long line. Example: a 100-wide frame with 3 lines offers 300.
        const CGFloat availableWidth = frame().size.width * CGFloat(numberOfLines());
        if (numberOfLines() > 1 && lineBreakMode() == NSLineBreakByWordWrapping) textWidth *= kMultilineWrapFactor;
        // Example: a 400-wide text against 300 available gives a scale of 0.75, so a 17 pt run
        // becomes floor(12.75) = 12 pt. The textWidth > 0 test guards the division.
        if (textWidth > availableWidth && textWidth > 0) {
            // The original text is kept here and put back after drawing. The shrunk copy goes
            // through setAttributedText so that layout and framesetter() see it.
            keptText = attributedText_;
            const CGFloat scale = availableWidth / textWidth;
            auto shrunk = attributedText_->mutableCopy();
            shrunk->enumerateAttributesInRange(
                CFRangeMake(0, shrunk->length()), [&](const ValueDictionary& attributes, CFRange range, bool*) {
                    const Value* value = attributes.find(kCTFontAttributeName);
                    auto runFont = value ? value->objectAs<UIFont>() : nullptr;
                    // Runs without a UIFont attribute keep their font. A run whose scaled font
                    // cannot be created also keeps its original size.
                    if (!runFont) return;
                    auto scaled = UIFont::fontWithName(runFont->fontName(), std::floor(runFont->pointSize() * scale));
                    if (scaled) shrunk->addAttribute(kCTFontAttributeName, Value(scaled), range);
                });
            setAttributedText(shrunk);
        }
    }

    // Core Text lays out with y growing upwards, so the context is moved down by the rectangle
    // height and mirrored. The state is saved first so the flip, text matrix and shadow end at
    // restoreGState.
    context->saveGState();
    context->setTextMatrix(CGAffineTransformIdentity);
    context->translateCTM(0, rect.size.height);
    context->scaleCTM(1, -1);

    const CFRange textRange = CFRangeMake(0, attributedText_->length());
    const CGRect textRect = textRectForBounds(rect, numberOfLines());
    // This moves the origin to the text rectangle's bottom corner in flipped space, which applies
    // the vertical alignment. Example: rect height 100, text rect y 20 and height 40 give an
    // offset of 100 - 20 - 40 = 40.
    context->translateCTM(rect.origin.x, rect.size.height - textRect.origin.y - textRect.size.height);

    // The else branch runs when the label is highlighted or has no shadowColor. So a set
    // highlighted shadow is also used for an unhighlighted label that lacks a normal shadow
    // colour.
    if (shadowColor() && !isHighlighted()) {
        context->setShadowWithColor(shadowOffset(), shadowRadius_, shadowColor()->CGColor());
    } else if (highlightedShadowColor_) {
        context->setShadowWithColor(highlightedShadowOffset_, highlightedShadowRadius_,
                                    highlightedShadowColor_->CGColor());
    }

    // Highlighting recolours the whole rendered text. It lays this out with a separate cached
    // framesetter, which is built once and reused until framesetter() finds the layout stale.
    if (highlightedTextColor() && isHighlighted()) {
        auto highlighted = renderedAttributedText()->mutableCopy();
        highlighted->addAttribute(kCTForegroundColorAttributeName, Value(highlightedTextColor()),
                                  CFRangeMake(0, highlighted->length()));
        framesetter();  // a stale layout drops the old highlight layout first
        if (!highlightFramesetter_) highlightFramesetter_ = CTFramesetter::createWithAttributedString(*highlighted);
        drawFramesetter(highlightFramesetter_, highlighted, textRange, textRect, *context);
    } else {
        drawFramesetter(framesetter(), renderedAttributedText(), textRange, textRect, *context);
    }

    // The unscaled text comes back without a new layout or redraw.
    if (keptText) attributedText_ = keptText;
    // Restoring last keeps the flip, shadow and text matrix in effect for every draw call above.
    context->restoreGState();
}

// The frame is laid out, then run backgrounds are painted, then the lines, then strike-outs. This
// order keeps backgrounds behind the glyphs and strike lines over them.
void LLAttributedLabel::drawFramesetter(const CTFramesetterRef& framesetter,
                                        const std::shared_ptr<NSAttributedString>& text, CFRange textRange,
                                        CGRect rect, CGContext& context) {
    auto frame = framesetter->createFrame(textRange, rect);
    if (!frame) return;
    drawBackground(frame, rect, context);

    const auto& lines = frame->lines();
    const auto& origins = frame->lineOrigins();
    std::size_t count = lines.size();
    // A numberOfLines of 0 means no limit. Otherwise only that many lines are drawn, even when the
    // frame holds more.
    if (numberOfLines() > 0) count = std::min<std::size_t>(count, std::size_t(numberOfLines()));
    // This is computed once before the loop. Null means the last line is drawn as laid out.
    const CTLineRef truncated = truncatedLastLine(frame, text, textRange, rect);
    // Line origins are relative to the rectangle's corner, and the context
    // already stands there (drawTextInRect moved it by the vertical
    // alignment's offset): adding the rectangle's origin again would undo
    // the alignment and put every line at the top of the label.
    for (std::size_t i = 0; i < count; ++i) {
        const CGPoint origin = origins[i];
        if (i + 1 == count && truncated) {
            const NSTextAlignment alignment = textAlignment();
            // The truncated line is positioned by its own pen offset rather than the frame's line
            // origin. A flush of 1 is right, 0.5 is centre, and any other alignment draws as 0.
            // Example: an 80-wide line in a 100-wide rect, right aligned, gets offset 20.
            const CGFloat flush =
                alignment == NSTextAlignmentRight ? 1.0 : alignment == NSTextAlignmentCenter ? 0.5 : 0.0;
            const CGFloat penOffset = CGFloat(truncated->penOffsetForFlush(flush, rect.size.width));
            context.setTextPosition(penOffset, origin.y);
            truncated->draw(context);
        } else {
            context.setTextPosition(origin.x, origin.y);
            lines[i]->draw(context);
        }
    }
    // Strikes are drawn after every line so they sit over the glyphs.
    drawStrike(frame, rect, context);
}

// A rounded rectangle is filled and/or stroked behind each glyph run that carries a background
// fill or stroke colour. Runs with neither are skipped, and padding, corner radius and line width
// default to 0 when absent.
void LLAttributedLabel::drawBackground(const CTFrameRef& frame, CGRect rect, CGContext& context) {
    const auto& lines = frame->lines();
    const auto& origins = frame->lineOrigins();
    // With top alignment the boxes use the line origins unchanged. Any other alignment shifts them
    // by minus the y of the text rectangle within the label's bounds.
    const CGFloat verticalOffset =
        verticalAlignment_ == LLVerticalAlignmentTop ? 0 : -textRectForBounds(bounds(), numberOfLines()).origin.y;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = *lines[i];
        CGFloat lineAscent = 0, lineDescent = 0, lineLeading = 0;
        // The line's full width later caps each run box, so a padded run box is never wider than
        // its line.
        const CGFloat lineWidth = CGFloat(line.typographicBounds(&lineAscent, &lineDescent, &lineLeading));
        for (const auto& run : line.glyphRuns()) {
            const ValueDictionary& attributes = run->attributes();
            const Value* strokeValue = attributes.find(kLLBackgroundStrokeColorAttributeName);
            const Value* fillValue = attributes.find(kLLBackgroundFillColorAttributeName);
            const CGColorRef stroke = strokeValue ? colorOf(*strokeValue) : nullptr;
            const CGColorRef fill = fillValue ? colorOf(*fillValue) : nullptr;
            if (!stroke && !fill) continue;
            const Value* paddingValue = attributes.find(kLLBackgroundFillPaddingAttributeName);
            const UIEdgeInsets padding = paddingValue ? insetsOf(*paddingValue) : UIEdgeInsets{0, 0, 0, 0};
            const Value* radiusValue = attributes.find(kLLBackgroundCornerRadiusAttributeName);
            const Value* widthValue = attributes.find(kLLBackgroundLineWidthAttributeName);
            const CGFloat cornerRadius = radiusValue ? radiusValue->doubleValue() : 0;
            const CGFloat strokeWidth = widthValue ? widthValue->doubleValue() : 0;

            CGFloat ascent = 0, descent = 0, leading = 0;
            // The range (0, 0) measures the whole run.
            const CGFloat runWidth = CGFloat(run->typographicBounds(CFRangeMake(0, 0), &ascent, &descent, &leading));
            CGRect runBounds;
            // Example: a 50-wide run with left and right padding of 4 gives a 58-wide box that
            // starts 4 points before the run.
            runBounds.size.width = runWidth + padding.left + padding.right;
            runBounds.size.height = ascent + descent + padding.top + padding.bottom;
            runBounds.origin.x = rect.origin.x + origins[i].x + runOffset(line, *run) - padding.left;
            runBounds.origin.y = rect.origin.y + origins[i].y + verticalOffset - padding.bottom - descent;
            if (lineWidth < runBounds.size.width) runBounds.size.width = lineWidth;

            // The negative insets grow the box by 1 point on each side horizontally and 3
            // vertically. It is then pulled in by the stroke width on every side. Example: 58x20
            // with stroke width 2 becomes 60x26, then 56x22.
            const CGRect shape = CGRectInset(CGRectInset(runBounds, -1, -3), strokeWidth, strokeWidth);
            auto path = CGPath::createWithRoundedRect(shape, cornerRadius, cornerRadius);
            // The fill goes first so the stroke stays visible on top of it.
            context.setLineJoin(kCGLineJoinRound);
            if (fill) {
                context.setFillColorWithColor(fill);
                context.beginPath();
                context.addPath(*path);
                context.fillPath();
            }
            if (stroke) {
                context.setStrokeColorWithColor(stroke);
                context.beginPath();
                context.addPath(*path);
                context.strokePath();
            }
        }
    }
}

// A horizontal line is drawn through the vertical middle of each run whose strike-out attribute is
// true.
void LLAttributedLabel::drawStrike(const CTFrameRef& frame, CGRect rect, CGContext& context) {
    (void)rect;
    const auto& lines = frame->lines();
    const auto& origins = frame->lineOrigins();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = *lines[i];
        CGFloat lineAscent = 0, lineDescent = 0, lineLeading = 0;
        const CGFloat lineWidth = CGFloat(line.typographicBounds(&lineAscent, &lineDescent, &lineLeading));
        for (const auto& run : line.glyphRuns()) {
            const ValueDictionary& attributes = run->attributes();
            const Value* strike = attributes.find(kLLStrikeOutAttributeName);
            if (!strike || !strike->boolValue()) continue;
            CGFloat ascent = 0, descent = 0, leading = 0;
            CGRect runBounds;
            runBounds.size.width = CGFloat(run->typographicBounds(CFRangeMake(0, 0), &ascent, &descent, &leading));
            runBounds.size.height = ascent + descent;
            // No rectangle origin is added here. The coordinates match the line origins, which the
            // context already places at the text rectangle's corner.
            runBounds.origin.x = origins[i].x + runOffset(line, *run);
            runBounds.origin.y = origins[i].y - descent;
            if (lineWidth < runBounds.size.width) runBounds.size.width = lineWidth;

            const Value* superscript = attributes.find(kCTSuperscriptAttributeName);
            const long superscriptStyle = superscript ? long(superscript->integerValue()) : 0;
            // Style -1 raises the box by a quarter of the ascent, and style 1 lowers it by 0.47 of
            // the ascent. Example: ascent 12 with style -1 adds 3. Other styles leave the box as
            // is.
            if (superscriptStyle == -1)
                runBounds.origin.y += ascent * 0.25;
            else if (superscriptStyle == 1)
                runBounds.origin.y += ascent * -0.47;

            const Value* colorValue = attributes.find(kCTForegroundColorAttributeName);
            const CGColorRef color = colorValue ? colorOf(*colorValue) : nullptr;
            // The strike takes the run's foreground colour. It falls back to opaque black when
            // that colour is absent or neither a UIColor nor a CGColor.
            if (color)
                context.setStrokeColorWithColor(color);
            else
                context.setGrayStrokeColor(0, 1);
            auto labelFont = font();
            // The thickness comes from the label's font, not the run's font, and is 1 when the
            // label has no font.
            context.setLineWidth(labelFont ? labelFont->underlineThickness() : 1);
            // The y is rounded to a whole point. Example: box y 10 and height 13 give round(16.5)
            // = 17.
            const CGFloat y = std::round(runBounds.origin.y + runBounds.size.height / 2);
            context.beginPath();
            context.moveToPoint(runBounds.origin.x, y);
            context.addLineToPoint(runBounds.origin.x + runBounds.size.width, y);
            context.strokePath();
        }
    }
}

// This returns a replacement for the last visible line when a truncating break mode is set and
// text is cut off or overflows. Otherwise it returns null.
CTLineRef LLAttributedLabel::truncatedLastLine(const CTFrameRef& frame, const std::shared_ptr<NSAttributedString>& text,
                                               CFRange textRange, CGRect rect) const {
    const auto& lines = frame->lines();
    std::size_t count = lines.size();
    if (numberOfLines() > 0) count = std::min<std::size_t>(count, std::size_t(numberOfLines()));
    if (count == 0) return nullptr;
    const NSLineBreakMode mode = lineBreakMode();
    if (mode != NSLineBreakByTruncatingHead && mode != NSLineBreakByTruncatingTail &&
        mode != NSLineBreakByTruncatingMiddle)
        return nullptr;
    const CFRange lineRange = lines[count - 1]->stringRange();
    // A last line with an empty range at the start has nothing to truncate.
    if (lineRange.location == 0 && lineRange.length == 0) return nullptr;
    // A last line that reaches the end of the text is drawn as laid out,
    // unless it is wider than the rectangle: truncating modes keep a
    // paragraph on one line, which must then lose some of its text.
    const bool textGoesOn = lineRange.location + lineRange.length < textRange.location + textRange.length;
    const bool tooWide = lines[count - 1]->typographicBounds(nullptr, nullptr, nullptr) -
                             lines[count - 1]->trailingWhitespaceWidth() > rect.size.width + 0.5;
    if (!textGoesOn && !tooWide) return nullptr;

    // Several lines always lose their tail.
    const NSLineBreakMode truncation = count == 1 ? mode : NSLineBreakByTruncatingTail;
    CTLineTruncationType type = kCTLineTruncationEnd;
    // The position picks the character whose attributes the token borrows. Example: line range
    // 20+10 gives 29 for tail, 20 for head and 25 for middle.
    CFIndex position = lineRange.location + lineRange.length - 1;
    if (truncation == NSLineBreakByTruncatingHead) {
        type = kCTLineTruncationStart;
        position = lineRange.location;
    } else if (truncation == NSLineBreakByTruncatingMiddle) {
        type = kCTLineTruncationMiddle;
        position = lineRange.location + lineRange.length / 2;
    }
    // An empty custom token falls back to an ellipsis. Custom token attributes, when any are set,
    // replace the text's own attributes.
    const std::string tokenText = truncationTokenString_.empty() ? "\u2026" : truncationTokenString_;
    const ValueDictionary tokenAttributes =
        !truncationTokenStringAttributes_.empty() ? truncationTokenStringAttributes_ : text->attributesAtIndex(position);
    auto tokenLine = CTLine::createWithAttributedString(NSAttributedString::create(tokenText, tokenAttributes));

    auto lineText = text->attributedSubstringFromRange(lineRange)->mutableCopy();
    if (lineText->length() > 0) {
        // No gap before the token where the line ended a paragraph.
        const std::string last = lineText->substringWithRange(CFRangeMake(lineText->length() - 1, 1));
        if (last == "\n" || last == "\r" || last == "\u2028" || last == "\u2029")
            lineText->deleteCharactersInRange(CFRangeMake(lineText->length() - 1, 1));
    }
    // The token is appended before truncating. So a line that already fits the width still ends
    // with the token, which shows that text follows.
    lineText->appendAttributedString(*NSAttributedString::create(tokenText, tokenAttributes));
    auto truncated = CTLine::createWithAttributedString(lineText->copy())
                         ->createTruncatedLine(rect.size.width, type, tokenLine);
    // When no truncated line can be made, the token alone is drawn in place of the line.
    return truncated ? truncated : tokenLine;
}
