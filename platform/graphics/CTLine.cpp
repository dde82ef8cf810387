/*
 * Implements glyph runs and lines, and the queries and transformations on them. A CTRun owns a
 * Pango glyph item, frees it under TextLock, and sums its glyph advances into its width. A CTLine
 * sums its runs' widths. Its caret list (character clusters in visual order with their x spans)
 * drives hit testing, caret offsets and truncation. Truncation does not trim runs. It rebuilds an
 * attributed string from the kept clusters and the token, then shapes it again with
 * TypesetSingleLine, the same call createWithAttributedString uses.
 */
#include "platform/graphics/CTLine.h"

#include <algorithm>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/TextEngine.h"

CTRun::CTRun(_PangoGlyphItem* item, ValueDictionary attributes, CFRange range, CGFloat x, CGFloat ascent,
             CGFloat descent, CGFloat leading, std::vector<CGPoint> positions, std::vector<CFIndex> indices,
             std::vector<CGFloat> advances)
    : item_(item), attributes_(std::move(attributes)), range_(range), x_(x), ascent_(ascent), descent_(descent),
      leading_(leading), positions_(std::move(positions)), indices_(std::move(indices)),
      advances_(std::move(advances)) {
    // Pango marks right-to-left text with an odd bidi embedding level.
    rightToLeft_ = item_ && (item_->item->analysis.level & 1);
    for (CGFloat advance : advances_) width_ += advance;
}

CTRun::~CTRun() {
    if (!item_) return;
    // The glyph item is freed while holding TextLock(), so the free cannot run while other code
    // holds that lock.
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    pango_glyph_item_free(item_);
}

double CTRun::typographicBounds(CFRange glyphRange, CGFloat* ascent, CGFloat* descent, CGFloat* leading) const {
    if (ascent) *ascent = ascent_;
    if (descent) *descent = descent_;
    if (leading) *leading = leading_;
    // A glyph range of length 0 means the whole run.
    if (glyphRange.length == 0) return width_;
    double width = 0;
    // The range is clipped to the run's glyphs. For example, with 5 glyphs, {3, 10} sums the
    // advances of glyphs 3 and 4.
    const CFIndex end = std::min<CFIndex>(glyphRange.location + glyphRange.length, CFIndex(advances_.size()));
    for (CFIndex i = std::max<CFIndex>(0, glyphRange.location); i < end; ++i) width += advances_[std::size_t(i)];
    return width;
}

CTLine::CTLine(std::shared_ptr<const NSAttributedString> source, CFRange range,
               std::vector<std::shared_ptr<CTRun>> runs, CGFloat ascent, CGFloat descent, CGFloat leading,
               CGFloat trailingWhitespace, std::vector<Caret> carets, CFIndex contentEnd)
    : source_(std::move(source)), range_(range), runs_(std::move(runs)), ascent_(ascent), descent_(descent),
      leading_(leading), trailingWhitespace_(trailingWhitespace), carets_(std::move(carets)),
      contentEnd_(contentEnd) {
    for (const auto& run : runs_) width_ += run->width();
}

std::shared_ptr<CTLine> CTLine::createWithAttributedString(const std::shared_ptr<const NSAttributedString>& text) {
    return TypesetSingleLine(text);
}

CFIndex CTLine::glyphCount() const {
    CFIndex count = 0;
    for (const auto& run : runs_) count += run->glyphCount();
    return count;
}

double CTLine::typographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const {
    if (ascent) *ascent = ascent_;
    if (descent) *descent = descent_;
    if (leading) *leading = leading_;
    return width_;
}

CFIndex CTLine::stringIndexForPosition(CGPoint position) const {
    // A line without carets maps every point to its start.
    if (carets_.empty()) return range_.location;
    // The carets run left to right, so the first caret whose right edge lies past x is the one
    // under the point.
    for (const Caret& caret : carets_) {
        if (position.x >= caret.x1) continue;
        // The left half of a cluster maps to its visual left edge: start for left-to-right text,
        // end for right-to-left. For example, a left-to-right caret {3, 4} spanning x 10–20 gives
        // 3 for x = 12 and 4 for x = 17.
        const bool leadingHalf = position.x < (caret.x0 + caret.x1) / 2;
        if (caret.rightToLeft) return leadingHalf ? caret.end : caret.start;
        return leadingHalf ? caret.start : caret.end;
    }
    // A point right of every caret maps to the visual right edge of the last caret.
    const Caret& last = carets_.back();
    return last.rightToLeft ? last.start : last.end;
}

CGFloat CTLine::offsetForStringIndex(CFIndex index, CGFloat* secondaryOffset) const {
    // An index at or past the end of the line's carets falls back to the full width, including
    // trailing white space.
    CGFloat offset = width_;
    for (const Caret& caret : carets_)
        if (index >= caret.start && index < caret.end) {
            // A right-to-left character's leading edge is its right side.
            offset = caret.rightToLeft ? caret.x1 : caret.x0;
            break;
        }
    if (index < range_.location) offset = 0;
    // Only one caret position is computed, so the secondary offset always equals the primary one.
    if (secondaryOffset) *secondaryOffset = offset;
    return offset;
}

namespace {

struct Cluster {
    CFIndex start;
    CFIndex end;
    CGFloat width;
};

}  // namespace

std::shared_ptr<CTLine> CTLine::createTruncatedLine(double width, CTLineTruncationType type,
                                                    const std::shared_ptr<CTLine>& token) const {
    auto self = std::const_pointer_cast<CTLine>(sharedFromThis<CTLine>());
    // Trailing white space does not count towards fitting, and 1e-9 absorbs rounding error. A line
    // that fits is returned as itself, not as a copy.
    if (width_ - trailingWhitespace_ <= width + 1e-9) return self;
    const double tokenWidth = token ? token->width_ : 0;
    if (tokenWidth > width) return nullptr;

    // The line's characters in reading order, without a closing line break.
    std::vector<Cluster> clusters;
    for (const Caret& caret : carets_)
        if (caret.start < contentEnd_) clusters.push_back(Cluster{caret.start, caret.end, caret.x1 - caret.x0});
    // Carets are in visual order, but head and tail count characters in string order, so the
    // clusters are sorted by start.
    std::sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.start < b.start; });

    // Joins the first keepHead clusters, the token's own attributed text and the last keepTail
    // clusters into one string. The kept text carries the source's attributes and the token keeps
    // its own.
    auto build = [&](std::size_t keepHead, std::size_t keepTail) {
        auto text = NSMutableAttributedString::create("");
        auto append = [&](CFIndex from, CFIndex to) {
            if (to > from) text->appendAttributedString(*source_->attributedSubstringFromRange(CFRangeMake(from, to - from)));
        };
        if (keepHead > 0) append(clusters.front().start, clusters[keepHead - 1].end);
        if (token && token->source_ && token->range_.length > 0)
            text->appendAttributedString(*token->source_->attributedSubstringFromRange(token->range_));
        if (keepTail > 0) append(clusters[clusters.size() - keepTail].start, clusters.back().end);
        return TypesetSingleLine(text);
    };

    // Room is what the kept characters may use once the token is placed.
    const double room = width - tokenWidth;
    std::size_t head = 0, tail = 0;
    double used = 0;
    // The head and tail counts never overlap, because both loops stop once head + tail reaches the
    // cluster count.
    auto takeHead = [&](double limit) {
        while (head + tail < clusters.size() && used + clusters[head].width <= limit + 1e-9) used += clusters[head++].width;
    };
    auto takeTail = [&](double limit) {
        while (head + tail < clusters.size() && used + clusters[clusters.size() - 1 - tail].width <= limit + 1e-9)
            used += clusters[clusters.size() - 1 - tail++].width;
    };
    switch (type) {
        case kCTLineTruncationEnd: takeHead(room); break;
        case kCTLineTruncationStart: takeTail(room); break;
        case kCTLineTruncationMiddle:
            // The head first takes up to half the room, the tail fills the rest, and the head then
            // takes any room left over. For example, with room 30 and six clusters 10 wide, the
            // head keeps 1 and the tail keeps 2.
            takeHead(room / 2);
            takeTail(room);
            takeHead(room);
            break;
    }
    // Shaping across the cut can differ slightly from the sum: give up
    // characters until the result fits.
    for (;;) {
        auto line = build(head, tail);
        // When no character is left, the token alone is returned even if reshaping made it too
        // wide.
        if (line->width_ <= width + 1e-6 || head + tail == 0) return line;
        // Characters are given up from the side that kept them. In the middle case the larger side
        // loses one, and the head loses one on a tie.
        if (type == kCTLineTruncationStart || (type == kCTLineTruncationMiddle && tail > head)) --tail;
        else --head;
    }
}

double CTLine::penOffsetForFlush(CGFloat flushFactor, double flushWidth) const {
    flushFactor = std::clamp(flushFactor, CGFloat(0), CGFloat(1));
    // For example, a width of 70 with 10 of trailing space in a flushWidth of 100, at factor 0.5,
    // gives (100 − 60) × 0.5 = 20. A line wider than flushWidth gives 0.
    return std::max(0.0, (flushWidth - (width_ - trailingWhitespace_)) * flushFactor);
}

void CTLine::draw(CGContext& context) const {
    const CGPoint position = context.textPosition();
    DrawLine(context, *this, position, LineDrawOptions{true, nullptr});
    // The pen advances by the full width, trailing white space included.
    context.setTextPosition(position.x + width_, position.y);
}
