#pragma once
// SYNavigationController: the host of every share-menu screen. It carries
// the item being shared, closes the whole menu (cancelButtonClicked: the
// menus' Close buttons target it) by asking its navigation delegate to take
// it off screen, lets a native share screen clean up before it is popped,
// and reloads the favourites menu when a pop lands on it.
//
// While the core lets the menus rotate it follows the device's orientation
// changes; the platform turns presented screens itself, so following one
// only records the orientation and lets the top screen lay out again.
//
// Main thread only; made with std::make_shared. The item is held strongly,
// the navigation delegate weakly.
#include <memory>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/ui/UINavigationController.h"
#include "sharing/SYItem.h"

class SYNavigationController;
class UIBarButtonItem;

class SYNavigationControllerDelegate {
public:
    virtual ~SYNavigationControllerDelegate() = default;
    // The menu asks its owner to take it off screen.
    virtual void shouldDismissNavigation(SYNavigationController& navigationController) = 0;
};

class SYNavigationController : public UINavigationController {
public:
    static std::shared_ptr<SYNavigationController> create(const std::shared_ptr<UIViewController>& rootViewController,
                                                          const SYItemPtr& shareItem);
    explicit SYNavigationController(const std::shared_ptr<UIViewController>& rootViewController);

    const SYItemPtr& shareItem() const { return shareItem_; }
    void setShareItem(SYItemPtr item) { shareItem_ = std::move(item); }
    bool isInsidePopover() const { return isInsidePopover_; }
    void setIsInsidePopover(bool inside) { isInsidePopover_ = inside; }
    long orientation() const { return orientation_; }
    std::shared_ptr<SYNavigationControllerDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(const std::shared_ptr<SYNavigationControllerDelegate>& delegate) {
        navigationDelegate_ = delegate;
    }
    // Whether the controller follows the device's orientation changes.
    bool observesOrientation() const { return orientationObserver_.isValid(); }

    // Closes the menu: dismisses it when it was presented from the
    // application's root controller, then tells the navigation delegate.
    void cancelButtonClicked(const std::shared_ptr<NSObject>& sender);
    // A plain bar button with that title whose tap closes the menu.
    std::shared_ptr<UIBarButtonItem> closeItemWithTitle(std::string title);
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated) override;
    void preCleanup();
    void postCleanup();

    // Rotation.
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    void sizeToFitOrientation();
    // NO for the orientation already recorded and for anything but the four
    // interface orientations.
    bool shouldRotateToOrientation(long orientation) const;
    // The turn of a view for an interface orientation.
    static CGAffineTransform transformForOrientation(long orientation);

private:
    SYItemPtr shareItem_;
    bool isInsidePopover_ = false;
    long orientation_ = 0;
    std::weak_ptr<SYNavigationControllerDelegate> navigationDelegate_;
    NSNotificationToken orientationObserver_;
};
