/*
 * Tests TBNavigationAppearance, which saves a navigation controller's look on push and puts a
 * saved look back on pop. Saved looks come back in the order they were pushed, oldest first. A pop
 * with nothing held changes nothing, and clear drops what is held without restoring it. The held
 * looks are shared across tests, so the first two tests clear them before starting.
 */
#include "networking/uikit/TBNavigationAppearance.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"

namespace {

// These are the four properties that are saved and restored. The status bar style belongs to the
// shared application; the other three belong to the controller's navigation bar.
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

// Tint is compared as a shared_ptr, so the restored color must be the very object that was current
// at push time.
void expectLook(UINavigationController& controller, const Look& look) {
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), look.status);
    EXPECT_EQ(controller.navigationBar()->barStyle(), look.bar);
    EXPECT_EQ(controller.navigationBar()->isTranslucent(), look.translucent);
    EXPECT_EQ(controller.navigationBar()->tintColor(), look.tint);
}

// A saves first and B saves second. The first pop restores first, not second, and leaves B held.
// The next pop restores second. A third pop finds nothing and leaves current in place.
TEST(TBNavigationAppearance, PopsRestoreTheEarliestLookStillHeld) {
    TBNavigationAppearance::clear();
    UINavigationController controller;
    const Look first{UIStatusBarStyleDefault, UIBarStyleDefault, false, nullptr};
    const Look second{UIStatusBarStyleLightContent, UIBarStyleBlack, true, UIColor::redColor()};
    const Look current{UIStatusBarStyleDefault, UIBarStyleBlackTranslucent, false, UIColor::redColor()};

    apply(controller, first);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);  // A
    apply(controller, second);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);  // B
    apply(controller, current);
    EXPECT_EQ(TBNavigationAppearance::count(), 2u);

    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);
    expectLook(controller, first);
    EXPECT_EQ(TBNavigationAppearance::count(), 1u);  // B is still held
    apply(controller, current);
    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);
    expectLook(controller, second);
    EXPECT_EQ(TBNavigationAppearance::count(), 0u);

    apply(controller, current);
    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);  // nothing held
    expectLook(controller, current);
    EXPECT_EQ(TBNavigationAppearance::count(), 0u);
}

// After two pushes, a and b are held. One pop gives back a and leaves b. Pushing c queues it
// behind b, so the next pops restore b and then c, leaving nothing held.
TEST(TBNavigationAppearance, PushesAfterAPopQueueBehindTheLooksStillHeld) {
    TBNavigationAppearance::clear();
    UINavigationController controller;
    const Look a{UIStatusBarStyleDefault, UIBarStyleDefault, false, nullptr};
    const Look b{UIStatusBarStyleLightContent, UIBarStyleBlack, true, nullptr};
    const Look c{UIStatusBarStyleDefault, UIBarStyleBlackTranslucent, true, UIColor::redColor()};

    apply(controller, a);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);
    apply(controller, b);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);
    TBNavigationAppearance::popAppearanceForNavigationController(controller, false);  // gives back a
    apply(controller, c);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);

    TBNavigationAppearance::popAppearanceForNavigationController(controller, true);
    expectLook(controller, b);
    TBNavigationAppearance::popAppearanceForNavigationController(controller, true);
    expectLook(controller, c);
    EXPECT_EQ(TBNavigationAppearance::count(), 0u);
}

TEST(TBNavigationAppearance, ClearForgetsWithoutRestoring) {
    UINavigationController controller;
    const Look look{UIStatusBarStyleLightContent, UIBarStyleBlack, true, nullptr};
    apply(controller, look);
    TBNavigationAppearance::pushAppearanceForNavigationController(controller);
    apply(controller, {UIStatusBarStyleDefault, UIBarStyleDefault, false, nullptr});
    TBNavigationAppearance::clear();
    EXPECT_EQ(TBNavigationAppearance::count(), 0u);
    // The pushed look had bar style Black, but after clear the bar keeps Default, the value
    // applied last.
    EXPECT_EQ(controller.navigationBar()->barStyle(), UIBarStyleDefault);
}

}  // namespace
