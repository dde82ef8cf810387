#include "screens/QDRoundSwitch.h"

#include <gtest/gtest.h>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "screens/QDRoundSwitchFlatOutlineLayer.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

constexpr CGSize kProfileSwitch{65, 27};

// The outline layer drawn alone on a transparent bitmap of the switch's size.
std::shared_ptr<UIImage> drawOutline(RSRoundSwitchOutlineLayer& layer) {
    layer.setBounds(CGRectMake(0, 0, kProfileSwitch.width, kProfileSwitch.height));
    auto context = CGContext::createImageContext(kProfileSwitch, false, 1);
    layer.drawInContext(*context);
    return UIImage::imageWithCGImage(context->createImage());
}

uint32_t alphaAt(const UIImage& image, int x, int y) { return pixelRGBA(image, x, y) & 0xFF; }

TEST(QDRoundSwitch, BuildsTheWidgetWithTheFlatOutline) {
    auto control = QDRoundSwitch::create();
    EXPECT_EQ(control->frame(), CGRectMake(0, 0, 77, 27));
    EXPECT_TRUE(std::dynamic_pointer_cast<QDRoundSwitchFlatOutlineLayer>(control->outlineLayer()));
    // The rest is the widget's own.
    EXPECT_TRUE(control->knobLayer());
    EXPECT_TRUE(control->toggleLayer());
}

TEST(QDRoundSwitch, TheFlatOutlineIsAThinRimInsideTheCapsuleWithoutGloss) {
    QDRoundSwitchFlatOutlineLayer flat;
    auto image = drawOutline(flat);
    // Outside the capsule (a corner beyond the 13.5-point ends) nothing is drawn.
    EXPECT_EQ(alphaAt(*image, 0, 0), 0u);
    EXPECT_EQ(alphaAt(*image, 64, 26), 0u);
    // The rim shows along the top edge, inside the capsule.
    EXPECT_GT(alphaAt(*image, 32, 0), 0u);
    // The middle and the lower half stay clear: no gloss, no gradient.
    EXPECT_EQ(alphaAt(*image, 32, 13), 0u);
    EXPECT_EQ(alphaAt(*image, 32, 20), 0u);

    // The widget's own outline glosses exactly there.
    RSRoundSwitchOutlineLayer glossy;
    EXPECT_GT(alphaAt(*drawOutline(glossy), 32, 20), 0u);
}

TEST(QDRoundSwitch, SwitchingLeavesTheOutlineAsItIs) {
    auto control = QDRoundSwitch::create();
    control->setFrame(CGRectMake(0, 0, kProfileSwitch.width, kProfileSwitch.height));
    const auto outline = control->outlineLayer();
    auto off = drawOutline(*outline);
    control->setOn(true);
    EXPECT_EQ(control->outlineLayer(), outline);
    auto on = drawOutline(*outline);
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 65; ++x) ASSERT_EQ(pixelRGBA(*on, x, y), pixelRGBA(*off, x, y)) << x << "," << y;
}

}  // namespace
