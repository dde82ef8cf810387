/*
 * Measures and draws plain text by wrapping it in a one-font attributed string. It then typesets
 * that string either as a single line or as lines wrapped at a width and placed within a height.
 * Single-line calls cut the line with createTruncatedLine only when the mode truncates and the
 * line is too wide. Multi-line drawing instead re-typesets the last placed line with all the
 * remaining text and cuts that. Widths compared against a limit exclude trailing whitespace.
 * Heights are the font's line height or the last placed line's extent. Every result is rounded up
 * with ceil, so 42.3 × 16.8 becomes 43 × 17.
 */
#include "platform/graphics/UIStringDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/TextEngine.h"
#include "platform/graphics/UIGraphics.h"

namespace {

// Every function here typesets from this builder, so all text gets the same font and a fresh
// paragraph style; the alignment only affects the wrapped layout in drawInRect.
std::shared_ptr<NSAttributedString> plainText(const std::string& text, const std::shared_ptr<UIFont>& font,
                                              NSLineBreakMode mode, NSTextAlignment alignment) {
    auto style = NSMutableParagraphStyle::create();
    // Measuring over several lines wraps by words whatever the truncation.
    style->setLineBreakMode(mode == NSLineBreakByCharWrapping ? NSLineBreakByCharWrapping : NSLineBreakByWordWrapping);
    style->setAlignment(alignment);
    ValueDictionary attributes;
    attributes.set(kCTFontAttributeName, Value(font));
    attributes.set(kCTParagraphStyleAttributeName, Value(std::static_pointer_cast<NSObject>(style)));
    return NSAttributedString::create(text, std::move(attributes));
}

// Typographic width less trailing whitespace, so a wrapped line such as "hello " is measured
// without its final space when compared with a width limit or taken as the widest line.
double visibleWidth(const CTLine& line) {
    return line.typographicBounds(nullptr, nullptr, nullptr) - line.trailingWhitespaceWidth();
}

// Head maps to start and middle to middle; every other mode, including the non-truncating ones,
// yields end, so callers check truncates() first.
CTLineTruncationType truncationFor(NSLineBreakMode mode) {
    return mode == NSLineBreakByTruncatingHead     ? kCTLineTruncationStart
           : mode == NSLineBreakByTruncatingMiddle ? kCTLineTruncationMiddle
                                                   : kCTLineTruncationEnd;
}

// Only the three truncating modes; clipping and the wrapping modes leave lines uncut.
bool truncates(NSLineBreakMode mode) {
    return mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingMiddle ||
           mode == NSLineBreakByTruncatingTail;
}

// The truncation token is typeset in the same font, so createTruncatedLine fits text plus token of
// matching metrics into the width.
std::shared_ptr<CTLine> ellipsisFor(const std::shared_ptr<UIFont>& font) {
    ValueDictionary attributes;
    attributes.set(kCTFontAttributeName, Value(font));
    return TypesetSingleLine(NSAttributedString::create("\xE2\x80\xA6", std::move(attributes)));
}

// A single line of the text, cut to width as the mode asks (nullptr width: whole).
std::shared_ptr<CTLine> singleLine(const std::string& text, const std::shared_ptr<UIFont>& font, double width,
                                   NSLineBreakMode mode) {
    auto line = TypesetSingleLine(plainText(text, font, mode, NSTextAlignmentLeft));
    // A line is cut only when width is positive, the mode truncates and the visible width exceeds
    // it. For example, a 140-wide line with tail mode and width 100 is cut at the end. If no cut
    // line comes back, the uncut line is returned.
    if (width > 0 && truncates(mode) && visibleWidth(*line) > width) {
        if (auto cut = line->createTruncatedLine(width, truncationFor(mode), ellipsisFor(font))) return cut;
    }
    return line;
}

void drawLineAt(CGContext& context, const CTLine& line, CGPoint origin) {
    DrawLine(context, line, origin, LineDrawOptions{false, context.fillColor()});
}

}  // namespace

// With no width limit and clipping mode nothing is cut, so the width is the full line's; a missing
// font gives zero size, but empty text still reports one line height.
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font) {
    if (!font) return CGSizeZero;
    auto line = TypesetSingleLine(plainText(text, font, NSLineBreakByClipping, NSTextAlignmentLeft));
    return CGSizeMake(std::ceil(line->typographicBounds(nullptr, nullptr, nullptr)), std::ceil(font->lineHeight()));
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width,
                    NSLineBreakMode lineBreakMode) {
    if (!font) return CGSizeZero;
    auto line = singleLine(text, font, width, lineBreakMode);
    // The width is capped even when the line was not cut (clipping or wrapping modes), so a width
    // of 0 reports 0.
    const double used = std::min<double>(line->typographicBounds(nullptr, nullptr, nullptr), width);
    return CGSizeMake(std::ceil(used), std::ceil(font->lineHeight()));
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGSize constrainedSize,
                    NSLineBreakMode lineBreakMode) {
    // Unlike the one-line forms, empty text returns zero size here before any layout.
    if (!font || text.empty()) return CGSizeZero;
    auto attributed = plainText(text, font, lineBreakMode, NSTextAlignmentLeft);
    // The whole string is typeset wrapped at the constrained width, and then only the lines
    // fitting the constrained height are placed.
    const auto placed = PlaceLines(TypesetAttributedString(attributed, CFRangeMake(0, attributed->length()),
                                                           constrainedSize.width),
                                   constrainedSize.height, 1);
    double width = 0;
    // The result width is the widest visible line, capped only by a positive width. The height is
    // the last placed line's extent, or 0 when nothing was placed.
    for (const PlacedLine& line : placed) width = std::max(width, visibleWidth(*line.typeset.line));
    if (constrainedSize.width > 0) width = std::min<double>(width, constrainedSize.width);
    const double height = placed.empty() ? 0 : placed.back().extent;
    return CGSizeMake(std::ceil(width), std::ceil(height));
}

CGSize drawAtPoint(const std::string& text, CGPoint point, const std::shared_ptr<UIFont>& font) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !font) return CGSizeZero;
    auto line = TypesetSingleLine(plainText(text, font, NSLineBreakByClipping, NSTextAlignmentLeft));
    // Adding the ascender turns point, the top left, into the baseline origin that drawLineAt
    // expects; nothing is clipped.
    drawLineAt(*context, *line, CGPointMake(point.x, point.y + font->ascender()));
    return CGSizeMake(std::ceil(line->typographicBounds(nullptr, nullptr, nullptr)), std::ceil(font->lineHeight()));
}

CGSize drawAtPoint(const std::string& text, CGPoint point, CGFloat width, const std::shared_ptr<UIFont>& font,
                   NSLineBreakMode lineBreakMode) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !font) return CGSizeZero;
    auto line = singleLine(text, font, width, lineBreakMode);
    // The save/restore pair limits the clip to this call. The clip covers width by one line height
    // from point, so non-truncating modes are cut off visually at width.
    context->saveGState();
    context->clipToRect(CGRectMake(point.x, point.y, width, font->lineHeight()));
    drawLineAt(*context, *line, CGPointMake(point.x, point.y + font->ascender()));
    context->restoreGState();
    const double used = std::min<double>(line->typographicBounds(nullptr, nullptr, nullptr), width);
    return CGSizeMake(std::ceil(used), std::ceil(font->lineHeight()));
}

CGSize drawInRect(const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font,
                  NSLineBreakMode lineBreakMode, NSTextAlignment alignment) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !font || text.empty()) return CGSizeZero;
    // Standardized so that a rect with negative width or height lays out with positive sizes from
    // its minimum corner.
    rect = CGRectStandardize(rect);
    auto attributed = plainText(text, font, lineBreakMode, alignment);
    const auto placed =
        PlaceLines(TypesetAttributedString(attributed, CFRangeMake(0, attributed->length()), rect.size.width),
                   rect.size.height, 1);
    // When no line is placed, nothing is drawn and the size is zero.
    if (placed.empty()) return CGSizeZero;
    context->saveGState();
    // Only clipping mode clips to rect; the other modes draw unclipped.
    if (lineBreakMode == NSLineBreakByClipping) context->clipToRect(rect);
    double width = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        std::shared_ptr<CTLine> line = placed[i].typeset.line;
        double x = placed[i].typeset.offset;
        const CFRange range = line->stringRange();
        const bool last = i + 1 == placed.size();
        // True when this line ends before the string does, meaning the placed lines do not show
        // all the text.
        const bool textLeft = range.location + range.length < attributed->length();
        // Only the last placed line is redone, and only for a truncating mode with leftover text
        // or an overwide line. For example, if three lines fit but the text needs five, line three
        // becomes the remaining text on one line, cut to rect width.
        if (last && truncates(lineBreakMode) && (textLeft || visibleWidth(*line) > rect.size.width)) {
            // The rest of the text goes on this line, cut with an ellipsis.
            auto rest = attributed->attributedSubstringFromRange(
                CFRangeMake(range.location, attributed->length() - range.location));
            auto whole = TypesetSingleLine(rest);
            if (auto cut = whole->createTruncatedLine(rect.size.width, truncationFor(lineBreakMode), ellipsisFor(font)))
                line = cut;
            // The offset is recomputed from the alignment as a flush factor (left 0, centre 0.5,
            // right 1) because the placed offset belonged to the uncut line.
            x = line->penOffsetForFlush(alignment == NSTextAlignmentCenter ? 0.5
                                        : alignment == NSTextAlignmentRight ? 1.0
                                                                            : 0.0,
                                        rect.size.width);
        }
        // Placed baselines are measured from the rect's top, so adding them to origin y gives each
        // drawing baseline.
        drawLineAt(*context, *line, CGPointMake(rect.origin.x + x, rect.origin.y + placed[i].baseline));
        // The reported height is the last placed line's extent, not the rect height; the width is
        // the widest visible line capped at the rect width.
        width = std::max(width, std::min<double>(visibleWidth(*line), rect.size.width));
    }
    context->restoreGState();
    return CGSizeMake(std::ceil(width), std::ceil(placed.back().extent));
}
