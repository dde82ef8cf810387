#pragma once
// A drawing path: subpaths of lines and cubic/quadratic curves, kept in user
// coordinates. Arcs and rounded corners are stored as cubic curves.
//
// Shared by std::shared_ptr; a path is mutable while it is being built and is
// then handed to layers and contexts, which only read it. Not thread-safe
// while it is being changed.

#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGAffineTransform.h"

class CGPath final : public NSObject {
public:
    enum class ElementType { MoveToPoint, AddLineToPoint, AddQuadCurveToPoint, AddCurveToPoint, CloseSubpath };
    struct Element {
        ElementType type = ElementType::MoveToPoint;
        CGPoint points[3];
    };

    static std::shared_ptr<CGPath> create();
    static std::shared_ptr<CGPath> createWithRect(CGRect rect);
    static std::shared_ptr<CGPath> createWithEllipseInRect(CGRect rect);
    // Corner radii are cut to half the width and height.
    static std::shared_ptr<CGPath> createWithRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight);
    std::shared_ptr<CGPath> copy() const;
    // A copy with every point transformed.
    std::shared_ptr<CGPath> copyByTransforming(const CGAffineTransform& t) const;

    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    void addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
    void addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
    // Angles in radians from the x axis towards the y axis; clockwise true
    // walks towards decreasing angles. A line joins the current point to the
    // arc's start.
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    // The arc of the given radius tangent to the lines current point → (x1, y1) → (x2, y2).
    void addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
    void addRect(CGRect rect);
    void addEllipseInRect(CGRect rect);
    void addRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight);
    void addPath(const CGPath& other);
    void closeSubpath();

    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    // The last point added; (0, 0) for an empty path.
    CGPoint currentPoint() const { return current_; }
    // The smallest rectangle holding every point, control points included; null when empty.
    CGRect boundingBox() const;
    bool containsPoint(CGPoint point, bool evenOdd = false) const;

    bool isEqual(const NSObject& other) const override;

private:
    void ensureStarted();

    std::vector<Element> elements_;
    CGPoint current_;
    CGPoint subpathStart_;
    bool hasCurrentPoint_ = false;
};

using CGPathRef = std::shared_ptr<CGPath>;
