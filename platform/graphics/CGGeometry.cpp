/*
 * Implements the header's rectangle arithmetic around two sentinel rectangles. Nearly every
 * function standardizes its input, so a negative width or height only moves the origin. It also
 * checks for CGRectNull first, because its infinite origin would otherwise leak into sums.
 * Containment and overlap tests are derived from union and intersection rather than computed on
 * their own.
 */
#include "platform/graphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr CGFloat kInfinity = std::numeric_limits<CGFloat>::infinity();
// Half the largest finite value, so the width 2 * kHuge of CGRectInfinite stays finite instead of
// overflowing to infinity.
constexpr CGFloat kHuge = std::numeric_limits<CGFloat>::max() / 2;
}  // namespace

// A rectangle counts as null only because of its positive infinite origin; CGRectIsNull ignores
// its size.
const CGRect CGRectNull = CGRectMake(kInfinity, kInfinity, 0, 0);
const CGRect CGRectInfinite = CGRectMake(-kHuge, -kHuge, 2 * kHuge, 2 * kHuge);

CGRect CGRectStandardize(CGRect rect) {
    if (CGRectIsNull(rect)) return CGRectNull;
    // Example: (10, 5, -4, 6) becomes (6, 5, 4, 6); the origin moves to the far edge and the width
    // flips sign.
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }
CGFloat CGRectGetMaxX(CGRect rect) {
    rect = CGRectStandardize(rect);
    return rect.origin.x + rect.size.width;
}
CGFloat CGRectGetMaxY(CGRect rect) {
    rect = CGRectStandardize(rect);
    return rect.origin.y + rect.size.height;
}
CGFloat CGRectGetMidX(CGRect rect) {
    rect = CGRectStandardize(rect);
    return rect.origin.x + rect.size.width / 2;
}
CGFloat CGRectGetMidY(CGRect rect) {
    rect = CGRectStandardize(rect);
    return rect.origin.y + rect.size.height / 2;
}
CGFloat CGRectGetWidth(CGRect rect) { return std::fabs(rect.size.width); }
CGFloat CGRectGetHeight(CGRect rect) { return std::fabs(rect.size.height); }

bool CGRectIsNull(CGRect rect) {
    return (std::isinf(rect.origin.x) && rect.origin.x > 0) || (std::isinf(rect.origin.y) && rect.origin.y > 0);
}

// An exact comparison with the constant, so a rectangle built from slightly different numbers is
// not treated as infinite.
bool CGRectIsInfinite(CGRect rect) { return rect == CGRectInfinite; }

bool CGRectIsEmpty(CGRect rect) {
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a == b; }
bool CGSizeEqualToSize(CGSize a, CGSize b) { return a == b; }

bool CGRectEqualToRect(CGRect a, CGRect b) {
    // Null rectangles equal each other whatever their size, and never equal a non-null one.
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}

CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(rect)) return CGRectNull;
    rect = CGRectStandardize(rect);
    rect.origin.x += dx;
    rect.origin.y += dy;
    rect.size.width -= 2 * dx;
    rect.size.height -= 2 * dy;
    // Example: (0, 0, 10, 10) inset by 5 gives a zero-size rectangle, which is kept; inset by 6
    // gives width -2 and so CGRectNull.
    if (rect.size.width < 0 || rect.size.height < 0) return CGRectNull;
    return rect;
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy) {
    if (CGRectIsNull(rect)) return CGRectNull;
    rect = CGRectStandardize(rect);
    rect.origin.x += dx;
    rect.origin.y += dy;
    return rect;
}

CGRect CGRectUnion(CGRect a, CGRect b) {
    if (CGRectIsNull(a)) return CGRectStandardize(b);
    if (CGRectIsNull(b)) return CGRectStandardize(a);
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    const CGFloat minX = std::min(a.origin.x, b.origin.x);
    const CGFloat minY = std::min(a.origin.y, b.origin.y);
    const CGFloat maxX = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat maxY = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
    if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
    a = CGRectStandardize(a);
    b = CGRectStandardize(b);
    const CGFloat minX = std::max(a.origin.x, b.origin.x);
    const CGFloat minY = std::max(a.origin.y, b.origin.y);
    const CGFloat maxX = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    const CGFloat maxY = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that only touch count as disjoint: (0, 0, 10, 10) and (10, 0, 5, 5) give minX =
    // maxX = 10 and thus CGRectNull.
    if (minX >= maxX || minY >= maxY) return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectIntegral(CGRect rect) {
    if (CGRectIsNull(rect)) return CGRectNull;
    rect = CGRectStandardize(rect);
    // Example: (1.5, 2.2, 3, 1) floors the min edges to 1 and 2 and ceils the max edges 4.5 and
    // 3.2 to 5 and 4, giving (1, 2, 4, 2).
    const CGFloat minX = std::floor(rect.origin.x);
    const CGFloat minY = std::floor(rect.origin.y);
    const CGFloat maxX = std::ceil(rect.origin.x + rect.size.width);
    const CGFloat maxY = std::ceil(rect.origin.y + rect.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool CGRectContainsPoint(CGRect rect, CGPoint point) {
    if (CGRectIsNull(rect)) return false;
    rect = CGRectStandardize(rect);
    return point.x >= rect.origin.x && point.x < rect.origin.x + rect.size.width &&
           point.y >= rect.origin.y && point.y < rect.origin.y + rect.size.height;
}

bool CGRectContainsRect(CGRect outer, CGRect inner) {
    if (CGRectIsNull(outer)) return false;
    if (CGRectIsNull(inner)) return true;
    // Outer holds inner exactly when adding inner does not grow it; a null inner is held by any
    // non-null outer.
    return CGRectEqualToRect(CGRectUnion(outer, inner), outer);
}

// Because CGRectIntersection returns null for touching edges, rectangles sharing only an edge do
// not intersect.
bool CGRectIntersectsRect(CGRect a, CGRect b) { return !CGRectIsNull(CGRectIntersection(a, b)); }
