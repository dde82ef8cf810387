#pragma once
// A layer that fills and strokes a path (in its own coordinates, not cut to
// its bounds). Used as a mask, only the filled shape's alpha counts. Main
// thread, like every layer.

#include <memory>

#include "platform/graphics/CALayer.h"
#include "platform/graphics/CGContext.h"

class CAShapeLayer final : public CALayer {
public:
    static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }
    CAShapeLayer();

    const CGPathRef& path() const { return path_; }
    void setPath(CGPathRef path) { path_ = std::move(path); }
    // Opaque black by default; null fills nothing.
    const CGColorRef& fillColor() const { return fillColor_; }
    void setFillColor(CGColorRef color) { fillColor_ = std::move(color); }
    // None by default.
    const CGColorRef& strokeColor() const { return strokeColor_; }
    void setStrokeColor(CGColorRef color) { strokeColor_ = std::move(color); }
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }
    bool usesEvenOddFillRule() const { return evenOdd_; }
    void setUsesEvenOddFillRule(bool evenOdd) { evenOdd_ = evenOdd; }
    CGLineCap lineCap() const { return lineCap_; }
    void setLineCap(CGLineCap cap) { lineCap_ = cap; }
    CGLineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(CGLineJoin join) { lineJoin_ = join; }

    void drawInContext(CGContext& context) override;

protected:
    bool clipsDrawingToBounds() const override { return false; }

private:
    CGPathRef path_;
    CGColorRef fillColor_;
    CGColorRef strokeColor_;
    CGFloat lineWidth_ = 1;
    bool evenOdd_ = false;
    CGLineCap lineCap_ = kCGLineCapButt;
    CGLineJoin lineJoin_ = kCGLineJoinMiter;
};
