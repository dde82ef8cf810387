/*
 * Builds paths on an owned CGPath through factory functions for rectangles, ovals, rounded
 * rectangles and arcs, and paints them into the current UIGraphics context. fill, stroke and
 * addClip do nothing without a current context; each replaces the context's path with this one,
 * and fill, addClip and containsPoint follow evenOdd_. Only stroke saves and restores the graphics
 * state, so its line settings do not outlive the call, while addClip's clip stays in effect.
 */
#include "platform/graphics/UIBezierPath.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/UIGraphics.h"

UIBezierPath::UIBezierPath() : path_(CGPath::create()) {}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPath() { return std::make_shared<UIBezierPath>(); }

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRect(CGRect rect) {
    auto path = bezierPath();
    path->path_->addRect(rect);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithOvalInRect(CGRect rect) {
    auto path = bezierPath();
    path->path_->addEllipseInRect(rect);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, CGFloat cornerRadius) {
    rect = CGRectStandardize(rect);
    // The radius never exceeds half the shorter side: a 100 × 40 rectangle with radius 30 gets 20.
    const CGFloat r = std::min({cornerRadius, rect.size.width / 2, rect.size.height / 2});
    auto path = bezierPath();
    path->path_->addRoundedRect(rect, r, r);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithRoundedRect(CGRect rect, unsigned corners, CGSize radii) {
    rect = CGRectStandardize(rect);
    // Each radius is clamped between 0 and half its side.
    const CGFloat rx = std::clamp(radii.width, CGFloat(0), rect.size.width / 2);
    const CGFloat ry = std::clamp(radii.height, CGFloat(0), rect.size.height / 2);
    const CGFloat k = 0.5522847498307936;
    const CGFloat minX = rect.origin.x, minY = rect.origin.y;
    const CGFloat maxX = CGRectGetMaxX(rect), maxY = CGRectGetMaxY(rect);
    auto path = bezierPath();
    ::CGPath& p = *path->path_;
    const bool tl = corners & UIRectCornerTopLeft, tr = corners & UIRectCornerTopRight;
    const bool bl = corners & UIRectCornerBottomLeft, br = corners & UIRectCornerBottomRight;
    // Walks clockwise on screen from the top edge: top, right, bottom, left. A selected corner is
    // a cubic curve from rx before the corner to ry after it, its control points k times the
    // radius along the edges towards the corner; an unselected corner is a line through the corner
    // point. Example: rect 0,0,100,50, radii 10,10, only top-right: move to (0,0), line to (90,0),
    // curve to (100,10), lines to (100,50) and (0,50), close.
    p.moveToPoint(tl ? minX + rx : minX, minY);
    if (tr) {
        p.addLineToPoint(maxX - rx, minY);
        p.addCurveToPoint(maxX - rx + rx * k, minY, maxX, minY + ry - ry * k, maxX, minY + ry);
    } else {
        p.addLineToPoint(maxX, minY);
    }
    if (br) {
        p.addLineToPoint(maxX, maxY - ry);
        p.addCurveToPoint(maxX, maxY - ry + ry * k, maxX - rx + rx * k, maxY, maxX - rx, maxY);
    } else {
        p.addLineToPoint(maxX, maxY);
    }
    if (bl) {
        p.addLineToPoint(minX + rx, maxY);
        p.addCurveToPoint(minX + rx - rx * k, maxY, minX, maxY - ry + ry * k, minX, maxY - ry);
    } else {
        p.addLineToPoint(minX, maxY);
    }
    if (tl) {
        p.addLineToPoint(minX, minY + ry);
        p.addCurveToPoint(minX, minY + ry - ry * k, minX + rx - rx * k, minY, minX + rx, minY);
    }
    // Closing adds the final edge back to the start point, so a square top-left corner needs no
    // line of its own.
    p.closeSubpath();
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithArcCenter(CGPoint center, CGFloat radius,
                                                                   CGFloat startAngle, CGFloat endAngle,
                                                                   bool clockwise) {
    auto path = bezierPath();
    path->addArcWithCenter(center, radius, startAngle, endAngle, clockwise);
    return path;
}

std::shared_ptr<UIBezierPath> UIBezierPath::bezierPathWithCGPath(const ::CGPath& cgPath) {
    auto path = bezierPath();
    path->path_ = cgPath.copy();
    return path;
}

void UIBezierPath::moveToPoint(CGPoint p) { path_->moveToPoint(p.x, p.y); }
void UIBezierPath::addLineToPoint(CGPoint p) { path_->addLineToPoint(p.x, p.y); }

void UIBezierPath::addCurveToPoint(CGPoint end, CGPoint c1, CGPoint c2) {
    path_->addCurveToPoint(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void UIBezierPath::addQuadCurveToPoint(CGPoint end, CGPoint control) {
    path_->addQuadCurveToPoint(control.x, control.y, end.x, end.y);
}

void UIBezierPath::addArcWithCenter(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                                    bool clockwise) {
    // The interface's clockwise (y down) walks towards increasing angles.
    path_->addArc(center.x, center.y, radius, startAngle, endAngle, !clockwise);
}

void UIBezierPath::closePath() { path_->closeSubpath(); }
void UIBezierPath::appendPath(const UIBezierPath& other) { path_->addPath(*other.path_); }

// An empty path reports CGRectZero instead of its bounding box.
CGRect UIBezierPath::bounds() const { return path_->isEmpty() ? CGRectZero : path_->boundingBox(); }
// Uses the same fill rule as fill and addClip.
bool UIBezierPath::containsPoint(CGPoint point) const { return path_->containsPoint(point, evenOdd_); }

void UIBezierPath::fill() const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // beginPath drops whatever path the context held, so only this path is filled.
    context->beginPath();
    context->addPath(*path_);
    context->drawPath(evenOdd_ ? kCGPathEOFill : kCGPathFill);
}

void UIBezierPath::stroke() const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // Line width, cap and join live in the saved state, so restoring puts the caller's back.
    context->saveGState();
    context->setLineWidth(lineWidth_);
    context->setLineCap(lineCap_);
    context->setLineJoin(lineJoin_);
    context->beginPath();
    context->addPath(*path_);
    context->strokePath();
    context->restoreGState();
}

void UIBezierPath::addClip() const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    context->beginPath();
    context->addPath(*path_);
    // The clip is left in place on the context; a caller that wants it undone saves and restores
    // the state around this call.
    if (evenOdd_) context->eoClip();
    else context->clip();
}
