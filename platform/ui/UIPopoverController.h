#pragma once
// UIPopoverController: shows a content view controller in a floating panel
// with an arrow that points at an anchor: a rectangle in a view, or a bar
// button item. The panel goes on the side of the anchor that has room for it
// (UIPopoverPlacement.h says how), over the top-level view of the window that
// holds the anchor.
//
// While it is shown, a transparent layer covers that top-level view: a touch
// outside the panel asks the delegate whether to dismiss
// (popoverControllerShouldDismissPopover); on yes the popover fades out and
// the delegate hears popoverControllerDidDismissPopover afterwards, and the
// touch goes no further. Touches on the pass-through views (and their
// subviews) reach them as usual and leave the popover up. Dismissing in code
// (dismissPopoverAnimated) never calls the delegate.
//
// The content controller hears viewWillAppear/viewDidAppear and
// viewWillDisappear/viewDidDisappear around showing and hiding. Presenting
// while shown first takes the shown popover down at once, without delegate
// calls.
//
// Ownership: whoever presents keeps the controller alive while it is shown
// (the views on screen hold it weakly); destroying it takes the popover down.
// The delegate is held weakly. Main thread only; made with std::make_shared.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIPopoverArrowDirection.h"

class UIBarButtonItem;
class UIPopoverController;
class UIPopoverDismissalView;
class UIPopoverFrameView;
class UIView;
class UIViewController;

class UIPopoverControllerDelegate {
public:
    virtual ~UIPopoverControllerDelegate() = default;
    // Asked when a touch lands outside the popover; yes by default.
    virtual bool popoverControllerShouldDismissPopover(UIPopoverController& popoverController) {
        (void)popoverController;
        return true;
    }
    // After a popover that a touch outside dismissed has gone.
    virtual void popoverControllerDidDismissPopover(UIPopoverController& popoverController) { (void)popoverController; }
};

class UIPopoverController : public NSObject {
public:
    explicit UIPopoverController(std::shared_ptr<UIViewController> contentViewController);
    ~UIPopoverController() override;

    const std::shared_ptr<UIViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<UIViewController> controller, bool animated = false);

    // The content's size: as set, or else the content controller's
    // contentSizeForViewInPopover. A shown popover takes a new size at once.
    CGSize popoverContentSize() const;
    virtual void setPopoverContentSize(CGSize size, bool animated = false);

    std::shared_ptr<UIPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIPopoverControllerDelegate>& delegate) { delegate_ = delegate; }

    const std::vector<std::shared_ptr<UIView>>& passthroughViews() const { return passthroughViews_; }
    void setPassthroughViews(std::vector<std::shared_ptr<UIView>> views);

    // The direction the shown (or last shown) popover's arrow points; Unknown before the first.
    UIPopoverArrowDirection popoverArrowDirection() const { return arrowDirection_; }
    // From presenting until a dismissal starts.
    bool isPopoverVisible() const { return visible_; }

    // `rect` is in `view`'s coordinates; the view must be in a window
    // (otherwise NSInternalInconsistencyException).
    void presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view, unsigned long permittedArrowDirections,
                                bool animated);
    // Points at the item's view; the bar that holds it passes touches through
    // while the popover is up, so its other items stay usable.
    void presentPopoverFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item,
                                         unsigned long permittedArrowDirections, bool animated);
    virtual void dismissPopoverAnimated(bool animated);

    // For panels of the system's own (action sheets): shows the popover
    // without an arrow, centred on `view`.
    void presentCenteredInView(const std::shared_ptr<UIView>& view, bool animated);
    // The panel on screen (nullptr when hidden), for tests and screenshots.
    std::shared_ptr<UIView> popoverView() const;

private:
    void present(const std::shared_ptr<UIView>& view, CGRect rect, unsigned long directions, bool centered, bool animated);
    void layOut();
    void touchedOutside();
    void takeDown(bool animated, bool tellDelegate);
    void removeViews();

    std::shared_ptr<UIViewController> contentViewController_;
    CGSize popoverContentSize_{0, 0};
    std::weak_ptr<UIPopoverControllerDelegate> delegate_;
    std::vector<std::shared_ptr<UIView>> passthroughViews_;
    std::vector<std::weak_ptr<UIView>> barPassthroughViews_;
    UIPopoverArrowDirection arrowDirection_ = UIPopoverArrowDirectionUnknown;
    bool visible_ = false;

    // The presentation on screen.
    std::shared_ptr<UIPopoverDismissalView> dismissalView_;
    std::shared_ptr<UIPopoverFrameView> frameView_;
    std::weak_ptr<UIView> anchorView_;
    CGRect anchorRect_;
    unsigned long permittedDirections_ = UIPopoverArrowDirectionAny;
    bool centered_ = false;
    unsigned long presentationCount_ = 0;
};

using UIPopoverControllerPtr = std::shared_ptr<UIPopoverController>;
