/*
 * Tests the bitmap CGContext: saving and restoring graphics state, clipping to an image mask,
 * gradient extension flags, hard and blurred shadows, blend modes and global alpha, arc direction,
 * arcs joined into one path, the UIGraphics image-context stack, and reuse of resampled pictures
 * and pattern tiles. The fixture gives each test a fresh 40 × 40 premultiplied context, and at()
 * takes a new image before each pixel read, so every read sees all drawing done so far.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

namespace {

class CGContextTest : public ::testing::Test {
protected:
    // One pixel per point, and untouched pixels read as transparent black (0, 0, 0, 0), which
    // several expectations below rely on.
    std::shared_ptr<CGContext> context = CGContext::createBitmap(
        40, 40, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);

    // A new image is taken on every call; reusing an earlier one would miss drawing done after it
    // was taken.
    CGImage::Pixel at(int x, int y) {
        image_ = context->createImage();
        return image_->pixelAt(std::size_t(x), std::size_t(y));
    }

private:
    CGImageRef image_;
};

// The default tolerance of 2 absorbs rounding through premultiplied 8-bit channels.
void expectColour(CGImage::Pixel p, int r, int g, int b, int a, int tolerance = 2) {
    EXPECT_NEAR(p.red, r, tolerance);
    EXPECT_NEAR(p.green, g, tolerance);
    EXPECT_NEAR(p.blue, b, tolerance);
    EXPECT_NEAR(p.alpha, a, tolerance);
}

}  // namespace

// Red is saved, blue is drawn inside the saved state, and restoring must bring back red for the
// second square; x = 15 lies between the squares and stays transparent.
TEST_F(CGContextTest, RestoringTheStateBringsBackTheFillColour) {
    context->setRGBFillColor(1, 0, 0, 1);
    context->saveGState();
    context->setRGBFillColor(0, 0, 1, 1);
    context->fillRect(CGRectMake(0, 0, 10, 10));
    context->restoreGState();
    context->fillRect(CGRectMake(20, 0, 10, 10));
    context->restoreGState();  // one too many: ignored
    expectColour(at(5, 5), 0, 0, 255, 255);
    expectColour(at(25, 5), 255, 0, 0, 255);
    expectColour(at(15, 5), 0, 0, 0, 0);
}

TEST_F(CGContextTest, ClippingToAnImageMaskKeepsItsOpaquePart) {
    // Mask: opaque left half, transparent right half.
    auto mask = CGContext::createBitmap(4, 4, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaPremultipliedFirst);
    // The 4 × 4 mask is stretched over the 40 × 40 rect, so its two opaque columns cover x 0–20: x
    // = 5 is kept and x = 35 is clipped away.
    mask->setGrayFillColor(1, 1);
    mask->fillRect(CGRectMake(0, 0, 2, 4));
    context->clipToMask(CGRectMake(0, 0, 40, 40), *mask->createImage());
    context->setRGBFillColor(0, 1, 0, 1);
    context->fillRect(CGRectMake(0, 0, 40, 40));
    expectColour(at(5, 20), 0, 255, 0, 255);
    expectColour(at(35, 20), 0, 0, 0, 0);
}

// The gradient runs from x = 10 to x = 30. With no flags nothing is drawn outside that span, so x
// = 5 and x = 35 stay transparent in the top strip; with both flags red continues before the start
// and blue after the end.
TEST_F(CGContextTest, LinearGradientExtendsOnlyWhenAsked) {
    auto gradient = CGGradient::createWithColors({CGColor::createRGB(1, 0, 0, 1), CGColor::createRGB(0, 0, 1, 1)});
    context->saveGState();
    context->clipToRect(CGRectMake(0, 0, 40, 10));
    context->drawLinearGradient(*gradient, CGPointMake(10, 0), CGPointMake(30, 0), 0);
    context->restoreGState();
    context->saveGState();
    context->clipToRect(CGRectMake(0, 20, 40, 10));
    context->drawLinearGradient(*gradient, CGPointMake(10, 0), CGPointMake(30, 0),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    context->restoreGState();
    expectColour(at(5, 5), 0, 0, 0, 0);
    expectColour(at(35, 5), 0, 0, 0, 0);
    // Midway at x = 20 the colour is about half red and half blue; the wide tolerance of 14 allows
    // for where pixel centres fall and for how colours are interpolated.
    expectColour(at(20, 5), 128, 0, 128, 255, 14);
    expectColour(at(5, 25), 255, 0, 0, 255);
    expectColour(at(35, 25), 0, 0, 255, 255);
}

// In this y-down space an offset of (0, 6) moves the shadow down: the square covers y 10–20 and
// its shadow y 16–26, so y = 23 shows only shadow and y = 8 shows nothing.
TEST_F(CGContextTest, ShadowFallsAtItsOffsetBelowTheShape) {
    context->setShadowWithColor(CGSizeMake(0, 6), 0, CGColor::createRGB(1, 0, 0, 1));
    context->setRGBFillColor(0, 0, 1, 1);
    context->fillRect(CGRectMake(10, 10, 10, 10));
    expectColour(at(15, 15), 0, 0, 255, 255);  // the shape over its shadow
    expectColour(at(15, 23), 255, 0, 0, 255);  // the shadow 6 points lower
    expectColour(at(15, 8), 0, 0, 0, 0);       // nothing above
}

// A blur of 6 around the white square at 15–25: x = 14, one pixel outside, must be darker than x =
// 9, six pixels out, while the far corner gets none.
TEST_F(CGContextTest, BlurredShadowFadesOut) {
    context->setShadowWithColor(CGSizeMake(0, 0), 6, CGColor::createGray(0, 1));
    context->setGrayFillColor(1, 1);
    context->fillRect(CGRectMake(15, 15, 10, 10));
    const int near = at(14, 20).alpha, far = at(9, 20).alpha;
    EXPECT_GT(near, 40);
    EXPECT_GT(near, far);
    EXPECT_EQ(at(0, 0).alpha, 0);
}

// Multiply takes the product of each channel: yellow (1, 1, 0) times cyan (0, 1, 1) gives green
// (0, 1, 0).
TEST_F(CGContextTest, BlendModesAndAlpha) {
    context->setRGBFillColor(1, 1, 0, 1);
    context->fillRect(CGRectMake(0, 0, 20, 20));
    context->setBlendMode(kCGBlendModeMultiply);
    context->setRGBFillColor(0, 1, 1, 1);
    context->fillRect(CGRectMake(0, 0, 20, 20));
    expectColour(at(10, 10), 0, 255, 0, 255);
    context->setBlendMode(kCGBlendModeNormal);
    context->setAlpha(0.5);
    context->setRGBFillColor(1, 0, 0, 1);
    context->fillRect(CGRectMake(20, 20, 20, 20));
    // Global alpha 0.5 over transparent pixels leaves alpha 128; the expected red of 255 shows
    // that pixelAt reports colour without premultiplication.
    expectColour(at(30, 30), 255, 0, 0, 128);
    // clearRect makes pixels transparent even while alpha is still 0.5.
    context->clearRect(CGRectMake(0, 0, 5, 5));
    expectColour(at(2, 2), 0, 0, 0, 0);
}

TEST_F(CGContextTest, ArcsTurnTowardsIncreasingAnglesUnlessClockwise) {
    // In a y-down space increasing angles run clockwise on screen: a quarter
    // from 0 to π/2 covers the lower right.
    context->moveToPoint(20, 20);
    context->addArc(20, 20, 15, 0, M_PI / 2, false);
    context->closePath();
    context->fillPath();
    EXPECT_EQ(at(26, 26).alpha, 255);
    EXPECT_EQ(at(26, 14).alpha, 0);
    context->moveToPoint(20, 20);
    // With clockwise set, the arc from 0 runs the other way round to π/2, so it covers the three
    // remaining quarters, including the upper left.
    context->addArc(20, 20, 15, 0, M_PI / 2, true);  // the other three quarters
    context->closePath();
    context->fillPath();
    EXPECT_EQ(at(26, 14).alpha, 255);
    EXPECT_EQ(at(14, 14).alpha, 255);
}

TEST_F(CGContextTest, ArcsJoinedToOnePathFillItWhole) {
    // A rounded rectangle from four corner arcs: one sub-path, so its middle is filled.
    context->setRGBFillColor(1, 0, 0, 1);
    context->beginPath();
    // Each addArc joins the current point to its arc's start with a straight line, so the four
    // corner arcs of radius 5, centred at (30,10), (30,30), (10,30) and (10,10), outline a rounded
    // square spanning 5–35.
    context->moveToPoint(15, 5);
    context->addArc(30, 10, 5, 3 * M_PI / 2, 0, false);
    context->addArc(30, 30, 5, 0, M_PI / 2, false);
    context->addArc(10, 30, 5, M_PI / 2, M_PI, false);
    context->addArc(10, 10, 5, M_PI, 3 * M_PI / 2, false);
    context->closePath();
    context->fillPath();
    expectColour(at(20, 20), 255, 0, 0, 255);
    expectColour(at(12, 25), 255, 0, 0, 255);
    // (5, 5) is about 7.07 from the corner centre (10, 10), beyond radius 5, so it lies outside
    // the fill.
    EXPECT_EQ(at(5, 5).alpha, 0);  // outside the rounded corner
}

// An opaque image context at scale 2 gives a bitmap 20 pixels wide for 10 points. A zero-width
// context still pushes a level but has no context, so current stays null until that level ends and
// the outer one returns. The image reports 10 × 10 points at scale 2; pixel (10, 10) in the middle
// is filled white, while (0, 0) lies outside the radius-5 corner.
TEST(UIGraphics, ImageContextsNestAndStayBalanced) {
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 10), true, 2);
    auto outer = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->width(), 20u);
    // Ending this level must return to the outer context; the image taken while it is current is
    // null.
    UIGraphicsBeginImageContext(CGSizeMake(0, 5));  // no bitmap, still one level
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    UIColor::whiteColor()->setFill();
    UIBezierPath::bezierPathWithRoundedRect(CGRectMake(0, 0, 10, 10), 5)->fill();
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), CGSizeMake(10, 10));
    // Pixel coordinates are device pixels, so (10, 10) is the centre of the 10-point square.
    EXPECT_EQ(image->CGImage()->pixelAt(10, 10).red, 255);
    EXPECT_EQ(image->CGImage()->pixelAt(0, 0).red, 0);  // the rounded corner left black
}

namespace {

// An 80 × 80 picture: its left half `left`, its right half `right`.
CGImageRef halvesPicture(CGColorRef left, CGColorRef right) {
    auto painter = CGContext::createBitmap(80, 80, 8, 0, kCGColorSpaceModelRGB,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    painter->setFillColorWithColor(left);
    painter->fillRect(CGRectMake(0, 0, 40, 80));
    painter->setFillColorWithColor(right);
    painter->fillRect(CGRectMake(40, 0, 40, 80));
    return painter->createImage();
}

}  // namespace

// Pictures drawn scaled again and again are resampled once and reused while
// the picture, its device size and pixel phase stay the same; a change of any of them, or a
// new picture, must show its own pixels.
TEST_F(CGContextTest, ScaledPicturesShowTheirOwnPixelsWhereverDrawn) {
    const auto red = CGColor::createRGB(1, 0, 0, 1), blue = CGColor::createRGB(0, 0, 1, 1);
    struct Case {
        const char* name;
        bool swapped;  // blue on the left
        CGFloat scale;  // of the context
        CGRect rect;
        CGPoint leftPoint, rightPoint, outside;
    };
    const std::array<Case, 6> cases{{
        {"shrunk to a quarter", false, 1, CGRectMake(0, 0, 20, 20), {4, 10}, {15, 10}, {25, 10}},
        {"the same again", false, 1, CGRectMake(0, 0, 20, 20), {4, 10}, {15, 10}, {25, 10}},
        {"and a third time", false, 1, CGRectMake(0, 0, 20, 20), {4, 10}, {15, 10}, {25, 10}},
        {"another size at half a pixel", false, 1, CGRectMake(20.5, 20.5, 16, 16), {23, 28}, {34, 28}, {18, 28}},
        {"enlarged by the context", false, 4, CGRectMake(0, 0, 5, 5), {4, 10}, {15, 10}, {25, 10}},
        {"a new picture in the old place", true, 1, CGRectMake(0, 0, 20, 20), {4, 10}, {15, 10}, {25, 10}},
    }};
    CGImageRef picture;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The previous picture is released before the next is made, so each row draws a picture it
        // has just made, and the sixth row's differs from the first in content while taking the
        // same place.
        picture.reset();
        picture = row.swapped ? halvesPicture(blue, red) : halvesPicture(red, blue);
        context->clearRect(CGRectMake(0, 0, 40, 40));
        context->saveGState();
        // At scale 4 the 5 × 5 rect covers the same 20 × 20 device pixels as the first rows, so
        // those rows' sample points apply.
        context->scaleCTM(row.scale, row.scale);
        context->drawImage(row.rect, *picture);
        context->restoreGState();
        // leftRed is 255 for red-left pictures and 0 for swapped ones, and each other sample
        // expects the opposite colour; for example, swapped gives blue (0, 0, 255) on the left.
        const int leftRed = row.swapped ? 0 : 255;
        expectColour(at(int(row.leftPoint.x), int(row.leftPoint.y)), leftRed, 0, 255 - leftRed, 255);
        expectColour(at(int(row.rightPoint.x), int(row.rightPoint.y)), 255 - leftRed, 0, leftRed, 255);
        expectColour(at(int(row.outside.x), int(row.outside.y)), 0, 0, 0, 0);
    }
}

// A texture filled at another scale than its own is resampled to device
// pixels once it is wanted again; the kept tile must give the pixels a
// direct fill gives, wrapping across the tile's edges as the texture does.
TEST(CGContextPatternFill, TextureAtAnotherScaleFillsAsItWouldDirectly) {
    // 4 × 4 texture pixels: two columns red, two blue.
    auto painter = CGContext::createBitmap(4, 4, 8, 0, kCGColorSpaceModelRGB,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    painter->setRGBFillColor(1, 0, 0, 1);
    painter->fillRect(CGRectMake(0, 0, 2, 4));
    painter->setRGBFillColor(0, 0, 1, 1);
    painter->fillRect(CGRectMake(2, 0, 2, 4));
    auto texture = UIColor::colorWithPatternImage(UIImage::imageWithCGImage(painter->createImage(), 1));
    struct Case {
        const char* name;
        CGFloat scale;
        CGPoint shift;  // in points
    };
    const std::array<Case, 3> cases{{
        {"twice the texture's scale", 2, {0, 0}},
        {"moved by whole device pixels", 2, {1.5, 0.5}},
        {"three times", 3, {0, 0}},
    }};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<CGImageRef> fills;
        for (int draw = 0; draw < 3; ++draw) {  // direct, then from the kept tile
            auto target = CGContext::createBitmap(40, 40, 8, 0, kCGColorSpaceModelRGB,
                                                  kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
            // Scaling first and then translating moves the fill by shift × scale device pixels:
            // 1.5 × 2 = 3 and 0.5 × 2 = 1, whole pixels in both directions.
            target->scaleCTM(row.scale, row.scale);
            target->translateCTM(row.shift.x, row.shift.y);
            target->setFillColorWithColor(texture->CGColor());
            // The rect starts at minus the shift and measures 40 / scale points, so it covers
            // exactly the 40 × 40 device pixels of the target.
            target->fillRect(CGRectMake(-row.shift.x, -row.shift.y, 40 / row.scale, 40 / row.scale));
            fills.push_back(target->createImage());
        }
        // Every third row of draws 1 and 2 is compared against the direct draw 0.
        for (int draw = 1; draw < 3; ++draw)
            for (std::size_t y = 0; y < 40; y += 3)
                for (std::size_t x = 0; x < 40; ++x) {
                    const auto direct = fills[0]->pixelAt(x, y), kept = fills[std::size_t(draw)]->pixelAt(x, y);
                    // Sampling points are fixed-point: thirds round a little differently.
                    ASSERT_NEAR(kept.red, direct.red, 2) << x << "," << y;
                    ASSERT_NEAR(kept.blue, direct.blue, 2) << x << "," << y;
                    // The texture is opaque and the fill covers the whole target, so every pixel
                    // must be fully opaque.
                    ASSERT_EQ(kept.alpha, 255);
                }
        // Both colours, and blends where the columns meet, also across the tile's edge.
        const int tile = int(4 * row.scale), origin = int(row.shift.x * row.scale);
        const auto inRed = fills[2]->pixelAt(std::size_t(origin + tile + 1), 5);
        const auto acrossEdge = fills[2]->pixelAt(std::size_t(origin + 2 * tile - 1), 5);
        EXPECT_GT(inRed.red, 250);
        EXPECT_GT(acrossEdge.red, 40);
        EXPECT_GT(acrossEdge.blue, 40);
    }
}
