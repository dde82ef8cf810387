/*
 * Tests CALayer geometry and rendering. render draws a layer tree into a premultiplied,
 * alpha-first, 32-bit little-endian bitmap at one pixel per point, and the tests sample pixels
 * with tolerances. They cover a frame derived from position, anchor and transform; gradients,
 * rounded corners, shadows and masks through a PNG round trip; opacity, hidden layers, borders and
 * sublayer order; a perspective turn; and shadow paths checked against the shadow the content
 * casts, across clips, sub-pixel moves and reused masks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/graphics/CAGradientLayer.h"
#include "platform/graphics/CALayer.h"
#include "platform/graphics/CAShapeLayer.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "tests/support/TemporaryHome.h"

namespace {

// The bitmap matches the requested size at one pixel per point, so layer coordinates equal pixel
// coordinates in the returned image.
CGImageRef render(CALayer& layer, int width, int height) {
    auto context = CGContext::createBitmap(std::size_t(width), std::size_t(height), 8, 0, kCGColorSpaceModelRGB,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    layer.renderInContext(*context);
    return context->createImage();
}

// Alpha is not compared, and the tolerance is applied to each colour channel.
void expectNear(CGImage::Pixel p, int r, int g, int b, int tolerance) {
    EXPECT_NEAR(p.red, r, tolerance);
    EXPECT_NEAR(p.green, g, tolerance);
    EXPECT_NEAR(p.blue, b, tolerance);
}

}  // namespace

// With the default centred anchor, the frame (10, 20, 100, 50) gives position = origin + half size
// = (60, 45) and bounds at a zero origin.
TEST(CALayer, FrameFollowsPositionAnchorAndTransform) {
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(layer->position(), CGPointMake(60, 45));
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 100, 50));
    // Moving the anchor keeps the position, so the frame's origin becomes (60, 45).
    layer->setAnchorPoint(CGPointMake(0, 0));
    EXPECT_EQ(layer->frame(), CGRectMake(60, 45, 100, 50));
    // Scaling about a (0, 0) anchor doubles the size to 200 × 100 without moving the origin.
    layer->setTransform(CATransform3DMakeScale(2, 2, 1));
    EXPECT_EQ(layer->frame(), CGRectMake(60, 45, 200, 100));
}

TEST(CALayer, TreeWithGradientCornersShadowAndMaskRendersToPNG) {
    auto root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 120, 120));
    // A white root makes uncovered and cut-away areas read (255, 255, 255).
    root->setBackgroundColor(CGColor::createGray(1, 1));

    auto gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(10, 10, 100, 40));
    gradient->setColors({CGColor::createRGB(1, 0, 0, 1), CGColor::createRGB(0, 0, 1, 1)});
    // A corner radius of 12 clips the gradient, so (11, 11) shows the root.
    gradient->setCornerRadius(12);
    root->addSublayer(gradient);

    auto shadowed = CALayer::layer();
    shadowed->setFrame(CGRectMake(10, 60, 40, 40));
    shadowed->setBackgroundColor(CGColor::createRGB(0, 1, 0, 1));
    shadowed->setShadowOpacity(1);
    // With radius 0 the shadow is a hard copy 8 points lower: the square covers y 60–100 and its
    // shadow 68–108, so y = 104 is shadow and y = 112 is root.
    shadowed->setShadowOffset(CGSizeMake(0, 8));
    shadowed->setShadowRadius(0);
    root->addSublayer(shadowed);

    auto masked = CALayer::layer();
    masked->setFrame(CGRectMake(60, 60, 40, 40));
    masked->setBackgroundColor(CGColor::createRGB(1, 0, 0, 1));
    auto circle = CAShapeLayer::layer();
    // The circle is inscribed in the square's bounds, so the square's corners fall outside it and
    // are masked away.
    circle->setFrame(masked->bounds());
    circle->setPath(CGPath::createWithEllipseInRect(masked->bounds()));
    masked->setMask(circle);
    root->addSublayer(masked);

    // Through PNG and back, as the picture would be stored and looked at.
    TemporaryHome home;
    auto png = UIImagePNGRepresentation(UIImage::imageWithCGImage(render(*root, 120, 120)));
    ASSERT_TRUE(png);
    ASSERT_TRUE(png->writeToFile(home.path() + "/tree.png", false));
    auto image = UIImage::imageWithContentsOfFile(home.path() + "/tree.png");
    ASSERT_TRUE(image);
    const CGImage& cg = *image->CGImage();

    // The gradient runs top to bottom over y 10–50; samples near its ends allow 16 of blending
    // toward the other colour.
    expectNear(cg.pixelAt(60, 12), 240, 0, 15, 16);   // gradient: red at the top
    expectNear(cg.pixelAt(60, 48), 15, 0, 240, 16);   // blue at the bottom
    expectNear(cg.pixelAt(11, 11), 255, 255, 255, 8);  // rounded corner shows the white root
    expectNear(cg.pixelAt(30, 80), 0, 255, 0, 4);     // the green square
    expectNear(cg.pixelAt(30, 104), 0, 0, 0, 8);      // its shadow below it
    expectNear(cg.pixelAt(30, 112), 255, 255, 255, 8);  // and nothing further
    expectNear(cg.pixelAt(80, 80), 255, 0, 0, 4);     // the masked square's centre
    expectNear(cg.pixelAt(62, 62), 255, 255, 255, 8);  // its corner cut away by the circle
}

// Red at opacity 0.5 over white gives (255, 128, 128); the hidden layer leaves the root exactly
// white; x = 41 lies in the 3-point blue border (40–43) and x = 50 in the green inside.
TEST(CALayer, OpacityHiddenBorderAndOrder) {
    auto root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 60, 20));
    root->setBackgroundColor(CGColor::createGray(1, 1));
    auto faded = CALayer::layer();
    faded->setFrame(CGRectMake(0, 0, 20, 20));
    faded->setBackgroundColor(CGColor::createRGB(1, 0, 0, 1));
    faded->setOpacity(0.5);
    root->addSublayer(faded);
    auto hidden = CALayer::layer();
    hidden->setFrame(CGRectMake(20, 0, 20, 20));
    hidden->setBackgroundColor(CGColor::createRGB(0, 0, 0, 1));
    hidden->setHidden(true);
    root->addSublayer(hidden);
    auto bordered = CALayer::layer();
    bordered->setFrame(CGRectMake(40, 0, 20, 20));
    bordered->setBackgroundColor(CGColor::createRGB(0, 1, 0, 1));
    bordered->setBorderWidth(3);
    bordered->setBorderColor(CGColor::createRGB(0, 0, 1, 1));
    root->addSublayer(bordered);
    auto image = render(*root, 60, 20);
    expectNear(image->pixelAt(10, 10), 255, 128, 128, 3);
    expectNear(image->pixelAt(30, 10), 255, 255, 255, 0);
    expectNear(image->pixelAt(41, 10), 0, 0, 255, 3);
    expectNear(image->pixelAt(50, 10), 0, 255, 0, 3);
    // The later sublayer is drawn on top.
    hidden->setHidden(false);
    // hidden now sits above faded in drawing order and, moved to x 10–30, overlaps it; pure black
    // at x = 15 shows it drawn over the half-transparent red.
    root->insertSublayerAbove(hidden, faded.get());
    hidden->setFrame(CGRectMake(10, 0, 20, 20));
    expectNear(render(*root, 60, 20)->pixelAt(15, 10), 0, 0, 0, 0);
}

TEST(CALayer, PerspectiveTurnDrawsTheNearEdgeTaller) {
    auto root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 200, 200));
    auto card = CALayer::layer();
    card->setFrame(CGRectMake(50, 50, 100, 100));
    card->setBackgroundColor(CGColor::createGray(0, 1));
    CATransform3D t = CATransform3DIdentity;
    // m34 = -0.004 sets the perspective depth to 1 / 0.004 = 250 points.
    t.m34 = -0.004;
    // A 45° turn about y narrows the 100-point card to roughly 100 × cos 45° ≈ 71 before
    // perspective, so its ink should span fewer than 90 columns.
    card->setTransform(CATransform3DRotate(t, M_PI / 4, 0, 1, 0));
    root->addSublayer(card);
    auto image = render(*root, 200, 200);
    auto inkInColumn = [&](int x) {
        int count = 0;
        // The root has no background, so only the card makes pixels with alpha above 128.
        for (int y = 0; y < 200; ++y) count += image->pixelAt(std::size_t(x), std::size_t(y)).alpha > 128;
        return count;
    };
    int first = -1, last = -1;
    for (int x = 0; x < 200; ++x)
        if (inkInColumn(x) > 0) {
            if (first < 0) first = x;
            last = x;
        }
    ASSERT_GE(first, 0);
    // Narrower than the flat card, and one side taller than the other.
    EXPECT_LT(last - first, 90);
    // Columns two in from each edge avoid the antialiased edge columns; the near edge must be over
    // 10 pixels taller than the far one and over 100 tall.
    const int left = inkInColumn(first + 2), right = inkInColumn(last - 2);
    EXPECT_GT(std::abs(left - right), 10);
    EXPECT_GT(std::max(left, right), 100);
}

namespace {

// A grey card with a soft offset shadow on a white root, as the grid draws its cards.
std::shared_ptr<CALayer> shadowedCard(CGRect frame, bool withShadowPath, float opacity) {
    auto card = CALayer::layer();
    card->setFrame(frame);
    card->setBackgroundColor(CGColor::createRGB(0.9, 0.9, 0.9, 1));
    card->setOpacity(opacity);
    card->setShadowOpacity(1);
    card->setShadowRadius(4);
    card->setShadowOffset(CGSizeMake(2, 3));
    card->setShadowColor(CGColor::createRGB(0.2, 0.2, 0.6, 1));
    // With withShadowPath the shadow comes from the bounds rectangle, which for this opaque card
    // matches the outline of its content.
    if (withShadowPath) card->setShadowPath(CGPath::createWithRect(card->bounds()));
    return card;
}

// The largest difference in any channel, alpha included, over the integer pixels of region.
int largestDifference(const CGImage& a, const CGImage& b, CGRect region) {
    int largest = 0;
    for (int y = int(region.origin.y); y < int(CGRectGetMaxY(region)); ++y)
        for (int x = int(region.origin.x); x < int(CGRectGetMaxX(region)); ++x) {
            const auto p = a.pixelAt(std::size_t(x), std::size_t(y));
            const auto q = b.pixelAt(std::size_t(x), std::size_t(y));
            largest = std::max({largest, std::abs(p.red - q.red), std::abs(p.green - q.green),
                                std::abs(p.blue - q.blue), std::abs(p.alpha - q.alpha)});
        }
    return largest;
}

// Puts the card inside a clipping layer at clip and shifts it by minus the clip's origin, so it
// stays at the same place in the root while masksToBounds crops it. The card's own frame is
// changed by this shift.
CGImageRef renderCard(const std::shared_ptr<CALayer>& card, CGRect clip = CGRectMake(0, 0, 80, 80)) {
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 80, 80));
    root->setBackgroundColor(CGColor::createGray(1, 1));
    auto clipping = CALayer::layer();
    clipping->setFrame(clip);
    clipping->setMasksToBounds(true);
    card->setFrame(CGRectOffset(card->frame(), -clip.origin.x, -clip.origin.y));
    clipping->addSublayer(card);
    root->addSublayer(clipping);
    return render(*root, 80, 80);
}

}  // namespace

// A shadow path stands in for the content's outline: for an opaque
// rectangle it must cast the shadow the content itself casts, at any
// position and however much of it a clip shows (its blurred mask is reused
// between such draws).
TEST(CALayer, ShadowPathCastsTheShadowOfTheContent) {
    struct Case {
        const char* name;
        CGRect frame;
        CGRect clip;
        float opacity;
    };
    const std::array<Case, 5> cases{{
        {"whole card", CGRectMake(20, 20, 30, 24), CGRectMake(0, 0, 80, 80), 1},
        {"same size moved by whole pixels", CGRectMake(33, 41, 30, 24), CGRectMake(0, 0, 80, 80), 1},
        {"moved by half a pixel", CGRectMake(20.5, 20, 30, 24), CGRectMake(0, 0, 80, 80), 1},
        {"half hidden by a clip", CGRectMake(20, 20, 30, 24), CGRectMake(35, 0, 45, 80), 1},
        {"translucent", CGRectMake(20, 20, 30, 24), CGRectMake(0, 0, 80, 80), 0.5f},
    }};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < 2; ++round) {  // the second round draws from kept masks
            auto withPath = renderCard(shadowedCard(row.frame, true, row.opacity), row.clip);
            // This render uses the default full clip and is compared only within row.clip, so the
            // clipped shadow-path render must match the unclipped content render wherever the clip
            // shows.
            auto fromContent = renderCard(shadowedCard(row.frame, false, row.opacity));
            ASSERT_TRUE(withPath && fromContent);
            // A difference of 1 allows for rounding.
            EXPECT_LE(largestDifference(*withPath, *fromContent, row.clip), 1);
            // The shadow is there: below and right of the card, bluish grey.
            const CGPoint below = CGPointMake(CGRectGetMidX(row.frame), CGRectGetMaxY(row.frame) + 2);
            const auto shade = withPath->pixelAt(std::size_t(below.x), std::size_t(below.y));
            EXPECT_LT(shade.red, 230);
            EXPECT_GT(shade.blue, shade.red);
        }
    }
}
