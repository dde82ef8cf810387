/*
 * Builds frames and size suggestions from the framesetter's own copy of the text. Both public
 * methods first normalise the range with wholeIfEmpty, typeset it at the available width with
 * TypesetAttributedString, and let PlaceLines keep the lines that fit the available height.
 * createFrame turns each placed line's baseline into an origin measured upward from the
 * rectangle's bottom edge. suggestFrameSizeWithConstraints measures each line's indented width
 * without trailing white space instead. coveredRange reports how much of the range the placed
 * lines hold.
 */
#include "platform/graphics/CTFramesetter.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextEngine.h"

CTFrame::CTFrame(CFRange range, CFRange visible, CGRect rect, std::vector<std::shared_ptr<CTLine>> lines,
                 std::vector<CGPoint> origins)
    : range_(range), visible_(visible), rect_(rect), lines_(std::move(lines)), origins_(std::move(origins)) {}

void CTFrame::draw(CGContext& context) const {
    // lines_ and origins_ have matching indices because createFrame pushes one of each for every
    // placed line.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        DrawLine(context, *lines_[i],
                 CGPointMake(rect_.origin.x + origins_[i].x, rect_.origin.y + origins_[i].y), LineDrawOptions{true, nullptr});
}

std::shared_ptr<CTFramesetter> CTFramesetter::createWithAttributedString(const NSAttributedString& text) {
    // Layout later reads only this copy, so changes to the caller's string after this call do not
    // reach the framesetter.
    return std::make_shared<CTFramesetter>(text.copy());
}

namespace {

// Example with a text length of 10: {4, 0} becomes {4, 6}, {12, 3} becomes {10, 0}, and {-2, 0}
// becomes {0, 10}.
CFRange wholeIfEmpty(CFRange range, CFIndex length) {
    if (range.length == 0) range.length = length - range.location;
    range.location = std::clamp<CFIndex>(range.location, 0, length);
    range.length = std::clamp<CFIndex>(range.length, 0, length - range.location);
    return range;
}

CFRange coveredRange(CFRange range, const std::vector<PlacedLine>& placed) {
    // When no line fits, the result is an empty range at the requested start rather than a range
    // of length 0 meaning "to the end".
    if (placed.empty()) return CFRangeMake(range.location, 0);
    const CFRange last = placed.back().typeset.line->stringRange();
    // The lines are taken to run on from range.location, so the covered part ends where the last
    // placed line ends.
    return CFRangeMake(range.location, last.location + last.length - range.location);
}

}  // namespace

std::shared_ptr<CTFrame> CTFramesetter::createFrame(CFRange range, CGRect rect) const {
    range = wholeIfEmpty(range, text_->length());
    // Standardising turns a negative width or height positive before either is used as a
    // typesetting limit.
    rect = CGRectStandardize(rect);
    const auto placed = PlaceLines(TypesetAttributedString(text_, range, rect.size.width), rect.size.height);
    std::vector<std::shared_ptr<CTLine>> lines;
    std::vector<CGPoint> origins;
    for (const PlacedLine& line : placed) {
        lines.push_back(line.typeset.line);
        // The layout gives baselines measured down from the top, while the origins grow upward.
        // For example, a height of 100 and a baseline of 14 give y = 86.
        origins.push_back(CGPointMake(line.typeset.offset, rect.size.height - line.baseline));
    }
    return std::make_shared<CTFrame>(range, coveredRange(range, placed), rect, std::move(lines), std::move(origins));
}

CGSize CTFramesetter::suggestFrameSizeWithConstraints(CFRange range, CGSize constraints, CFRange* fitRange) const {
    range = wholeIfEmpty(range, text_->length());
    const auto placed = PlaceLines(TypesetAttributedString(text_, range, constraints.width), constraints.height);
    double width = 0;
    for (const PlacedLine& line : placed) {
        const auto& l = line.typeset.line;
        // Alignment does not widen the text: measure from the indent.
        const auto lineText = l->source();
        const double used = l->typographicBounds(nullptr, nullptr, nullptr) - l->trailingWhitespaceWidth();
        // The index is kept inside the line's source text. For example, with a source of length 5
        // and a line starting at 7, index 4 is read.
        const CFIndex at = std::min(l->stringRange().location, std::max<CFIndex>(0, lineText->length() - 1));
        const auto style = ParagraphStyleFromAttributes(lineText->attributesAtIndex(at));
        // The first line of a paragraph takes firstLineHeadIndent, and every wrapped line after it
        // takes headIndent.
        const double indent = line.typeset.startsParagraph ? style->firstLineHeadIndent() : style->headIndent();
        width = std::max(width, indent + used);
    }
    if (fitRange) *fitRange = coveredRange(range, placed);
    // The height is the extent reached by the last line that fit, and 0 when nothing fits.
    return CGSizeMake(width, placed.empty() ? 0 : placed.back().extent);
}
