#pragma once
// UIViewController: manages one screen's view. The view is made on first
// use (loadView, then viewDidLoad): from the interface builder registered
// under the controller's nib name (UINib), else a plain view of the screen's
// size. The controller hears when its view appears and disappears, lays out,
// and rotates, and it presents other controllers modally.
//
// Appearance: each callback pair comes once per change (will, then did);
// presenting full screen runs: presenter viewWillDisappear, presented
// viewWillAppear, the transition, presenter viewDidDisappear, presented
// viewDidAppear; dismissing the same the other way round. A form sheet or
// page sheet leaves the presenter on screen, so it hears nothing.
//
// Presentation: full screen covers the window in the interface orientation
// (cover vertical slides up from the bottom, cross dissolve fades). A form
// sheet shows the view centred in a 540 × 620 sheet over a dimmed
// background; the sheet is the view's superview, so a controller that sets
// that superview's bounds in viewWillAppear gets exactly its size. A second
// present while one is shown, or a present or dismiss while a transition is
// running, waits until it can run; completion blocks run once after the
// transition, on the main thread.
//
// Rotation: the window's controllers are asked (shouldAutorotate,
// supportedInterfaceOrientations of the top full-screen controller); then
// every controller on screen hears willRotate, the views are turned and
// resized inside an animation with willAnimateRotation, and didRotate
// comes when it finished.
//
// Main thread only. Made with std::make_shared; a controller holds its view,
// its children and the controller it presents; back references are weak.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIInterfaceOrientation.h"
#include "platform/ui/UIResponder.h"

class NSBundle;
class UINavigationController;
class UINavigationItem;
class UIView;
class UIWindow;

enum UIModalPresentationStyle : long {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
};

enum UIModalTransitionStyle : long {
    UIModalTransitionStyleCoverVertical = 0,
    UIModalTransitionStyleFlipHorizontal = 1,
    UIModalTransitionStyleCrossDissolve = 2,
    UIModalTransitionStylePartialCurl = 3,
};

enum UIInterfaceOrientationMask : unsigned long {
    UIInterfaceOrientationMaskPortrait = 1ul << UIInterfaceOrientationPortrait,
    UIInterfaceOrientationMaskLandscapeLeft = 1ul << UIInterfaceOrientationLandscapeLeft,
    UIInterfaceOrientationMaskLandscapeRight = 1ul << UIInterfaceOrientationLandscapeRight,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1ul << UIInterfaceOrientationPortraitUpsideDown,
    UIInterfaceOrientationMaskLandscape = (1ul << UIInterfaceOrientationLandscapeLeft) |
                                          (1ul << UIInterfaceOrientationLandscapeRight),
    UIInterfaceOrientationMaskAll = 30,
    UIInterfaceOrientationMaskAllButUpsideDown = 26,
};

// The edges of a controller's view that reach under the bars and the status bar.
enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1u << 0,
    UIRectEdgeLeft = 1u << 1,
    UIRectEdgeBottom = 1u << 2,
    UIRectEdgeRight = 1u << 3,
    UIRectEdgeAll = 15,
};

bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation orientation);
bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation orientation);

class UIViewController : public UIResponder {
public:
    // The nib name (empty: the class's own name when an interface of that
    // name is registered) and the bundle it would come from.
    explicit UIViewController(std::string nibName = "", std::shared_ptr<NSBundle> bundle = nullptr);
    ~UIViewController() override;

    // The view, loaded on first use.
    std::shared_ptr<UIView> view();
    void setView(const std::shared_ptr<UIView>& view);
    bool isViewLoaded() const { return view_ != nullptr; }
    const std::string& nibName() const { return nibName_; }
    const std::shared_ptr<NSBundle>& nibBundle() const { return nibBundle_; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return title_; }
    // Also the navigation item's title.
    virtual void setTitle(std::string title);

    // The item that stands for this controller on a navigation bar (title,
    // bar buttons); made on first use with the controller's title.
    std::shared_ptr<UINavigationItem> navigationItem();
    // The nearest navigation controller among this controller's parents, or nullptr.
    std::shared_ptr<UINavigationController> navigationController() const;

    // Children.
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) { (void)parent; }
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) { (void)parent; }

    // Modal presentation.
    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { presentationStyle_ = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { transitionStyle_ = style; }
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses the controller this one presents (or, without one, this
    // controller from its presenter), with everything presented above it.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    // The older name of presentedViewController.
    std::shared_ptr<UIViewController> modalViewController() const { return presented_; }
    // Whether a form sheet keeps the keyboard up when editing ends.
    virtual bool disablesAutomaticKeyboardDismissal() const {
        return presentationStyle_ == UIModalPresentationFormSheet;
    }

    // Which edges of the view lie under the status bar and bars (all by
    // default); a controller that lays out below them sets none.
    UIRectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(UIRectEdge edges) { edgesForExtendedLayout_ = edges; }

    // Rotation.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned long supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskAll; }
    // The older question; answered but not asked by the window.
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        (void)orientation;
        return true;
    }
    virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) {
        (void)orientation;
        (void)duration;
    }
    virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation fromOrientation) { (void)fromOrientation; }
    UIInterfaceOrientation interfaceOrientation() const;

    // The size the controller's view wants inside a popover.
    CGSize contentSizeForViewInPopover() const { return contentSizeForViewInPopover_; }
    // Announced to observers of "contentSizeForViewInPopover" (popovers follow it).
    void setContentSizeForViewInPopover(CGSize size) {
        willChangeValueForKey("contentSizeForViewInPopover");
        contentSizeForViewInPopover_ = size;
        didChangeValueForKey("contentSizeForViewInPopover");
    }

    std::shared_ptr<UIResponder> nextResponder() const override;

    // For the window: the controller's view is coming on or going off screen
    // without a presentation (a root controller shown or replaced).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // For the window: rotates this controller and those it presents.
    static void rotateControllers(const std::shared_ptr<UIWindow>& window, UIInterfaceOrientation orientation,
                                  double duration);
    // The view that holds this presented controller's view in the window
    // (a sheet, or the view itself when full screen); nullptr when not presented.
    std::shared_ptr<UIView> presentationContainerView() const;

protected:
    std::shared_ptr<UIWindow> responderWindow() const override;
    // The children that appear and disappear with this controller (all of
    // them by default; a container that shows only some narrows it).
    virtual std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const { return children_; }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    struct Presentation;

    void runPresentation(const std::shared_ptr<UIViewController>& controller, bool animated,
                         std::function<void()> completion);
    void runDismissal(bool animated, std::function<void()> completion);
    void whenIdle(std::function<void()> action);
    void transitionFinished();
    std::shared_ptr<UIWindow> hostWindow() const;

    std::string nibName_;
    std::shared_ptr<NSBundle> nibBundle_;
    std::shared_ptr<UIView> view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationFullScreen;
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyleCoverVertical;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::unique_ptr<Presentation> presentation_;  // set on the presented controller
    bool transitioning_ = false;
    std::vector<std::function<void()>> waiting_;
    Appearance appearance_ = Appearance::Disappeared;
    CGSize contentSizeForViewInPopover_{320, 1100};
    UIRectEdge edgesForExtendedLayout_ = UIRectEdgeAll;
    bool loadingView_ = false;
};

using UIViewControllerPtr = std::shared_ptr<UIViewController>;
