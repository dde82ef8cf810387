#pragma once
// TBNavigationAppearanceSnapshot: the look of a navigation bar and of the
// status bar at one moment (status-bar style, bar style, translucency, tint
// colour and the bar's background images), so that a screen can put it back
// after changing it. Our navigation bar draws no background images, so those
// two members stay empty and restoring leaves them alone. Main thread only.

#include <memory>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationBar.h"

class UIColor;
class UIImage;
class UINavigationController;

class TBNavigationAppearanceSnapshot : public NSObject {
public:
    explicit TBNavigationAppearanceSnapshot(UINavigationController& navigationController);

    void restoreForNavigationController(UINavigationController& navigationController, bool animated) const;

    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    UIBarStyle navBarStyle() const { return navBarStyle_; }
    bool navBarTranslucent() const { return navBarTranslucent_; }
    const std::shared_ptr<UIColor>& navBarTintColor() const { return navBarTintColor_; }
    const std::shared_ptr<UIImage>& navBarDefaultImage() const { return navBarDefaultImage_; }
    const std::shared_ptr<UIImage>& navBarLandscapePhoneImage() const { return navBarLandscapePhoneImage_; }

private:
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    UIBarStyle navBarStyle_ = UIBarStyleDefault;
    bool navBarTranslucent_ = false;
    std::shared_ptr<UIColor> navBarTintColor_;
    std::shared_ptr<UIImage> navBarDefaultImage_;
    std::shared_ptr<UIImage> navBarLandscapePhoneImage_;
};
