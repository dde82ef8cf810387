#pragma once
// Points, sizes and rectangles in drawing units (points), with the rectangle
// functions the views and layers rely on.
//
// Plain values, usable from any thread. A rectangle may have a negative width
// or height; the functions work on its standardized form, as the platform's
// do. CGRectNull (infinite origin, zero size) is "no rectangle": the result of
// a failed intersection or an over-large inset; a union ignores it.

typedef double CGFloat;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};
inline constexpr CGRect CGRectZero{};
extern const CGRect CGRectNull;
extern const CGRect CGRectInfinite;

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat width, CGFloat height) { return CGSize{width, height}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{{x, y}, {width, height}};
}

CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMidX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMidY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
// Width and height of the standardized rectangle (never negative).
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);

bool CGRectIsNull(CGRect rect);
bool CGRectIsInfinite(CGRect rect);
// Null, or zero width, or zero height.
bool CGRectIsEmpty(CGRect rect);

bool CGPointEqualToPoint(CGPoint a, CGPoint b);
bool CGSizeEqualToSize(CGSize a, CGSize b);
// Compares the standardized forms; two null rectangles are equal.
bool CGRectEqualToRect(CGRect a, CGRect b);

// Width and height made non-negative by moving the origin.
CGRect CGRectStandardize(CGRect rect);
// Shrinks by dx on the left and right and dy at the top and bottom (grows
// for negative values); null when the result would have a negative size.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// The smallest rectangle holding both; a null rectangle is ignored.
CGRect CGRectUnion(CGRect a, CGRect b);
// The common part; null when the rectangles share no area.
CGRect CGRectIntersection(CGRect a, CGRect b);
// Grows the rectangle outwards to whole numbers.
CGRect CGRectIntegral(CGRect rect);

// Half-open: the minimum edges belong to the rectangle, the maximum edges do not.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
bool CGRectContainsRect(CGRect outer, CGRect inner);
bool CGRectIntersectsRect(CGRect a, CGRect b);
