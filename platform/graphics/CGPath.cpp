/*
 * Records a path as a list of elements, each with up to three points. Alongside the list it keeps
 * the current point and the start of the current subpath, which every add method updates so the
 * next segment continues from there. Arcs, ellipses and rounded rectangles become cubic Bézier
 * segments when they are added. Hit testing hands the elements to Cairo, while bounds and equality
 * read the stored points directly.
 */
#include "platform/graphics/CGPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/CairoSupport.h"

namespace {

constexpr CGFloat kPi = 3.14159265358979323846;

}  // namespace

std::shared_ptr<CGPath> CGPath::create() { return std::make_shared<CGPath>(); }

std::shared_ptr<CGPath> CGPath::createWithRect(CGRect rect) {
    auto path = create();
    path->addRect(rect);
    return path;
}

std::shared_ptr<CGPath> CGPath::createWithEllipseInRect(CGRect rect) {
    auto path = create();
    path->addEllipseInRect(rect);
    return path;
}

std::shared_ptr<CGPath> CGPath::createWithRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight) {
    auto path = create();
    path->addRoundedRect(rect, cornerWidth, cornerHeight);
    return path;
}

std::shared_ptr<CGPath> CGPath::copy() const {
    auto path = create();
    path->elements_ = elements_;
    // Copies the current-point state too, so adding to the copy continues from the same place.
    path->current_ = current_;
    path->subpathStart_ = subpathStart_;
    path->hasCurrentPoint_ = hasCurrentPoint_;
    return path;
}

std::shared_ptr<CGPath> CGPath::copyByTransforming(const CGAffineTransform& t) const {
    auto path = copy();
    // Every point slot is transformed whatever the element type, as are the current and
    // subpath-start points.
    for (Element& e : path->elements_)
        for (CGPoint& p : e.points) p = CGPointApplyAffineTransform(p, t);
    path->current_ = CGPointApplyAffineTransform(current_, t);
    path->subpathStart_ = CGPointApplyAffineTransform(subpathStart_, t);
    return path;
}

void CGPath::ensureStarted() {
    // A segment added to a path with no current point first starts a subpath at current_.
    if (!hasCurrentPoint_) moveToPoint(current_.x, current_.y);
}

void CGPath::moveToPoint(CGFloat x, CGFloat y) {
    Element e;
    e.type = ElementType::MoveToPoint;
    e.points[0] = CGPointMake(x, y);
    elements_.push_back(e);
    current_ = subpathStart_ = e.points[0];
    hasCurrentPoint_ = true;
}

void CGPath::addLineToPoint(CGFloat x, CGFloat y) {
    ensureStarted();
    Element e;
    e.type = ElementType::AddLineToPoint;
    e.points[0] = CGPointMake(x, y);
    elements_.push_back(e);
    current_ = e.points[0];
}

void CGPath::addQuadCurveToPoint(CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    ensureStarted();
    Element e;
    e.type = ElementType::AddQuadCurveToPoint;
    e.points[0] = CGPointMake(cpx, cpy);
    e.points[1] = CGPointMake(x, y);
    elements_.push_back(e);
    current_ = e.points[1];
}

void CGPath::addCurveToPoint(CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y) {
    ensureStarted();
    Element e;
    e.type = ElementType::AddCurveToPoint;
    e.points[0] = CGPointMake(cp1x, cp1y);
    e.points[1] = CGPointMake(cp2x, cp2y);
    e.points[2] = CGPointMake(x, y);
    elements_.push_back(e);
    current_ = e.points[2];
}

void CGPath::addArc(CGFloat cx, CGFloat cy, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    if (radius < 0) radius = 0;
    // Normalise the sweep so that it runs in the asked direction and never
    // exceeds a full turn, as the platform does.
    CGFloat sweep = endAngle - startAngle;
    if (!clockwise) {
        if (sweep < 0) sweep = std::fmod(sweep, 2 * kPi) + 2 * kPi;
        // Positive sweeps larger than one turn are capped at exactly one turn rather than wrapped.
        if (sweep > 2 * kPi) sweep = 2 * kPi;
        if (endAngle - startAngle >= 2 * kPi) sweep = 2 * kPi;
    } else {
        // Example: clockwise from 0 to π/2 gives sweep π/2, which wraps to -3π/2; counterclockwise
        // from 0 to -π/2 likewise wraps to 3π/2.
        if (sweep > 0) sweep = std::fmod(sweep, 2 * kPi) - 2 * kPi;
        if (sweep < -2 * kPi) sweep = -2 * kPi;
        if (endAngle - startAngle <= -2 * kPi) sweep = -2 * kPi;
    }
    const CGPoint start = CGPointMake(cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle));
    // Joins an existing path to the arc's start with a straight line; otherwise the arc starts a
    // new subpath.
    if (hasCurrentPoint_) addLineToPoint(start.x, start.y);
    else moveToPoint(start.x, start.y);
    // One cubic per quarter turn or part of one: a sweep of 3π/2 gives 3 segments; the 1e-9 keeps
    // an exact quarter from rounding up to 2.
    const int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const CGFloat step = sweep / segments;
    // Tangent handle length per segment; for a quarter turn it is 4/3 · tan(π/8) ≈ 0.5523 of the
    // radius.
    const CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        const CGFloat a0 = angle, a1 = angle + step;
        const CGFloat c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // Control points lie along the tangents at both ends, (-sin, cos) at a0 and its reverse at
        // a1, scaled by k and the radius.
        addCurveToPoint(cx + radius * (c0 - k * s0), cy + radius * (s0 + k * c0),
                        cx + radius * (c1 + k * s1), cy + radius * (s1 - k * c1),
                        cx + radius * c1, cy + radius * s1);
        angle = a1;
    }
}

void CGPath::addArcToPoint(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    ensureStarted();
    const CGPoint p0 = current_;
    CGFloat v1x = p0.x - x1, v1y = p0.y - y1, v2x = x2 - x1, v2y = y2 - y1;
    const CGFloat l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    const CGFloat cross0 = v1x * v2y - v1y * v2x;
    // A non-positive radius, a zero-length leg or parallel legs leave no circle to fit, so the
    // path just runs to the corner.
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross0) < 1e-12 * l1 * l2) {
        addLineToPoint(x1, y1);
        return;
    }
    v1x /= l1;
    v1y /= l1;
    v2x /= l2;
    v2y /= l2;
    const CGFloat cosTheta = std::clamp(v1x * v2x + v1y * v2y, CGFloat(-1), CGFloat(1));
    const CGFloat theta = std::acos(cosTheta);
    // Example: from (0, 0) via corner (10, 0) to (10, 10) with radius 2, theta is π/2, the tangent
    // points are (8, 0) and (10, 2), and the centre lies 2√2 along the bisector at (8, 2); the arc
    // runs from -π/2 to 0.
    const CGFloat tangentDistance = radius / std::tan(theta / 2);
    const CGPoint t1 = CGPointMake(x1 + v1x * tangentDistance, y1 + v1y * tangentDistance);
    const CGPoint t2 = CGPointMake(x1 + v2x * tangentDistance, y1 + v2y * tangentDistance);
    CGFloat bx = v1x + v2x, by = v1y + v2y;
    const CGFloat bl = std::hypot(bx, by);
    bx /= bl;
    by /= bl;
    const CGFloat centerDistance = radius / std::sin(theta / 2);
    const CGFloat cx = x1 + bx * centerDistance, cy = y1 + by * centerDistance;
    const CGFloat a0 = std::atan2(t1.y - cy, t1.x - cx), a1 = std::atan2(t2.y - cy, t2.x - cx);
    // The direction follows the turn at the corner; in the example the cross product is -1, so the
    // arc sweeps with increasing angle.
    const bool clockwise = (v1x * v2y - v1y * v2x) > 0;
    addLineToPoint(t1.x, t1.y);
    addArc(cx, cy, radius, a0, a1, clockwise);
}

void CGPath::addRect(CGRect rect) {
    rect = CGRectStandardize(rect);
    moveToPoint(rect.origin.x, rect.origin.y);
    addLineToPoint(CGRectGetMaxX(rect), rect.origin.y);
    addLineToPoint(CGRectGetMaxX(rect), CGRectGetMaxY(rect));
    addLineToPoint(rect.origin.x, CGRectGetMaxY(rect));
    closeSubpath();
}

void CGPath::addEllipseInRect(CGRect rect) {
    rect = CGRectStandardize(rect);
    const CGFloat rx = rect.size.width / 2, ry = rect.size.height / 2;
    const CGFloat cx = rect.origin.x + rx, cy = rect.origin.y + ry;
    // 4/3 · (√2 − 1), the same handle length addArc uses for a quarter turn.
    const CGFloat k = 0.5522847498307936;
    // Starts at the max-x point and visits the max-y, min-x and min-y points in turn, one cubic
    // per quarter.
    moveToPoint(cx + rx, cy);
    addCurveToPoint(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
    addCurveToPoint(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
    addCurveToPoint(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
    addCurveToPoint(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
    closeSubpath();
}

void CGPath::addRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight) {
    rect = CGRectStandardize(rect);
    // Corner radii are capped at half the side: a 100 by 40 rectangle with 30 by 30 corners uses
    // 30 by 20.
    const CGFloat rx = std::clamp(cornerWidth, CGFloat(0), rect.size.width / 2);
    const CGFloat ry = std::clamp(cornerHeight, CGFloat(0), rect.size.height / 2);
    if (rx == 0 || ry == 0) {
        addRect(rect);
        return;
    }
    const CGFloat k = 0.5522847498307936;
    const CGFloat minX = rect.origin.x, minY = rect.origin.y;
    const CGFloat maxX = CGRectGetMaxX(rect), maxY = CGRectGetMaxY(rect);
    moveToPoint(minX + rx, minY);
    addLineToPoint(maxX - rx, minY);
    addCurveToPoint(maxX - rx + rx * k, minY, maxX, minY + ry - ry * k, maxX, minY + ry);
    addLineToPoint(maxX, maxY - ry);
    addCurveToPoint(maxX, maxY - ry + ry * k, maxX - rx + rx * k, maxY, maxX - rx, maxY);
    addLineToPoint(minX + rx, maxY);
    addCurveToPoint(minX + rx - rx * k, maxY, minX, maxY - ry + ry * k, minX, maxY - ry);
    addLineToPoint(minX, minY + ry);
    addCurveToPoint(minX, minY + ry - ry * k, minX + rx - rx * k, minY, minX + rx, minY);
    closeSubpath();
}

void CGPath::addPath(const CGPath& other) {
    if (&other == this) {
        // Appending a path to itself copies the elements first, since a vector may not insert a
        // range taken from itself.
        const std::vector<Element> copy = elements_;
        elements_.insert(elements_.end(), copy.begin(), copy.end());
        return;
    }
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    // The current point moves to the appended path's end only if that path has one.
    if (other.hasCurrentPoint_) {
        current_ = other.current_;
        subpathStart_ = other.subpathStart_;
        hasCurrentPoint_ = true;
    }
}

void CGPath::closeSubpath() {
    if (!hasCurrentPoint_) return;
    Element e;
    e.type = ElementType::CloseSubpath;
    elements_.push_back(e);
    current_ = subpathStart_;
}

CGRect CGPath::boundingBox() const {
    CGRect box = CGRectNull;
    for (const Element& e : elements_) {
        const int count = e.type == ElementType::CloseSubpath         ? 0
                          : e.type == ElementType::AddCurveToPoint     ? 3
                          : e.type == ElementType::AddQuadCurveToPoint ? 2
                                                                       : 1;
        // The box spans end and control points, so it can be larger than the drawn curve; an empty
        // path gives CGRectNull.
        for (int i = 0; i < count; ++i) box = CGRectUnion(box, CGRect{e.points[i], CGSizeZero});
    }
    return box;
}

bool CGPath::containsPoint(CGPoint point, bool evenOdd) const {
    // The 1 by 1 scratch surface only supplies a context; cairo_in_fill tests the path geometry,
    // not pixels.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    AppendPathToCairo(cr, *this);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const bool inside = cairo_in_fill(cr, point.x, point.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

bool CGPath::isEqual(const NSObject& other) const {
    auto* path = dynamic_cast<const CGPath*>(&other);
    // Equality compares element types and all three point slots in order; the current point is not
    // compared.
    if (!path || path->elements_.size() != elements_.size()) return false;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        const Element &a = elements_[i], &b = path->elements_[i];
        if (a.type != b.type) return false;
        for (int j = 0; j < 3; ++j)
            if (!(a.points[j] == b.points[j])) return false;
    }
    return true;
}
