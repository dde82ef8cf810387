#pragma once
// Laid-out text, as the layout engine hands it out: a CTLine is one line of
// glyph runs; a CTRun is a stretch of glyphs with one set of attributes and
// one font. Positions are in points from the line's origin on the baseline,
// x growing rightwards; string indices are UTF-16 positions in the
// attributed string the line was made from.
//
// Lines are immutable and shared by std::shared_ptr; they may be made on one
// thread and drawn on another. Drawing goes to the context's text position
// with y growing upwards there (the context is flipped by the caller, as for
// the platform's text drawing).

#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CFRange.h"
#include "platform/graphics/CGGeometry.h"

class CGContext;
class NSAttributedString;
struct _PangoGlyphItem;

enum CTRunStatus : unsigned { kCTRunStatusNoStatus = 0, kCTRunStatusRightToLeft = 1 };
enum CTLineTruncationType { kCTLineTruncationStart = 0, kCTLineTruncationEnd = 1, kCTLineTruncationMiddle = 2 };

class CTRun final : public NSObject {
public:
    const ValueDictionary& attributes() const { return attributes_; }
    CFRange stringRange() const { return range_; }
    CFIndex glyphCount() const { return CFIndex(positions_.size()); }
    unsigned status() const { return rightToLeft_ ? kCTRunStatusRightToLeft : kCTRunStatusNoStatus; }
    // Where each glyph sits, from the line's origin.
    const std::vector<CGPoint>& positions() const { return positions_; }
    // The UTF-16 index of the character each glyph comes from.
    const std::vector<CFIndex>& stringIndices() const { return indices_; }
    // Width of the run (range {0, 0}) or of some of its glyphs; ascent,
    // descent and leading of its font.
    double typographicBounds(CFRange glyphRange, CGFloat* ascent, CGFloat* descent, CGFloat* leading) const;

    // Position of the run's first glyph from the line's origin.
    CGFloat x() const { return x_; }
    CGFloat width() const { return width_; }
    _PangoGlyphItem* glyphItem() const { return item_; }

    CTRun(_PangoGlyphItem* item, ValueDictionary attributes, CFRange range, CGFloat x, CGFloat ascent,
          CGFloat descent, CGFloat leading, std::vector<CGPoint> positions, std::vector<CFIndex> indices,
          std::vector<CGFloat> advances);
    ~CTRun() override;

private:
    _PangoGlyphItem* item_ = nullptr;  // owned
    ValueDictionary attributes_;
    CFRange range_;
    CGFloat x_ = 0;
    CGFloat width_ = 0;
    CGFloat ascent_ = 0;
    CGFloat descent_ = 0;
    CGFloat leading_ = 0;
    bool rightToLeft_ = false;
    std::vector<CGPoint> positions_;
    std::vector<CFIndex> indices_;
    std::vector<CGFloat> advances_;
};

class CTLine final : public NSObject {
public:
    // One line of the whole string, never wrapped.
    static std::shared_ptr<CTLine> createWithAttributedString(const std::shared_ptr<const NSAttributedString>& text);

    CFRange stringRange() const { return range_; }
    // Runs in visual order (left to right).
    const std::vector<std::shared_ptr<CTRun>>& glyphRuns() const { return runs_; }
    CFIndex glyphCount() const;
    // The line's width; ascent and descent are the largest of its fonts.
    double typographicBounds(CGFloat* ascent, CGFloat* descent, CGFloat* leading) const;
    double trailingWhitespaceWidth() const { return trailingWhitespace_; }

    // The string index of the caret position nearest to the point's x (the
    // start of the line left of it, its end right of it).
    CFIndex stringIndexForPosition(CGPoint position) const;
    // The x of the caret before the character at index.
    CGFloat offsetForStringIndex(CFIndex index, CGFloat* secondaryOffset = nullptr) const;
    // This line cut to width with the token standing for what was left out
    // at the start, middle or end. The line itself when it fits; nullptr when
    // not even the token fits.
    std::shared_ptr<CTLine> createTruncatedLine(double width, CTLineTruncationType type,
                                                const std::shared_ptr<CTLine>& token) const;
    // Where to start the line to align it within flushWidth: flushFactor 0
    // left, 0.5 centred, 1 right (trailing white space ignored).
    double penOffsetForFlush(CGFloat flushFactor, double flushWidth) const;

    // Draws at the context's text position (y upwards); afterwards the text
    // position has moved by the line's width.
    void draw(CGContext& context) const;

    // The attributed string the runs' indices refer to.
    const std::shared_ptr<const NSAttributedString>& source() const { return source_; }

    struct Caret {
        CFIndex start = 0;
        CFIndex end = 0;
        CGFloat x0 = 0;
        CGFloat x1 = 0;
        bool rightToLeft = false;
    };
    CTLine(std::shared_ptr<const NSAttributedString> source, CFRange range, std::vector<std::shared_ptr<CTRun>> runs,
           CGFloat ascent, CGFloat descent, CGFloat leading, CGFloat trailingWhitespace, std::vector<Caret> carets,
           CFIndex contentEnd);

private:
    std::shared_ptr<const NSAttributedString> source_;
    CFRange range_;
    std::vector<std::shared_ptr<CTRun>> runs_;
    CGFloat width_ = 0;
    CGFloat ascent_ = 0;
    CGFloat descent_ = 0;
    CGFloat leading_ = 0;
    CGFloat trailingWhitespace_ = 0;
    std::vector<Caret> carets_;  // character clusters in visual order
    CFIndex contentEnd_ = 0;     // end of the line's text before a line break
};

using CTLineRef = std::shared_ptr<CTLine>;
using CTRunRef = std::shared_ptr<CTRun>;
