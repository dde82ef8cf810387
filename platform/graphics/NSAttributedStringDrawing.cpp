/*
 * Lays out attributed text in a box and then measures it, draws it or finds a caret position in
 * it. layOut typesets the whole text at the box width and drops lines past numberOfLines. It
 * places the rest against the height, then either swaps the last placed line for a truncated one
 * or marks the layout for clipping when text is left over or that line is too wide. measured turns
 * a layout into a size rounded up, so sizing and drawing with the same arguments report the same
 * size. The caret lookup typesets on its own and needs no graphics context.
 */
#include "platform/graphics/NSAttributedStringDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/TextEngine.h"
#include "platform/graphics/UIGraphics.h"

namespace {

// Trailing spaces are left out, so a line broken after a space does not count as wider than the
// box.
double visibleWidth(const CTLine& line) {
    return line.typographicBounds(nullptr, nullptr, nullptr) - line.trailingWhitespaceWidth();
}

bool truncates(NSLineBreakMode mode) {
    return mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingMiddle ||
           mode == NSLineBreakByTruncatingTail;
}

CTLineTruncationType truncationFor(NSLineBreakMode mode) {
    return mode == NSLineBreakByTruncatingHead     ? kCTLineTruncationStart
           : mode == NSLineBreakByTruncatingMiddle ? kCTLineTruncationMiddle
                                                   : kCTLineTruncationEnd;
}

// The share of the free space put before the line: 0 for left, 0.5 for centre, 1 for right.
// Justified and natural are laid out as left here.
double flushFactor(NSTextAlignment alignment) {
    return alignment == NSTextAlignmentCenter ? 0.5 : alignment == NSTextAlignmentRight ? 1.0 : 0.0;
}

// The lines that the box holds, the last one already cut as the mode says.
struct BoxLayout {
    std::vector<PlacedLine> lines;
    // Set only in NSLineBreakByClipping mode when text is left over or the last line overflows;
    // drawing then clips to the box.
    bool clip = false;
};

BoxLayout layOut(const std::shared_ptr<const NSAttributedString>& text, double width, double height,
                 long numberOfLines, NSLineBreakMode lastLineMode) {
    BoxLayout layout;
    if (!text || text->length() == 0) return layout;
    auto typeset = TypesetAttributedString(text, CFRangeMake(0, text->length()), width);
    // A numberOfLines of 0 or less keeps every line. For example, 5 typeset lines with
    // numberOfLines 3 keep the first 3 before the height is applied.
    if (numberOfLines > 0 && typeset.size() > std::size_t(numberOfLines)) typeset.resize(std::size_t(numberOfLines));
    layout.lines = PlaceLines(typeset, height, 1);
    if (layout.lines.empty()) return layout;
    // Placing can keep fewer lines than were typeset, so the last placed line is the one checked
    // and cut.
    PlacedLine& last = layout.lines.back();
    const CFRange range = last.typeset.line->stringRange();
    // For example, with a length of 100 and a last range of 40 plus 20, 60 < 100 means text is
    // left over.
    const bool textLeft = range.location + range.length < text->length();
    const bool tooWide = width > 0 && visibleWidth(*last.typeset.line) > width;
    if (!textLeft && !tooWide) return layout;
    // Truncating needs a width to cut at. With no width limit, a truncating mode leaves the last
    // line uncut and does not clip.
    if (truncates(lastLineMode) && width > 0) {
        // The rest of the text goes on the last line, cut with an ellipsis in
        // the attributes of where the cut falls.
        auto rest = text->attributedSubstringFromRange(CFRangeMake(range.location, text->length() - range.location));
        auto whole = TypesetSingleLine(rest);
        const ValueDictionary& attributes = text->attributesAtIndex(range.location);
        auto ellipsis = TypesetSingleLine(NSAttributedString::create("\xE2\x80\xA6", attributes));
        // If no truncated line can be made, the last line stays as it was typeset.
        if (auto cut = whole->createTruncatedLine(width, truncationFor(lastLineMode), ellipsis)) {
            const auto style = ParagraphStyleFromAttributes(attributes);
            last.typeset.line = cut;
            // The offset is recomputed because the cut line's width differs from the typeset one.
            // The alignment comes from the paragraph style at the line's start.
            last.typeset.offset = cut->penOffsetForFlush(flushFactor(style->alignment()), width);
        }
    } else if (lastLineMode == NSLineBreakByClipping) {
        layout.clip = true;
    }
    return layout;
}

CGSize measured(const BoxLayout& layout, double width) {
    if (layout.lines.empty()) return CGSizeZero;
    double used = 0;
    // The widest visible line gives the width. It is capped at the box width, since longer lines
    // are cut or clipped to it.
    for (const PlacedLine& line : layout.lines) used = std::max(used, visibleWidth(*line.typeset.line));
    if (width > 0) used = std::min(used, width);
    // The height is the last line's extent. For example, a widest line of 101.2 and an extent of
    // 33.4 give 102 × 34.
    return CGSizeMake(std::ceil(used), std::ceil(layout.lines.back().extent));
}

}  // namespace

CGSize NSAttributedStringSizeInBox(const std::shared_ptr<const NSAttributedString>& text,
                                   const NSAttributedStringBox& box) {
    return measured(layOut(text, box.size.width, box.size.height, box.numberOfLines, box.lastLineMode),
                    box.size.width);
}

CGFloat NSAttributedStringSingleLineWidth(const std::shared_ptr<const NSAttributedString>& text) {
    if (!text || text->length() == 0) return 0;
    // Unlike the box size, this width is not rounded, and trailing spaces count.
    return TypesetSingleLine(text)->typographicBounds(nullptr, nullptr, nullptr);
}

CGSize NSAttributedStringDrawInRect(const std::shared_ptr<const NSAttributedString>& text, CGRect rect,
                                    long numberOfLines, NSLineBreakMode lastLineMode) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !text || text->length() == 0) return CGSizeZero;
    // Standardizing turns a rect with a negative width or height into a positive one at its top
    // left before layout.
    rect = CGRectStandardize(rect);
    const BoxLayout layout = layOut(text, rect.size.width, rect.size.height, numberOfLines, lastLineMode);
    if (layout.lines.empty()) return CGSizeZero;
    // Saving and restoring the state keeps the clip from reaching the caller's later drawing.
    context->saveGState();
    if (layout.clip) context->clipToRect(rect);
    // Each line goes to the rect's origin plus its flush offset and baseline, in the context's
    // current fill colour.
    for (const PlacedLine& line : layout.lines)
        DrawLine(*context, *line.typeset.line,
                 CGPointMake(rect.origin.x + line.typeset.offset, rect.origin.y + line.baseline),
                 LineDrawOptions{false, context->fillColor()});
    context->restoreGState();
    return measured(layout, rect.size.width);
}

CGRect NSAttributedStringCaretRect(const std::shared_ptr<const NSAttributedString>& text, CGFloat width,
                                   CFIndex index) {
    const CFIndex length = text ? text->length() : 0;
    // An index past the end goes to the end. For example, 50 in a text of length 10 becomes 10.
    index = std::clamp<CFIndex>(index, 0, length);
    // A space stands in after a final line break so that the new line exists.
    auto measured = text;
    // The length test comes first, so a null text never reaches string().
    if (length == 0 || text->string().back() == '\n') {
        auto extended = text ? text->mutableCopy() : NSMutableAttributedString::create("");
        const ValueDictionary attributes = length > 0 ? text->attributesAtIndex(length - 1) : ValueDictionary();
        extended->appendAttributedString(*NSAttributedString::create(" ", attributes));
        measured = extended;
    }
    // A height of 0 is passed, so every line is placed, however tall the text is.
    const auto placed = PlaceLines(TypesetAttributedString(measured, CFRangeMake(0, measured->length()), width), 0);
    if (placed.empty()) return CGRectZero;
    const PlacedLine* line = &placed.front();
    // This picks the line that contains the index, or the last line that starts at or before it.
    // For example, with ranges 0–10 and 10–20, index 10 falls on the second line and index 20 on
    // the last.
    for (const PlacedLine& candidate : placed) {
        const CFRange range = candidate.typeset.line->stringRange();
        if (index >= range.location) line = &candidate;
        if (index < range.location + range.length) break;
    }
    CGFloat ascent = 0, descent = 0;
    line->typeset.line->typographicBounds(&ascent, &descent, nullptr);
    const CGFloat x = line->typeset.offset + line->typeset.line->offsetForStringIndex(index);
    // The caret is 2 points wide and spans from the line's top (baseline minus ascent) to its
    // descent.
    return CGRectMake(x, line->baseline - ascent, 2, ascent + descent);
}
