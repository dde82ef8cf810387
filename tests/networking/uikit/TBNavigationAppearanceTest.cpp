#include "networking/uikit/TBNavigationAppearance.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"

namespace {

struct Look {
    UIStatusBarStyle status;
    UIBarStyle bar;
    bool translucent;
    std::shared_ptr<UIColor> tint;
};

void apply(UINavigationController& controller, const Look& look) {
    UIApplication::sharedApplication()->setStatusBarStyle(look.status);
    controller.navigationBar()->setBarStyle(look.bar);
    controller.navigationBar()->setTranslucent(look.translucent);
    controller.navigationBar()->setTintColor(look.tint);
}

void expectLook(UINavigationController& controller, const Look& look) {
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), look.status);
    EXPECT_EQ(controller.navigationBar()->barStyle(), look.bar);
    EXPECT_EQ(controller.navigationBar()->isTranslucent(), look.translucent);
    EXPECT_EQ(controller.navigationBar()->tintColor(), look.tint);
}

TEST(TBNavigationAppearance, PopsRestoreTheLatestPushFirst) {
    TBNavigationAppearance::clear();
    UINavigationController controller;
    const Look outer{UIStatusBarStyleDefault, UIBarStyleDefault, false, nullptr};
    const Look inner{UIStatusBarStyleLightContent, UIBarStyleBlack, true, UIColor::redColor()};
    const Look innermost{UIStatusBarStyleDefault, UIBarStyleBlackTranslucent, false, UIColor::redColor()};

    apply(controller, outer);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);  // an inner screen is entered
    apply(controller, inner);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);  // and a deeper one
    apply(controller, innermost);
    EXPECT_EQ(TBNavigationAppearance::count(), 2u);

    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);
    expectLook(controller, inner);
    EXPECT_EQ(TBNavigationAppearance::count(), 1u);
    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);
    expectLook(controller, outer);
    EXPECT_EQ(TBNavigationAppearance::count(), 0u);

    apply(controller, inner);
    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);  // nothing held
    expectLook(controller, inner);
}

TEST(TBNavigationAppearance, ClearForgetsWithoutRestoring) {
    UINavigationController controller;
    const Look look{UIStatusBarStyleLightContent, UIBarStyleBlack, true, nullptr};
    apply(controller, look);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);
    apply(controller, {UIStatusBarStyleDefault, UIBarStyleDefault, false, nullptr});
    TBNavigationAppearance::clear();
    EXPECT_EQ(TBNavigationAppearance::count(), 0u);
    EXPECT_EQ(controller.navigationBar()->barStyle(), UIBarStyleDefault);
}

}  // namespace
