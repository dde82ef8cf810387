/*
 * Checks the rectangle, 2D affine and 3D transform helpers against hand-worked values. Most tests
 * are tables of named cases run under SCOPED_TRACE, so a failure reports which case failed.
 * expectRect is the shared rectangle comparison. The rectangle cases cover null inputs, empty
 * rectangles and negative sizes. The transform tests push points through composed, inverted and
 * perspective transforms and compare where they land.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/UIEdgeInsets.h"

namespace {

void expectRect(CGRect actual, CGRect expected) {
    // A null expectation is checked with CGRectIsNull alone and returns early, so the fields of a
    // null result are never compared.
    if (CGRectIsNull(expected)) {
        EXPECT_TRUE(CGRectIsNull(actual));
        return;
    }
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, which absorbs the rounding in
    // the sums but not a real size difference.
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

}  // namespace

TEST(CGGeometry, RectangleFunctionsFollowThePlatformRules) {
    struct Case {
        const char* name;
        // A plain function pointer lets CGRectUnion and CGRectIntersection share one table, since
        // both take two rectangles and return one.
        CGRect (*function)(CGRect, CGRect);
        CGRect a;
        CGRect b;
        CGRect expected;
    };
    // Union example: (0,0,10,10) and (20,5,5,5) span x 0..25 and y 0..10, giving (0,0,25,10). An
    // empty rectangle still adds its origin, so (10,10,0,0) stretches the union to (10,10).
    // Negative sizes are standardized first: (10,10,-10,-10) becomes (0,0,10,10), which meets
    // (5,5,10,10) in (5,5,5,5).
    const std::array<Case, 9> cases{{
        {"union of apart rectangles", CGRectUnion, CGRectMake(0, 0, 10, 10), CGRectMake(20, 5, 5, 5),
         CGRectMake(0, 0, 25, 10)},
        {"union ignores null", CGRectUnion, CGRectNull, CGRectMake(1, 2, 3, 4), CGRectMake(1, 2, 3, 4)},
        {"union keeps an empty rectangle's origin", CGRectUnion, CGRectMake(10, 10, 0, 0), CGRectMake(0, 0, 5, 5),
         CGRectMake(0, 0, 10, 10)},
        {"union standardizes", CGRectUnion, CGRectMake(10, 10, -10, -10), CGRectMake(10, 10, 1, 1),
         CGRectMake(0, 0, 11, 11)},
        {"intersection of overlapping", CGRectIntersection, CGRectMake(0, 0, 10, 10), CGRectMake(5, -5, 10, 10),
         CGRectMake(5, 0, 5, 5)},
        {"intersection of apart is null", CGRectIntersection, CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 1, 1),
         CGRectNull},
        {"touching rectangles share no area", CGRectIntersection, CGRectMake(0, 0, 10, 10),
         CGRectMake(10, 0, 10, 10), CGRectNull},
        {"intersection with null is null", CGRectIntersection, CGRectNull, CGRectMake(0, 0, 1, 1), CGRectNull},
        {"intersection standardizes", CGRectIntersection, CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10),
         CGRectMake(5, 5, 5, 5)},
    }};
    // SCOPED_TRACE attaches the case name to any failure raised in this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.function(c.a, c.b), c.expected);
    }
}

TEST(CGGeometry, InsetOffsetIntegralAndStandardize) {
    struct Case {
        const char* name;
        CGRect actual;
        CGRect expected;
    };
    // Inset takes dx and dy off each side, so (0,0,10,20) inset by 2,3 becomes (2,3,6,14). An
    // inset of 6 on width 10 would leave -2 and gives null, while exactly 5 leaves zero width and
    // is kept. Offset standardizes first: (10,10,-4,4) becomes (6,10,4,4) and moves to (7,12).
    // Integral floors the minima and ceils the maxima: for (0.5,1.2,10,10.1) the maxima are 10.5
    // and 11.3, so the result is (0,1,11,11).
    const std::array<Case, 9> cases{{
        {"inset shrinks on both sides", CGRectInset(CGRectMake(0, 0, 10, 20), 2, 3), CGRectMake(2, 3, 6, 14)},
        {"negative inset grows", CGRectInset(CGRectMake(5, 5, 10, 10), -5, -5), CGRectMake(0, 0, 20, 20)},
        {"over-large inset is null", CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0), CGRectNull},
        {"inset to zero width is kept", CGRectInset(CGRectMake(0, 0, 10, 10), 5, 0), CGRectMake(5, 0, 0, 10)},
        {"offset moves the standardized rectangle", CGRectOffset(CGRectMake(10, 10, -4, 4), 1, 2),
         CGRectMake(7, 12, 4, 4)},
        {"offset of null stays null", CGRectOffset(CGRectNull, 1, 1), CGRectNull},
        {"integral grows outwards", CGRectIntegral(CGRectMake(0.5, 1.2, 10, 10.1)), CGRectMake(0, 1, 11, 11)},
        {"integral of negative coordinates", CGRectIntegral(CGRectMake(-1.5, -0.5, 1, 1)), CGRectMake(-2, -1, 2, 2)},
        {"standardize flips negative sizes", CGRectStandardize(CGRectMake(10, 20, -5, -10)),
         CGRectMake(5, 10, 5, 10)},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(c.actual, c.expected);
    }
}

TEST(CGGeometry, ContainmentIsHalfOpen) {
    struct Case {
        const char* name;
        bool actual;
        bool expected;
    };
    const CGRect r = CGRectMake(0, 0, 10, 10);
    // With r = (0,0,10,10), x 10 lies on the maximum edge and is outside, while 9.999 is inside.
    // (2,2,9,8) reaches x 11, so r does not contain it. Intersection needs shared area, so a
    // rectangle starting at x 10 only touches r.
    const std::array<Case, 9> cases{{
        {"origin corner is inside", CGRectContainsPoint(r, CGPointMake(0, 0)), true},
        {"maximum edge is outside", CGRectContainsPoint(r, CGPointMake(10, 5)), false},
        {"just below the maximum is inside", CGRectContainsPoint(r, CGPointMake(9.999, 9.999)), true},
        {"negative-size rectangle contains its standardized area",
         CGRectContainsPoint(CGRectMake(10, 10, -10, -10), CGPointMake(5, 5)), true},
        {"null contains nothing", CGRectContainsPoint(CGRectNull, CGPointMake(0, 0)), false},
        {"rectangle contains its inside", CGRectContainsRect(r, CGRectMake(2, 2, 8, 8)), true},
        {"rectangle does not contain one sticking out", CGRectContainsRect(r, CGRectMake(2, 2, 9, 8)), false},
        {"overlapping rectangles intersect", CGRectIntersectsRect(r, CGRectMake(9, 9, 5, 5)), true},
        {"touching rectangles do not intersect", CGRectIntersectsRect(r, CGRectMake(10, 0, 5, 5)), false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(CGGeometry, EdgeInsetsMoveTheRectangleIn) {
    // The insets are read as top, left, bottom, right, as the expected rectangle shows. The origin
    // moves to (2,1), the width loses 2+4 and the height loses 1+3, leaving 94 by 46.
    expectRect(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4)),
               CGRectMake(2, 1, 94, 46));
}

TEST(CGAffineTransform, StepsApplyInThePlatformsOrder) {
    // Translate then scale: the scale acts first on the point.
    const CGAffineTransform t = CGAffineTransformScale(CGAffineTransformMakeTranslation(10, 0), 2, 2);
    const CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 1), t);
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 2);
    // Concat(a, b) applies a first.
    const CGAffineTransform c =
        CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2), CGAffineTransformMakeTranslation(10, 0));
    const CGPoint q = CGPointApplyAffineTransform(CGPointMake(1, 1), c);
    EXPECT_DOUBLE_EQ(q.x, 12);
    EXPECT_DOUBLE_EQ(q.y, 2);
    // A quarter turn takes the x axis onto the y axis.
    const CGPoint r = CGPointApplyAffineTransform(CGPointMake(1, 0), CGAffineTransformMakeRotation(M_PI / 2));
    // EXPECT_NEAR is needed because cos(pi/2) is not exactly zero in doubles.
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 1, 1e-12);
}

TEST(CGAffineTransform, InverseUndoesAndSingularStaysUnchanged) {
    const CGAffineTransform t =
        CGAffineTransformRotate(CGAffineTransformScale(CGAffineTransformMakeTranslation(3, 4), 2, 5), 0.3);
    // t combines scale, rotation and translation, so taking (7,-2) through t and then its inverse
    // must return it within 1e-9.
    const CGPoint p = CGPointApplyAffineTransform(CGPointApplyAffineTransform(CGPointMake(7, -2), t),
                                                  CGAffineTransformInvert(t));
    EXPECT_NEAR(p.x, 7, 1e-9);
    EXPECT_NEAR(p.y, -2, 1e-9);
    const CGAffineTransform singular = CGAffineTransformMakeScale(0, 1);
    // A zero x scale has determinant 0 and so no inverse. Invert must then return its argument
    // unchanged.
    EXPECT_EQ(CGAffineTransformInvert(singular), singular);
    // A quarter turn sends (x,y) to (-y,x), so the corners of (0,0,10,20) span x -20..0 and y
    // 0..10. The result is their bounding box.
    expectRect(CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMakeRotation(M_PI / 2)),
               CGRectMake(-20, 0, 20, 10));
}

TEST(CATransform3D, PerspectiveShrinksTheFarSide) {
    // A card turned about its vertical axis, seen from 500 points away.
    CATransform3D perspective = CATransform3DIdentity;
    // m34 = -0.002 is -1/500 and gives the viewing distance of 500. A point at depth z is then
    // divided by 1 + m34·z.
    perspective.m34 = -0.002;
    const CATransform3D turned = CATransform3DRotate(perspective, M_PI / 4, 0, 1, 0);
    const CGPoint nearEdge = CATransform3DProjectPoint(turned, CGPointMake(-100, 100));
    const CGPoint farEdge = CATransform3DProjectPoint(turned, CGPointMake(100, 100));
    // A nonzero m34 makes the matrix non-affine, so projection must divide rather than simply drop
    // the third dimension.
    EXPECT_FALSE(CATransform3DIsAffine(turned));
    // The two edges are drawn at different heights: the nearer one larger.
    EXPECT_GT(std::fabs(nearEdge.y), std::fabs(farEdge.y));
    // The near edge turns to depth 100·sin(pi/4) ≈ 70.7, so its divisor is 1 - 0.1414 ≈ 0.859 and
    // its height is about 116.4.
    EXPECT_NEAR(std::fabs(nearEdge.y), 100 / (1 - 0.002 * 100 * std::sin(M_PI / 4)), 1e-9);
}

TEST(CATransform3D, RotationConcatAndInverse) {
    // A rotation about z alone leaves the z row, the z column and m34 untouched, so it stays
    // affine and flattens to the 2D rotation by the same angle.
    const CATransform3D z = CATransform3DMakeRotation(M_PI / 2, 0, 0, 1);
    EXPECT_TRUE(CATransform3DIsAffine(z));
    const CGAffineTransform flat = CATransform3DGetAffineTransform(z);
    const CGAffineTransform expected = CGAffineTransformMakeRotation(M_PI / 2);
    EXPECT_NEAR(flat.a, expected.a, 1e-12);
    EXPECT_NEAR(flat.b, expected.b, 1e-12);
    EXPECT_NEAR(flat.c, expected.c, 1e-12);
    EXPECT_NEAR(flat.d, expected.d, 1e-12);

    CATransform3D t = CATransform3DTranslate(CATransform3DMakeScale(2, 3, 4), 5, 6, 7);
    // m34 is set after composing, so the inverse has to undo the perspective as well as the scale
    // and the translation.
    t.m34 = -0.001;
    const CATransform3D product = CATransform3DConcat(t, CATransform3DInvert(t));
    // Reads the sixteen fields as one array starting at m11, which relies on their consecutive
    // row-major layout. The diagonal sits at indices 0, 5, 10 and 15, the ones where i % 5 == 0.
    const CGFloat* m = &product.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1 : 0, 1e-9) << "element " << i;
    // A zero-length axis must give the identity rather than a matrix spoiled by normalizing that
    // axis.
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DMakeRotation(1, 0, 0, 0)));
}
