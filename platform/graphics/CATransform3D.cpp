/*
 * Builds, combines, inverts and applies 4×4 transforms stored as sixteen consecutive fields.
 * Concat and Invert copy the fields into a row-major array with toArray, work there and copy back
 * with fromArray. The Translate, Scale and Rotate helpers build a step matrix and pass it as the
 * left factor of Concat. Affine conversion and point projection read the fields directly.
 */
#include "platform/graphics/CATransform3D.h"

#include <cmath>
#include <utility>

namespace {

using Matrix = CGFloat[4][4];

// Walks the sixteen fields from &t.m11 in declaration order, sending index i to row i/4 and column
// i%4. For example, i = 13 (m42) goes to row 3, column 1.
void toArray(const CATransform3D& t, Matrix m) {
    const CGFloat* p = &t.m11;
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = p[i];
}

CATransform3D fromArray(const Matrix m) {
    CATransform3D t;
    CGFloat* p = &t.m11;
    for (int i = 0; i < 16; ++i) p[i] = m[i / 4][i % 4];
    return t;
}

}  // namespace

// Starts from the identity defaults. Translation sits in the fourth row because a row vector (x,
// y, z, 1) picks up m41 to m43 through its final 1.
CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    // The axis is normalised, so its length does not matter. For example, axis (0, 0, 2) becomes
    // (0, 0, 1), giving m11 = m22 = cos, m12 = sin, m21 = −sin and m33 = 1, a turn in the xy
    // plane.
    const CGFloat length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return CATransform3DIdentity;
    x /= length;
    y /= length;
    z /= length;
    const CGFloat c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    CATransform3D t;
    t.m11 = k * x * x + c;
    t.m12 = k * x * y + z * s;
    t.m13 = k * x * z - y * s;
    t.m21 = k * x * y - z * s;
    t.m22 = k * y * y + c;
    t.m23 = k * y * z + x * s;
    t.m31 = k * x * z + y * s;
    t.m32 = k * y * z - x * s;
    t.m33 = k * z * z + c;
    return t;
}

// A plain row-by-column product a·b. With row vectors, a point multiplied by it goes through a
// first and then b.
CATransform3D CATransform3DConcat(CATransform3D a, CATransform3D b) {
    Matrix ma, mb, mr;
    toArray(a, ma);
    toArray(b, mb);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            CGFloat sum = 0;
            for (int k = 0; k < 4; ++k) sum += ma[i][k] * mb[k][j];
            mr[i][j] = sum;
        }
    return fromArray(mr);
}

CATransform3D CATransform3DTranslate(CATransform3D t, CGFloat tx, CGFloat ty, CGFloat tz) {
    // The step is the left factor, so it acts on a point before t does.
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}

CATransform3D CATransform3DScale(CATransform3D t, CGFloat sx, CGFloat sy, CGFloat sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}

CATransform3D CATransform3DRotate(CATransform3D t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DInvert(CATransform3D t) {
    // Gauss-Jordan elimination with partial pivoting.
    Matrix m, inv;
    toArray(t, m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1 : 0;
    // For each column, the row with the largest magnitude at or below the diagonal is swapped up,
    // scaled to a pivot of 1 and subtracted from every other row. The same operations applied to
    // inv turn the identity into the inverse.
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
        // A pivot under 1e-12 counts as singular. The untouched input t is returned, not the
        // partly reduced matrix.
        if (std::fabs(m[pivot][col]) < 1e-12) return t;
        for (int j = 0; j < 4; ++j) {
            std::swap(m[col][j], m[pivot][j]);
            std::swap(inv[col][j], inv[pivot][j]);
        }
        const CGFloat scale = m[col][col];
        for (int j = 0; j < 4; ++j) {
            m[col][j] /= scale;
            inv[col][j] /= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row == col) continue;
            const CGFloat factor = m[row][col];
            for (int j = 0; j < 4; ++j) {
                m[row][j] -= factor * m[col][j];
                inv[row][j] -= factor * inv[col][j];
            }
        }
    }
    return fromArray(inv);
}

// The defaulted == compares all sixteen fields exactly, with no tolerance, so a rounding error of
// any size makes two transforms differ.
bool CATransform3DIsIdentity(CATransform3D t) { return t == CATransform3DIdentity; }
bool CATransform3DEqualToTransform(CATransform3D a, CATransform3D b) { return a == b; }

// Requires the z row and column to be those of the identity and the perspective column to be (0,
// 0, 0, 1). The 2×2 part and m41, m42 may be anything.
bool CATransform3DIsAffine(CATransform3D t) {
    return t.m13 == 0 && t.m23 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 && t.m34 == 0 &&
           t.m43 == 0 && t.m14 == 0 && t.m24 == 0 && t.m44 == 1;
}

// a and b fill the first row, c and d the second, and tx and ty the fourth. Under row vectors this
// gives x' = a·x + c·y + tx, as the affine form does.
CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

CGAffineTransform CATransform3DGetAffineTransform(CATransform3D t) {
    return CGAffineTransform{t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

// The point has z = 0, so the third row drops out. For example, with m24 = 0.01 and p = (0, 100),
// w = 100·0.01 + 1 = 2, and y = 100 on the identity halves to 50.
CGPoint CATransform3DProjectPoint(CATransform3D t, CGPoint p) {
    const CGFloat x = p.x * t.m11 + p.y * t.m21 + t.m41;
    const CGFloat y = p.x * t.m12 + p.y * t.m22 + t.m42;
    const CGFloat w = p.x * t.m14 + p.y * t.m24 + t.m44;
    // The test also covers w = 0, so there is never a division by zero.
    if (w <= 0) return p;
    return CGPoint{x / w, y / w};
}
