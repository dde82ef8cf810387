#pragma once
// The interface's path object: a CGPath with its own line style, filled,
// stroked or clipped in the current drawing context.
//
// Shared by std::shared_ptr; built and drawn on one thread at a time. Arcs
// take the interface's sense of "clockwise": with y growing downwards,
// clockwise is the direction of increasing angles.

#include <memory>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGPath.h"

enum UIRectCorner : unsigned {
    UIRectCornerTopLeft = 1 << 0,
    UIRectCornerTopRight = 1 << 1,
    UIRectCornerBottomLeft = 1 << 2,
    UIRectCornerBottomRight = 1 << 3,
    UIRectCornerAllCorners = 0xF,
};

class UIBezierPath final : public NSObject {
public:
    static std::shared_ptr<UIBezierPath> bezierPath();
    static std::shared_ptr<UIBezierPath> bezierPathWithRect(CGRect rect);
    static std::shared_ptr<UIBezierPath> bezierPathWithOvalInRect(CGRect rect);
    // Circular corners; the radius is cut to half the shorter side.
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius);
    // Only the given corners rounded, with elliptical radii.
    static std::shared_ptr<UIBezierPath> bezierPathWithRoundedRect(CGRect rect, unsigned corners, CGSize radii);
    static std::shared_ptr<UIBezierPath> bezierPathWithArcCenter(CGPoint center, CGFloat radius, CGFloat startAngle,
                                                                 CGFloat endAngle, bool clockwise);
    static std::shared_ptr<UIBezierPath> bezierPathWithCGPath(const CGPath& path);

    void moveToPoint(CGPoint point);
    void addLineToPoint(CGPoint point);
    void addCurveToPoint(CGPoint end, CGPoint control1, CGPoint control2);
    void addQuadCurveToPoint(CGPoint end, CGPoint control);
    void addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void closePath();
    void appendPath(const UIBezierPath& other);

    // The path itself (shared, not copied).
    const CGPathRef& CGPath() const { return path_; }
    CGRect bounds() const;
    bool containsPoint(CGPoint point) const;
    bool isEmpty() const { return path_->isEmpty(); }

    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width) { lineWidth_ = width; }
    CGLineCap lineCapStyle() const { return lineCap_; }
    void setLineCapStyle(CGLineCap cap) { lineCap_ = cap; }
    CGLineJoin lineJoinStyle() const { return lineJoin_; }
    void setLineJoinStyle(CGLineJoin join) { lineJoin_ = join; }
    bool usesEvenOddFillRule() const { return evenOdd_; }
    void setUsesEvenOddFillRule(bool evenOdd) { evenOdd_ = evenOdd; }

    // In the current context, with its colours; the context's state is kept.
    void fill() const;
    void stroke() const;
    void addClip() const;

    UIBezierPath();

private:
    CGPathRef path_;
    CGFloat lineWidth_ = 1;
    CGLineCap lineCap_ = kCGLineCapButt;
    CGLineJoin lineJoin_ = kCGLineJoinMiter;
    bool evenOdd_ = false;
};

using UIBezierPathPtr = std::shared_ptr<UIBezierPath>;
