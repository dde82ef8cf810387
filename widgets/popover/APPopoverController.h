#pragma once
// APPopoverController: shows a content view controller in an arrowed popover
// over any view, drawn entirely by its own views. While shown, a full-size
// transparent APTouchableView lies over the host view (the parent view, else
// the key window's first subview, else the key window); the container view
// (APPopoverContainerView, or the subclass that containerViewClass makes)
// sits on it where its geometry chose, sliding in from and out to the top.
//
// A touch outside the popover asks the delegate whether to dismiss; the
// delegate hears popoverControllerDidDismissPopover only after such a
// user-initiated dismissal, never after one by program. Pass-through views
// (and their descendants) stay usable while the popover shows.
//
// Main thread only. The controller holds the content controller and the
// container strongly, the parent view and the delegate weakly; it must be
// owned by a std::shared_ptr while a popover shows (it is the background
// view's delegate). Destroying it takes a shown popover away at once.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/foundation/NSObject.h"
#include "platform/ui/UIViewController.h"
#include "widgets/popover/APPopoverContainerView.h"
#include "widgets/popover/APTouchableView.h"

class APPopoverController;
class UIBarButtonItem;

class APPopoverControllerDelegate {
public:
    virtual ~APPopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(APPopoverController& controller) = 0;
    virtual bool popoverControllerShouldDismissPopover(APPopoverController& controller) = 0;
};

// A host view that sets the area in which popovers may lie.
class APPopoverParentView {
public:
    virtual ~APPopoverParentView() = default;
    virtual CGRect displayAreaForPopover() = 0;
};

class APPopoverController : public NSObject, public APTouchableViewDelegate {
public:
    using ContainerViewFactory = std::function<std::shared_ptr<APPopoverContainerView>(
        CGSize size, CGRect anchorRect, CGRect displayArea, APPopoverArrowDirection permittedArrowDirections,
        std::shared_ptr<APPopoverContainerViewProperties> properties)>;

    static std::shared_ptr<APPopoverController> create(std::shared_ptr<UIViewController> contentViewController = nullptr);
    APPopoverController() = default;
    ~APPopoverController() override;

    const std::shared_ptr<UIViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<UIViewController> controller);
    // The container view while a popover is shown, else nullptr.
    const std::shared_ptr<APPopoverContainerView>& view() const { return view_; }
    std::shared_ptr<UIView> parentView() const { return parentView_.lock(); }
    void setParentView(const std::shared_ptr<UIView>& view) { parentView_ = view; }
    const std::shared_ptr<APTouchableView>& backgroundView() const { return backgroundView_; }
    // Shown and still in a window.
    bool isPopoverVisible() const;
    APPopoverArrowDirection popoverArrowDirection() const { return popoverArrowDirection_; }
    std::shared_ptr<APPopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<APPopoverControllerDelegate>& delegate) { delegate_ = delegate; }
    // (0, 0) means: the content controller's contentSizeForViewInPopover.
    CGSize popoverContentSize() const { return popoverContentSize_; }
    void setPopoverContentSize(CGSize size) { popoverContentSize_ = size; }
    const std::shared_ptr<APPopoverContainerViewProperties>& containerViewProperties() const {
        return containerViewProperties_;
    }
    void setContainerViewProperties(std::shared_ptr<APPopoverContainerViewProperties> properties) {
        containerViewProperties_ = std::move(properties);
    }
    const Value& context() const { return context_; }
    void setContext(Value context) { context_ = std::move(context); }
    const std::vector<std::shared_ptr<UIView>>& passthroughViews() const { return passthroughViews_; }
    void setPassthroughViews(std::vector<std::shared_ptr<UIView>> views);

    // The one class hook: how the container view is made. A subclass answers
    // its own container view's factory.
    virtual ContainerViewFactory containerViewClass() const;
    static std::shared_ptr<APPopoverContainerViewProperties> defaultContainerViewProperties();

    void presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                APPopoverArrowDirection permittedArrowDirections, bool animated);
    // Anchored at the item's view, in the key view.
    void presentPopoverFromBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item,
                                         APPopoverArrowDirection permittedArrowDirections, bool animated);
    void repositionPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view,
                                   APPopoverArrowDirection permittedArrowDirections, bool animated = false);
    // By program: the delegate is not told.
    void dismissPopoverAnimated(bool animated);
    void dismissPopoverAnimated(bool animated, bool userInitiated);

    CGRect displayAreaForView(const std::shared_ptr<UIView>& view) const;
    std::shared_ptr<UIView> keyView() const;
    // The content controller's appearance calls are sent by this controller.
    virtual bool forwardAppearanceMethods() const { return true; }

    void viewWasTouched(APTouchableView& view) override;

private:
    void updateBackgroundPassthroughViews();
    void takeContentSizeIfUnset();
    void animationDidStop(const std::string& animationID, bool userInitiated);
    void removeShownViews();

    std::shared_ptr<UIViewController> contentViewController_;
    std::shared_ptr<APPopoverContainerView> view_;
    std::weak_ptr<UIView> parentView_;
    std::shared_ptr<APTouchableView> backgroundView_;
    bool popoverVisible_ = false;
    APPopoverArrowDirection popoverArrowDirection_ = APPopoverArrowDirectionUnknown;
    std::weak_ptr<APPopoverControllerDelegate> delegate_;
    CGSize popoverContentSize_;
    std::shared_ptr<APPopoverContainerViewProperties> containerViewProperties_;
    Value context_;
    std::vector<std::shared_ptr<UIView>> passthroughViews_;
    KVOToken contentSizeObservation_;
};
