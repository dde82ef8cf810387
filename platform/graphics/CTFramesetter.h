#pragma once
// Lays attributed text out in a rectangle: a framesetter breaks the text into
// lines and answers the size the text needs; a frame is the result for one
// rectangle, with its lines and their origins.
//
// Line origins are on the baseline, relative to the rectangle's origin, with
// y growing upwards (the first line nearest the rectangle's height), as the
// platform's layout gives them; a line that would reach below the rectangle
// is left out. Framesetters and frames are immutable and shared by
// std::shared_ptr; any thread may make them.

#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CFRange.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/NSAttributedString.h"

class CGContext;

class CTFrame final : public NSObject {
public:
    const std::vector<std::shared_ptr<CTLine>>& lines() const { return lines_; }
    const std::vector<CGPoint>& lineOrigins() const { return origins_; }
    CFRange stringRange() const { return range_; }
    // The part of the text that the lines hold.
    CFRange visibleStringRange() const { return visible_; }
    CGRect pathBoundingBox() const { return rect_; }
    // Draws every line at rect origin + its origin (the context flipped so
    // that y grows upwards, as for CTLine::draw).
    void draw(CGContext& context) const;

    CTFrame(CFRange range, CFRange visible, CGRect rect, std::vector<std::shared_ptr<CTLine>> lines,
            std::vector<CGPoint> origins);

private:
    CFRange range_;
    CFRange visible_;
    CGRect rect_;
    std::vector<std::shared_ptr<CTLine>> lines_;
    std::vector<CGPoint> origins_;
};

class CTFramesetter final : public NSObject {
public:
    // Keeps its own copy of the text.
    static std::shared_ptr<CTFramesetter> createWithAttributedString(const NSAttributedString& text);

    // A range of length 0 means "to the end of the text".
    std::shared_ptr<CTFrame> createFrame(CFRange range, CGRect rect) const;
    // The size the range needs within constraints (width and height of the
    // lines that fit), and in fitRange the part that fits.
    CGSize suggestFrameSizeWithConstraints(CFRange range, CGSize constraints, CFRange* fitRange = nullptr) const;

    const std::shared_ptr<const NSAttributedString>& attributedString() const { return text_; }

    explicit CTFramesetter(std::shared_ptr<const NSAttributedString> text) : text_(std::move(text)) {}

private:
    std::shared_ptr<const NSAttributedString> text_;
};

using CTFramesetterRef = std::shared_ptr<CTFramesetter>;
using CTFrameRef = std::shared_ptr<CTFrame>;
