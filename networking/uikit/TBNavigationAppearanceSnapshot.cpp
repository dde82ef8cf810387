/*
 * Captures the status-bar style and the navigation bar's style, translucency and tint when a
 * snapshot is built, and writes those same values back on restore. The two background-image
 * members are neither read nor written here.
 */
#include "networking/uikit/TBNavigationAppearanceSnapshot.h"

#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"

TBNavigationAppearanceSnapshot::TBNavigationAppearanceSnapshot(UINavigationController& navigationController)
    : statusBarStyle_(UIApplication::sharedApplication()->statusBarStyle()) {
    // Without a bar, only the status-bar style is taken, and the bar fields keep their defaults.
    if (const auto& bar = navigationController.navigationBar()) {
        navBarStyle_ = bar->barStyle();
        navBarTranslucent_ = bar->isTranslucent();
        navBarTintColor_ = bar->tintColor();
    }
}

void TBNavigationAppearanceSnapshot::restoreForNavigationController(UINavigationController& navigationController,
                                                                    bool animated) const {
    UIApplication::sharedApplication()->setStatusBarStyle(statusBarStyle_, animated);
    if (const auto& bar = navigationController.navigationBar()) {
        bar->setBarStyle(navBarStyle_);
        bar->setTranslucent(navBarTranslucent_);
        bar->setTintColor(navBarTintColor_);
    }
}
