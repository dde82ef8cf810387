#pragma once
// A 4×4 layer transform in the platform's row-vector form: a point (x, y, z, 1)
// times the matrix gives (x', y', z', w'), and the drawn point is
// (x'/w', y'/w'). m34 = −1/d gives a perspective seen from distance d.
//
// Plain value, any thread. As with the affine transforms, Translate/Scale/
// Rotate put the new step before the given transform and Concat(a, b) means
// "a, then b". Inverting a singular matrix gives it back unchanged.

#include "platform/graphics/CGAffineTransform.h"

struct CATransform3D {
    CGFloat m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    CGFloat m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    CGFloat m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    CGFloat m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const CATransform3D&) const = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz);
// Rotation by angle (radians) about the axis (x, y, z); a zero axis gives the identity.
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z);

CATransform3D CATransform3DTranslate(CATransform3D t, CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DScale(CATransform3D t, CGFloat sx, CGFloat sy, CGFloat sz);
CATransform3D CATransform3DRotate(CATransform3D t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
CATransform3D CATransform3DConcat(CATransform3D a, CATransform3D b);
CATransform3D CATransform3DInvert(CATransform3D t);

bool CATransform3DIsIdentity(CATransform3D t);
bool CATransform3DEqualToTransform(CATransform3D a, CATransform3D b);
// True when the matrix only maps the plane affinely (no z, no perspective).
bool CATransform3DIsAffine(CATransform3D t);
CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform t);
// The 2-D part; meaningful only when CATransform3DIsAffine.
CGAffineTransform CATransform3DGetAffineTransform(CATransform3D t);

// Where a point of the z = 0 plane lands once projected (perspective divide
// included); a point behind the eye (w' ≤ 0) comes back as it went in.
CGPoint CATransform3DProjectPoint(CATransform3D t, CGPoint point);
